/*
 * Resets the Keymap's shared model state before each showing and picks the application that
 * showing is about. prepareForPresentation first clears what a previous showing left: key presses,
 * hold tracking, the picker, window pages and key bindings. It then reads the keyboard layout,
 * favourites, accessibility trust and Caps Lock afresh. With no target from chooseTarget, the
 * panel is in apps mode under a placeholder name. With a target, its name is set, and with
 * accessibility trust and a catalogue item its windows decide whether windows mode is offered.
 * Between showings, noteActivation keeps lastExternalApplication current as chooseTarget's last
 * fallback.
 */
#include "keymap/KeymapPresentation.h"

#include "base/NotificationCenter.h"
#include "catalog/AppStore.h"
#include "common/AppLocalization.h"
#include "common/Notifications.h"
#include "keymap/KeymapHoldAndTap.h"
#include "keymap/KeymapModelState.h"
#include "keymap/KeymapRunningApps.h"
#include "keymap/KeymapWindowPages.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "windows/KeymapWindowProvider.h"

namespace quillora {

KeymapPresentation::KeymapPresentation(KeymapModelState& state, KeymapHoldAndTap& holdAndTap,
                                       KeymapWindowPages& windowPages, KeymapRunningApps& runningApps)
    : m_state(state), m_holdAndTap(holdAndTap), m_windowPages(windowPages), m_runningApps(runningApps)
{ }

void KeymapPresentation::noteActivation(const platform::RunningApplication& application)
{
    // An activation the desktop announces without its application (process id 0) names nobody to
    // remember; the last application used stays what it was.
    if (application.processID != 0 && !m_state.isQuillora(application) && !application.isTerminated)
        m_state.lastExternalApplication = application;
}

std::optional<platform::RunningApplication>
KeymapPresentation::chooseTarget(const std::optional<platform::RunningApplication>& targetApplication) const
{
    // The caller's choice wins while it is still running and is not this program.
    if (targetApplication && !m_state.hasTerminated(*targetApplication) && !m_state.isQuillora(targetApplication))
        return targetApplication;
    std::optional<platform::RunningApplication> target;
    // Frontmost next; when this program is in front, the last external application stands in.
    if (const auto front = m_state.workspace.frontmostApplication(); front && !m_state.isQuillora(front))
        target = front;
    else
        target = m_state.lastExternalApplication;
    // An application that quit since counts as none; an older one is not looked for.
    if (target && m_state.hasTerminated(*target))
        target.reset();
    return target;
}

void KeymapPresentation::prepareForPresentation(KeyboardLegendStyle legendStyle,
                                                const std::optional<platform::RunningApplication>& targetApplication)
{
    KeymapModelState& s = m_state;
    // Mode changes made below run with mode animation off.
    s.setAllowsModeAnimation(false);
    s.setLayout(s.buildLayout(legendStyle));
    s.setFavoriteAppIDsByKeyCode(s.favoriteBindings.load());
    s.setHasAccessibilityAccess(s.platform.permissions->isAccessibilityTrusted());
    s.keyPressStates.reset();
    s.setCapsLockOn(s.readCapsLock());
    m_holdAndTap.cancelHoldTracking();
    s.setAppPickerPresented(false);
    s.setShowsFullFavoriteKeyboard(false);
    s.isPresented = false;
    s.windowPreviews.cancel();

    // Window and app bindings are emptied first, so a showing without a target keeps none of the
    // last one's.
    s.setWindowsByKeyCode({});
    s.setWindowPages({});
    s.setWindowPageIndex(0);
    s.discoveredWindows.clear();
    s.setHasHiddenWindowsForActiveApplication(false);
    s.setAppsByKeyCode({});

    // Running IDs are refreshed before choosing; the bindings are refreshed later on every path,
    // once any windows are assigned.
    m_runningApps.refreshRunningAppIDs();

    const std::optional<platform::RunningApplication> target = chooseTarget(targetApplication);
    if (!target) {
        s.activeRunningApplication.reset();
        s.setActiveApplication(std::nullopt);
        s.setActiveApplicationName(KeymapModelState::noActiveAppName());
        s.setWindowsModeAvailable(false);
        s.setMode(KeymapMode::apps);
        m_runningApps.refreshRunningAppsBindings();
        return;
    }

    s.activeRunningApplication = target;
    // Also remembered as the last external one, so a later showing without a usable frontmost
    // application comes back to it.
    s.lastExternalApplication = target;
    // Looked up among the catalogue's apps; no item when the catalogue does not know it.
    const std::optional<ApplicationItem> item = ApplicationItem::resolve(*target, s.appStore.apps());
    s.setActiveApplication(item);
    // The catalogue item's name, else the running application's own, else a localised placeholder.
    if (item)
        s.setActiveApplicationName(item->name);
    else if (!target->localizedName.isEmpty())
        s.setActiveApplicationName(target->localizedName);
    else
        s.setActiveApplicationName(AppLocalization::localizedString(QStringLiteral("Active App")));

    // Windows are read only with accessibility trust and a catalogue item.
    if (s.hasAccessibilityAccess && item) {
        s.discoveredWindows = s.windowProvider.windows(*target, *item);
        m_windowPages.assignVisibleWindows(*item, s.windowProvider.frontmostWindowID(*item));
        m_runningApps.refreshRunningAppsBindings();
        // Windows mode needs two windows or more; with fewer, the panel opens in apps mode.
        s.setWindowsModeAvailable(m_windowPages.windowCount() >= 2);
        s.setMode(s.isWindowsModeAvailable ? KeymapMode::windows : KeymapMode::apps);
    } else {
        s.setWindowsModeAvailable(false);
        s.setMode(KeymapMode::apps);
        m_runningApps.refreshRunningAppsBindings();
    }
}

void KeymapPresentation::requestAccessibilityAccess()
{
    // Trust is read again first, so a grant made since the last showing takes effect at once.
    m_state.setHasAccessibilityAccess(m_state.platform.permissions->isAccessibilityTrusted());
    m_state.notifications.post(Notifications::openPermissionSetupRequested(),
                               Notifications::permissionKindObject(SetupPermissionKind::accessibility));
}

} // namespace quillora
