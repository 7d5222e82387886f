/*
 * Gives a window section its active-tab lookup and an exact equality, which lets the store skip
 * republishing sections that did not change.
 */
#include "tabs/BrowserTabSection.h"

#include "tabs/BrowserWindowBounds.h"

namespace quillora {

std::optional<BrowserTab> BrowserTabSection::activeTab() const
{
    for (const BrowserTab& tab : tabs)
        if (tab.isActiveInWindow)
            return tab;
    return std::nullopt;
}

bool BrowserTabSection::operator==(const BrowserTabSection& other) const
{
    // sameBrowserWindowBounds is used instead of QRectF's fuzzy ==, so a shift of a fraction of a
    // point still counts as a change.
    return bundleIdentifier == other.bundleIdentifier && windowID == other.windowID
        && windowPosition == other.windowPosition && sameBrowserWindowBounds(bounds, other.bounds) && tabs == other.tabs
        && isApp == other.isApp;
}

} // namespace quillora
