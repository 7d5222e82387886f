/*
 * Chooses and enters the Keymap's modes over the shared model state. `nextMode` gives the mode
 * Space moves to and `menuModes` the ones the menu lists. `toggleMode` and `selectMode` both end
 * in `enter`, which ends the hold, publishes and counts the mode, rebinds the running applications
 * in apps mode and refreshes the thumbnails.
 */
#include "keymap/KeymapModes.h"

#include "common/PerformanceProfile.h"
#include "keymap/KeymapHoldAndTap.h"
#include "keymap/KeymapModelState.h"
#include "keymap/KeymapRunningApps.h"
#include "keymap/KeymapWindowPages.h"

namespace quillora {

KeymapModes::KeymapModes(KeymapModelState& state, KeymapHoldAndTap& holdAndTap, KeymapWindowPages& windowPages,
                         KeymapRunningApps& runningApps)
    : m_state(state), m_holdAndTap(holdAndTap), m_windowPages(windowPages), m_runningApps(runningApps)
{ }

KeymapMode KeymapModes::nextMode() const
{
    switch (m_state.mode) {
    case KeymapMode::windows:
        return KeymapMode::apps;
    case KeymapMode::apps:
        return KeymapMode::favorites;
    case KeymapMode::favorites:
    case KeymapMode::zen:
        break;
    }
    // Favorites and zen both wrap round to windows, or to apps while windows mode is unavailable;
    // from zen with windows unavailable the next mode is apps, so Space never lands back on the
    // mode it left.
    return m_state.isWindowsModeAvailable ? KeymapMode::windows : KeymapMode::apps;
}

QList<KeymapMode> KeymapModes::menuModes() const
{
    QList<KeymapMode> modes;
    if (m_state.isWindowsModeAvailable)
        modes << KeymapMode::windows;
    modes << KeymapMode::apps << KeymapMode::favorites << KeymapMode::zen;
    return modes;
}

void KeymapModes::toggleMode()
{
    enter(nextMode());
}

void KeymapModes::selectMode(KeymapMode mode)
{
    // A mode the menu does not list (windows while unavailable) is ignored. Selecting the current
    // mode is ignored too, so it neither cancels the hold nor counts a change.
    if (!menuModes().contains(mode) || mode == m_state.mode)
        return;
    enter(mode);
}

void KeymapModes::enter(KeymapMode mode)
{
    // The hold is cancelled before the mode changes, so it does not carry over into the new mode.
    m_holdAndTap.cancelHoldTracking();
    m_state.setMode(mode);
    m_state.performanceProfile.recordModeChange();
    if (m_state.mode == KeymapMode::apps)
        m_runningApps.refreshRunningAppsBindings();
    m_windowPages.refreshWindowPreviewsIfPresented();
}

} // namespace quillora
