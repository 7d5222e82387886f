/*
 * Keeps the active application's windows on pages of keys, with all state held in the shared
 * KeymapModelState. assignVisibleWindows filters the last listing against the hidden store and
 * asks windowBindings for pages. setWindowPages then clamps the page index, publishes that page's
 * windows by key code and restarts or cancels the thumbnails. Every change of pages or page
 * cancels hold tracking first. Hiding and restoring change the hidden store and then rerun
 * assignVisibleWindows.
 */
#include "keymap/KeymapWindowPages.h"

#include "keymap/KeymapHoldAndTap.h"
#include "keymap/KeymapModelState.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "windows/KeymapWindowProvider.h"

#include <algorithm>

namespace quillora {

KeymapWindowPages::KeymapWindowPages(KeymapModelState& state, KeymapHoldAndTap& holdAndTap)
    : m_state(state), m_holdAndTap(holdAndTap)
{ }

void KeymapWindowPages::assignVisibleWindows(const ApplicationItem& application,
                                             std::optional<quint32> activeWindowID)
{
    const QSet<QString> hidden = m_state.hiddenWindowStore.hiddenWindowIDs(application.id);
    // Hiding and restoring work on the last listing; the windows are not listed again.
    QList<KeymapWindow> visible;
    for (const KeymapWindow& window : m_state.discoveredWindows)
        if (!hidden.contains(window.id))
            visible << window;
    // The flag follows the stored hidden set for the application, whether or not those windows
    // appear in the current listing.
    m_state.setHasHiddenWindowsForActiveApplication(!hidden.isEmpty());

    setWindowPages(m_state.windowBindings.assignPages(visible, application.id, m_state.availableShortcutKeyCodes(),
                                                      KeymapWindowPreviewLayout::keyFrames(m_state.layout),
                                                      activeWindowID));
    // Windows mode is offered only with at least two visible windows.
    m_state.setWindowsModeAvailable(visible.size() >= 2);
}

void KeymapWindowPages::setWindowPages(const QList<Page>& pages)
{
    m_holdAndTap.cancelHoldTracking();
    m_state.setWindowPages(pages);
    // The old index is kept when that page still exists, otherwise it becomes the last page. For
    // example, index 3 with 2 pages becomes 1. With no pages it becomes 0, and an empty page is
    // published.
    const int index = std::min(m_state.windowPageIndex, std::max(int(pages.size()) - 1, 0));
    m_state.setWindowPageIndex(index);
    m_state.setWindowsByKeyCode(pages.isEmpty() ? Page() : pages[index]);
    refreshWindowPreviewsIfPresented();
}

int KeymapWindowPages::windowCount() const
{
    int count = 0;
    for (const Page& page : m_state.windowPages)
        count += int(page.size());
    return count;
}

bool KeymapWindowPages::moveWindowPage(int step)
{
    // Returns false only outside windows mode or with fewer than two pages. A step of -5 from
    // index 1 clamps to page 0.
    if (m_state.mode != KeymapMode::windows || m_state.windowPages.size() < 2)
        return false;
    const int last = int(m_state.windowPages.size()) - 1;
    // Widened first, so that no step can overflow on its way to the clamp.
    const int target = int(std::clamp<qint64>(qint64(m_state.windowPageIndex) + step, 0, last));
    if (target != m_state.windowPageIndex) {
        m_holdAndTap.cancelHoldTracking();
        m_state.setWindowPageIndex(target);
        m_state.setWindowsByKeyCode(m_state.windowPages[target]);
        refreshWindowPreviewsIfPresented();
    }
    // Consumed at either end too, so the arrow does nothing else while windows show.
    return true;
}

void KeymapWindowPages::refreshWindowPreviewsIfPresented()
{
    // Thumbnails run only while the Keymap is presented, in windows mode, with previews enabled;
    // otherwise any running request is cancelled.
    if (m_state.isPresented && m_state.mode == KeymapMode::windows && m_state.windowPreviewsEnabled)
        m_state.windowPreviews.start(m_state.windowsByKeyCode, m_state.layout, 0);
    else
        m_state.windowPreviews.cancel();
}

void KeymapWindowPages::hideFromKeymap(const KeymapWindow& window)
{
    // Only windows of the active application can be hidden.
    if (!m_state.activeApplication || window.app.id != m_state.activeApplication->id)
        return;
    m_state.hiddenWindowStore.hide(window.id, window.app.id);
    assignVisibleWindows(window.app, m_state.windowProvider.frontmostWindowID(window.app));
    // When hiding empties the page while windows show, the Keymap falls back to apps mode.
    if (m_state.windowsByKeyCode.isEmpty() && m_state.mode == KeymapMode::windows)
        m_state.setMode(KeymapMode::apps);
}

void KeymapWindowPages::restoreHiddenWindowsForActiveApplication()
{
    if (!m_state.activeApplication)
        return;
    // Every hidden window of the active application is dropped from the store at once.
    HiddenKeymapWindowStore::HiddenWindows hidden = m_state.hiddenWindowStore.load();
    hidden.remove(m_state.activeApplication->id);
    m_state.hiddenWindowStore.save(hidden);

    // A frontmost window is asked for only when the running application is known.
    const std::optional<quint32> activeWindowID = m_state.activeRunningApplication
        ? m_state.windowProvider.frontmostWindowID(*m_state.activeApplication, m_state.activeRunningApplication)
        : std::nullopt;
    assignVisibleWindows(*m_state.activeApplication, activeWindowID);
}

} // namespace quillora
