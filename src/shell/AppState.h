#pragma once

#include "base/NotificationCenter.h"
#include "base/WorkQueue.h"
#include "common/SetupPermissionPresentationState.h"
#include "common/SetupPermissionSnapshot.h"
#include "input/GlobalInputSafety.h"
#include "shell/ShellEnvironment.h"

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillora {

/// "Quillora.App": start-up, global input switching, the program's own windows.
Q_DECLARE_LOGGING_CATEGORY(lcShell)

class AppIconCache;
class AppLocalization;
class AppStore;
class ApplicationActivation;
class BrowserTabSwitcherHotkeyMonitor;
class BrowserTabSwitcherOverlayManager;
class GestureManager;
class PanelMemoryReturn;
class GlobalInputRecoveryController;
class KeyboardControlsMonitor;
class KeymapOverlayManager;
class KeymapWindowProvider;
class LaunchpadHotkeyMonitor;
class KeymapHotkeyMonitor;
class LoginItemController;
class MultitouchSupportListener;
class OverlayManager;
class SetupPermissionGuideController;
class PerformanceLogWriter;
class PerformanceProfile;
class OnboardingWindowController;
class SettingsStore;
class SettingsWindowController;
class SetupPermissionMonitor;
class UpdateController;
class WindowSwitcherHotkeyMonitor;
class WindowSwitcherOverlayManager;

/// The composition root: creates every feature object once, hands each its collaborators, keeps
/// them for the life of the process and subscribes to their state so that the features act as
/// one program. It owns the process-wide objects too (the input safety gate, the catalog's scan
/// queue, the icon cache and the services below). Start-up and the one switch of all global
/// input live here, as do the program's own windows, the activation policy, deep links and
/// keeping the overlays apart.
///
/// Objects not needed before global input first runs, and the two windows, are created on first
/// use. `creationLog` lists the fields in the order their objects were created.
///
/// The launcher (its overlay manager and shortcut monitor), the Keymap (its overlay manager and
/// shortcut monitor), the window switcher's overlay manager (with its recent-windows store) and
/// shortcut monitor, the tab switcher's overlay manager and shortcut monitor, the trackpad
/// listener, the gesture manager (started when the listener cannot read the trackpad) and the
/// keyboard controls are wired.
///
/// Main thread only. Every closure it hands out holds it weakly and does nothing once it is gone.
class AppState : public QObject {
    Q_OBJECT
public:
    /// Creates the object graph in its fixed order and subscribes; starts nothing (no polling,
    /// tap, timer or hot key exists until `start`). Throws `std::logic_error` naming the members
    /// of the environment's platform bundle left unset, before creating anything.
    AppState(const ShellEnvironment& environment, AppLocalization& localization, QObject* parent = nullptr);
    ~AppState() override;

    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    SettingsStore& settings() const { return *m_settings; }
    AppStore& appStore() const { return *m_appStore; }
    SetupPermissionMonitor& setupPermissions() const { return *m_setupPermissions; }
    UpdateController& updateController() const { return *m_updateController; }
    LoginItemController& loginItemController() const { return *m_loginItemController; }
    /// The launcher.
    OverlayManager& overlayManager() const { return *m_overlayManager; }
    /// The Keymap.
    KeymapOverlayManager& keymapOverlayManager() const { return *m_keymapOverlayManager; }
    /// The window switcher.
    WindowSwitcherOverlayManager& windowSwitcherOverlayManager() const { return *m_windowSwitcherOverlayManager; }
    /// The tab switcher.
    BrowserTabSwitcherOverlayManager& browserTabSwitcherOverlayManager() const
    {
        return *m_browserTabSwitcherOverlayManager;
    }
    /// "Quillora.BrowserTabs.Scripting": the tab switcher's Apple events.
    WorkQueue& browserTabScriptingQueue() { return m_browserTabScriptingQueue; }
    /// The catalog's scans and the drawing of the program's icon run here.
    WorkQueue& catalogQueue() { return m_catalogQueue; }
    /// The launcher's pinch on the window system's gesture events, for when the trackpad's raw
    /// contacts cannot be read.
    GestureManager& gestureManager() const { return *m_gestureManager; }
    /// The process's icon cache (the launcher, the Keymap and the switchers draw from it).
    AppIconCache& iconCache() const { return *m_iconCache; }
    /// The process-wide input safety gate every global input path reads.
    GlobalInputSafety& globalInputSafety() { return m_globalInputSafety; }

    /// The process-wide services the features share, created on first use: the Keymap session
    /// recorder (writing to the user's log folder), bringing applications forward, and the
    /// window service.
    PerformanceProfile& performanceProfile();
    ApplicationActivation& applicationActivation();
    KeymapWindowProvider& windowProvider();

    /// Created on first use.
    GlobalInputRecoveryController& globalInputRecovery();
    /// The keyboard controls. Created on first use (when global input first starts).
    KeyboardControlsMonitor& keyboardControlsMonitor();
    /// The trackpad's raw contacts. Created on first use (when global input first starts).
    MultitouchSupportListener& multitouchListener();
    /// The launcher's shortcut. Created on first use (when global input first starts).
    LaunchpadHotkeyMonitor& launchpadHotkeyMonitor();
    /// The Keymap's shortcut. Created on first use (when global input first starts).
    KeymapHotkeyMonitor& keymapHotkeyMonitor();
    /// The window switcher's shortcut. Created on first use (when global input first starts).
    WindowSwitcherHotkeyMonitor& windowSwitcherHotkeyMonitor();
    /// The tab switcher's shortcut. Created on first use (when global input first starts).
    BrowserTabSwitcherHotkeyMonitor& browserTabSwitcherHotkeyMonitor();
    /// The settings window with the settings form. Created on first use and kept for the whole
    /// run.
    SettingsWindowController& settingsWindowController();
    /// The tour window. Created on first use and kept for the whole run.
    OnboardingWindowController& onboardingWindowController();

    /// Field names of the objects created so far, in creation order.
    const QStringList& creationLog() const { return m_creationLog; }

    bool didStart() const { return m_didStart; }
    bool showingSettings() const { return m_showingSettings; }
    bool showingOnboarding() const { return m_showingOnboarding; }
    bool isGlobalInputRunning() const { return m_isGlobalInputRunning; }
    SetupPermissionPresentationState permissionPresentationState() const { return m_permissionPresentationState; }

    /// Seconds after start-up at which the Keymap is warmed a second time.
    static constexpr double keymapLateWarmDelay = 0.6;

    /// The launch sequence; later calls do nothing.
    void start();

    /// Whether global input may run now, apart from the safety gate. A missing argument is read
    /// from the permission monitor.
    bool allowsGlobalInputMonitoring(std::optional<SetupPermissionSnapshot> snapshot = std::nullopt,
                                     std::optional<bool> isConfiguringPermissions = std::nullopt) const;
    /// The one switch of global input: re-evaluates and, when the answer changed, starts or
    /// stops every global input path as one unit. Nothing before `start`.
    void updateGlobalInputMonitoring(std::optional<SetupPermissionSnapshot> snapshot = std::nullopt,
                                     std::optional<bool> isConfiguringPermissions = std::nullopt);

    /// Opens the settings window and makes the program a regular application while it shows.
    void showSettings();
    /// Gives the program its icon: drawn on a worker (a large vector drawing and clip would hold
    /// the main thread for a long while at start), set on the main thread when ready.
    void applyApplicationIcon();
    /// Opens the tour; global input stays off while it shows.
    void showOnboarding();
    /// Offers the settings window once per stretch of missing permissions (after start, and
    /// not while the tour shows).
    void presentSettingsForMissingPermissionsIfNeeded(const SetupPermissionSnapshot& snapshot);
    /// Accessory exactly while the menu-bar icon is on and neither the settings window nor the
    /// tour shows; otherwise regular. Set on every call.
    void updateActivationPolicy();
    /// Answers the "quillora" scheme: a settings target opens the settings window on the next
    /// main-queue turn; every other URL is ignored.
    void handleDeepLink(const QUrl& url);
    /// Whether `url` is a "quillora" link to the settings (scheme compared case-insensitively;
    /// host "settings", path "/settings" or the first "target" query item "settings").
    static bool isSettingsDeepLink(const QUrl& url);

    /// Overlay exclusion: each overlay announces itself and the others make way. The launcher
    /// is closed only through its manager's `hide()`, and only while it shows.
    void launcherWillShow();
    void windowSwitcherDidShow();
    void keymapDidShow();
    /// Runs inside the tab switcher's shortcut monitor, before the tab switcher shows.
    void browserTabSwitcherWillShow();

private:
    void bindSettings();
    void startGlobalInput();
    void stopGlobalInput();
    void didBecomeActive();
    /// Runs `action` on a later main-queue turn unless this object is gone by then.
    void postToMainQueue(std::function<void(AppState&)> action);
    /// The tour as the launch opens it: its window is built over several main-queue turns (the
    /// icon's artwork a slice at a time, then the window and its first page) and shown once
    /// complete, so that no turn holds the main thread long. Stops when the tour was closed in
    /// the meantime; a show asked for meanwhile builds what is left at once.
    void showOnboardingInSteps();

    ShellEnvironment m_environment;
    AppLocalization& m_localization;
    GlobalInputSafety m_globalInputSafety;
    WorkQueue m_catalogQueue;
    /// Every Apple event of the tab switcher and its previews runs here, one at a time.
    WorkQueue m_browserTabScriptingQueue;
    QStringList m_creationLog;

    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AppStore> m_appStore;
    std::unique_ptr<SetupPermissionGuideController> m_permissionGuide;
    std::unique_ptr<SetupPermissionMonitor> m_setupPermissions;
    std::unique_ptr<UpdateController> m_updateController;
    std::unique_ptr<LoginItemController> m_loginItemController;
    std::unique_ptr<AppIconCache> m_iconCache;
    std::unique_ptr<OverlayManager> m_overlayManager;
    std::unique_ptr<KeymapOverlayManager> m_keymapOverlayManager;
    std::unique_ptr<WindowSwitcherOverlayManager> m_windowSwitcherOverlayManager;
    std::unique_ptr<BrowserTabSwitcherOverlayManager> m_browserTabSwitcherOverlayManager;
    std::unique_ptr<GestureManager> m_gestureManager;
    /// Gives what the panels freed back to the system once they have all closed.
    std::unique_ptr<PanelMemoryReturn> m_panelMemoryReturn;
    std::unique_ptr<KeyboardControlsMonitor> m_keyboardControlsMonitor;
    std::unique_ptr<MultitouchSupportListener> m_multitouchListener;
    std::unique_ptr<LaunchpadHotkeyMonitor> m_launchpadHotkeyMonitor;
    std::unique_ptr<KeymapHotkeyMonitor> m_keymapHotkeyMonitor;
    std::unique_ptr<WindowSwitcherHotkeyMonitor> m_windowSwitcherHotkeyMonitor;
    std::unique_ptr<BrowserTabSwitcherHotkeyMonitor> m_browserTabSwitcherHotkeyMonitor;
    std::unique_ptr<PerformanceLogWriter> m_performanceLog;
    std::unique_ptr<PerformanceProfile> m_performanceProfile;
    std::unique_ptr<ApplicationActivation> m_applicationActivation;
    std::unique_ptr<KeymapWindowProvider> m_windowProvider;
    std::unique_ptr<GlobalInputRecoveryController> m_globalInputRecovery;
    std::unique_ptr<SettingsWindowController> m_settingsWindowController;
    std::unique_ptr<OnboardingWindowController> m_onboardingWindowController;

    std::vector<NotificationCenter::Observation> m_cancellables;
    SetupPermissionSnapshot m_lastOfferedSnapshot;
    bool m_lastRunAtLogin = false;
    std::optional<bool> m_lastKeymapEnabled;

    bool m_didStart = false;
    bool m_showingSettings = false;
    bool m_showingOnboarding = false;
    bool m_isGlobalInputRunning = false;
    SetupPermissionPresentationState m_permissionPresentationState;
};

} // namespace quillora
