/*
 * Chooses which menu item to press to bring a titled window forward, given an application's menu
 * items grouped by top-level menu. Titles are compared by their folded keys from
 * `WindowTitleMatcher`, and the choice narrows from per-menu candidates through three tie-breaking
 * rules.
 */
#include "windows/WindowMenuActivationPolicy.h"

#include "windows/WindowTitleMatcher.h"

#include <algorithm>

namespace quillora::WindowMenuActivationPolicy {

using WindowTitleMatcher::foldedKey;

std::optional<WindowMenuItemSelection> selection(const QString& targetTitle,
                                                 const std::optional<QString>& currentWindowTitle,
                                                 const QList<QList<WindowMenuItemDescriptor>>& menuItemsByGroup)
{
    // A target that folds to empty cannot be matched, so the search stops with none.
    const QString target = foldedKey(targetTitle);
    if (target.isEmpty())
        return std::nullopt;

    // A menu that lists the title twice cannot say which item is the window.
    QList<WindowMenuItemSelection> candidates;
    // `found` ends on the last matching item but is used only when the count is exactly 1. A menu
    // holding "Report" twice offers no candidate.
    for (int group = 0; group < menuItemsByGroup.size(); ++group) {
        std::optional<int> found;
        int count = 0;
        const auto& items = menuItemsByGroup[group];
        for (int item = 0; item < items.size(); ++item)
            if (foldedKey(items[item].title) == target) {
                found = item;
                ++count;
            }
        if (count == 1)
            candidates.append({group, *found});
    }

    auto itemOf = [&menuItemsByGroup](const WindowMenuItemSelection& s) -> const WindowMenuItemDescriptor& {
        return menuItemsByGroup[s.groupIndex][s.itemIndex];
    };

    QList<WindowMenuItemSelection> windowEntries;
    for (const auto& candidate : candidates)
        if (itemOf(candidate).identifier == WindowEntryIdentifier)
            windowEntries.append(candidate);
    // Two or more Window-menu entries with the title give none rather than falling through to the
    // weaker rules.
    if (windowEntries.size() == 1)
        return windowEntries.first();
    if (windowEntries.size() > 1)
        return std::nullopt;

    if (currentWindowTitle) {
        const QString current = foldedKey(*currentWindowTitle);
        if (!current.isEmpty()) {
            const QString normalizedCurrent = WindowTitleMatcher::normalized(current);
            QList<WindowMenuItemSelection> contextual;
            for (const auto& candidate : candidates) {
                const auto& items = menuItemsByGroup[candidate.groupIndex];
                // A menu counts as listing the current window when any of its items matches it
                // below `NoMatchPenalty`, a loose match and not only an equal one.
                const bool listsCurrent =
                    std::any_of(items.cbegin(), items.cend(), [&](const WindowMenuItemDescriptor& item) {
                        return WindowTitleMatcher::matchPenaltyOfNormalized(WindowTitleMatcher::normalized(item.title),
                                                                            normalizedCurrent)
                            < WindowTitleMatcher::NoMatchPenalty;
                    });
                if (listsCurrent)
                    contextual.append(candidate);
            }
            // Zero or several such menus fall through to the single-candidate rule.
            if (contextual.size() == 1)
                return contextual.first();
        }
    }

    if (candidates.size() == 1)
        return candidates.first();
    return std::nullopt;
}

} // namespace quillora::WindowMenuActivationPolicy
