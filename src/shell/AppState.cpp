#include "shell/AppState.h"

#include "base/Scheduler.h"
#include "base/UserDefaults.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "common/AppLocalization.h"
#include "common/ApplicationIcon.h"
#include "common/LoginItemController.h"
#include "common/Notifications.h"
#include "common/OnboardingProgress.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "common/SetupPermissionMonitor.h"
#include "common/UpdateController.h"
#include "controls/KeyboardControlsMonitor.h"
#include "gestures/GestureManager.h"
#include "gestures/MultitouchSupportListener.h"
#include "input/GlobalInputRecoveryController.h"
#include "input/GlobalInputSafetyPolicy.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapHotkeyMonitor.h"
#include "keymap/KeymapOverlayManager.h"
#include "keymap/KeymapWindowController.h"
#include "launcher/LaunchpadHotkeyMonitor.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/VideoPlayback.h"
#include "platform/Workspace.h"
#include "setup/OnboardingWindowController.h"
#include "setup/SettingsView.h"
#include "setup/SettingsWindowController.h"
#include "setup/SetupPermissionGuideController.h"
#include "shell/PanelMemoryReturn.h"
#include "switcher/WindowSwitcherHotkeyMonitor.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabSwitcherHotkeyMonitor.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>
#include <QUrlQuery>

#include <stdexcept>

namespace quillora {

Q_LOGGING_CATEGORY(lcShell, "Quillora.App")

namespace {

const QString kDidPresentInitialOnboarding = QStringLiteral("didPresentInitialOnboarding");

// A service left out of the bundle would otherwise show only when a feature first calls it, far
// from the entry that forgot it.
const ShellEnvironment& withCompletePlatform(const ShellEnvironment& environment)
{
    const QStringList missing = platform::missingMembers(environment.platform);
    if (!missing.isEmpty())
        throw std::logic_error("AppState: the platform bundle has no "
                               + missing.join(QLatin1String(", ")).toStdString());
    return environment;
}

} // namespace

AppState::AppState(const ShellEnvironment& environment, AppLocalization& localization, QObject* parent)
    : QObject(parent),
      m_environment(withCompletePlatform(environment)),
      m_localization(localization),
      m_globalInputSafety(environment.scheduler, environment.notifications),
      // The scans of the catalog; overlapping refreshes may each scan.
      m_catalogQueue(QStringLiteral("Quillora.AppStore"), 2, environment.scheduler, environment.workQueueMode),
      m_browserTabScriptingQueue(QString::fromLatin1(BrowserTabScripting::queueLabel), BrowserTabScripting::queueWidth,
                                 environment.scheduler, environment.workQueueMode)
{
    platform::Platform& platform = m_environment.platform;

    m_settings = std::make_unique<SettingsStore>(m_environment.defaults);
    m_creationLog << QStringLiteral("settings");
    // Only the store on the standard user defaults drives the interface language.
    QPointer<AppLocalization> interfaceLocalization(&m_localization);
    m_settings->onLanguageChange = [interfaceLocalization](AppLanguage language) {
        if (interfaceLocalization)
            interfaceLocalization->setLanguage(language);
    };

    m_appStore =
        std::make_unique<AppStore>(m_environment.defaults, platform, m_catalogQueue, QStringLiteral("appOrder"));
    m_creationLog << QStringLiteral("appStore");

    // One guide for the whole run, made before the monitor that shows and closes it.
    m_permissionGuide =
        std::make_unique<SetupPermissionGuideController>(platform, m_environment.scheduler, m_environment.clock);
    SetupPermissionMonitorOptions permissionOptions;
    permissionOptions.probeQueueMode = m_environment.workQueueMode;
    m_setupPermissions = std::make_unique<SetupPermissionMonitor>(platform, m_environment.scheduler, *m_permissionGuide,
                                                                  std::move(permissionOptions));
    m_creationLog << QStringLiteral("setupPermissions");

    m_updateController = std::make_unique<UpdateController>(
        *platform.updater, UpdateController::isDebugBuildOfProgram(), m_environment.bundleInfo);
    m_creationLog << QStringLiteral("updateController");

    m_loginItemController = std::make_unique<LoginItemController>(*platform.loginItems);
    m_creationLog << QStringLiteral("loginItemController");

    // The overlays are made after the stores they read: the launcher's manager, the Keymap's
    // (it also takes the update controller and the shared services, made just before it), then
    // the window switcher's and the tab switcher's; the gesture manager comes last because it
    // drives the launcher's manager. The process-wide icon cache, like the catalog's queue,
    // belongs to no one feature.
    m_iconCache =
        std::make_unique<AppIconCache>(*platform.workspace, m_environment.scheduler, m_environment.workQueueMode);
    m_overlayManager = std::make_unique<OverlayManager>(
        *m_settings, *m_appStore,
        OverlayManager::Services{platform, m_environment.scheduler, m_environment.clock, m_environment.notifications,
                                 *m_iconCache});
    m_creationLog << QStringLiteral("overlayManager");
    PerformanceProfile& profile = performanceProfile();
    ApplicationActivation& activation = applicationActivation();
    KeymapWindowProvider& provider = windowProvider();
    m_keymapOverlayManager = std::make_unique<KeymapOverlayManager>(
        *m_settings, *m_appStore, *m_updateController, m_localization,
        KeymapOverlayManager::Services{platform, m_environment.scheduler, m_environment.clock,
                                       m_environment.notifications, *m_iconCache, provider, activation, profile,
                                       m_environment.workQueueMode});
    m_creationLog << QStringLiteral("keymapOverlayManager");
    // The window switcher reads windows through the program's one window service.
    m_windowSwitcherOverlayManager = std::make_unique<WindowSwitcherOverlayManager>(
        *m_settings, *m_appStore,
        OverlayManager::Services{platform, m_environment.scheduler, m_environment.clock, m_environment.notifications,
                                 *m_iconCache},
        m_environment.workQueueMode, windowProvider());
    m_creationLog << QStringLiteral("windowSwitcherOverlayManager");
    // The tab switcher brings a tab's window forward through the same window service.
    m_browserTabSwitcherOverlayManager = std::make_unique<BrowserTabSwitcherOverlayManager>(
        *m_settings, *m_appStore,
        BrowserTabSwitcherOverlayManager::Services{
            platform, m_environment.scheduler, m_environment.clock, m_environment.notifications, m_localization,
            m_browserTabScriptingQueue, m_environment.workQueueMode, &windowProvider(), &applicationActivation(),
            std::nullopt, m_environment.webTransport});
    m_creationLog << QStringLiteral("browserTabSwitcherOverlayManager");

    m_gestureManager = std::make_unique<GestureManager>(
        *m_settings, *m_overlayManager,
        GestureManager::Services{platform, m_environment.scheduler, m_globalInputSafety, m_environment.workQueueMode});
    m_creationLog << QStringLiteral("gestureManager");

    bindSettings();
}

AppState::~AppState()
{
    // Nothing below may call back into a half-destroyed root.
    m_cancellables.clear();
    disconnect();
    // Its wait reads the panels below. The clip playback outlives this root.
    if (platform::VideoPlayback* playback = m_environment.platform.videoPlayback)
        playback->onPlayersGone = nullptr;
    m_panelMemoryReturn.reset();
    // The windows go first: the settings form reads the update controller and the settings.
    m_settingsWindowController.reset();
    m_onboardingWindowController.reset();
    m_keyboardControlsMonitor.reset();
    m_launchpadHotkeyMonitor.reset();
    m_keymapHotkeyMonitor.reset();
    m_windowSwitcherHotkeyMonitor.reset();
    m_browserTabSwitcherHotkeyMonitor.reset();
    m_multitouchListener.reset();
    // The switchers' stores and the Keymap read the window service, which goes after them; the
    // Keymap's panel reads the update controller.
    m_windowSwitcherOverlayManager.reset();
    m_browserTabSwitcherOverlayManager.reset();
    m_keymapOverlayManager.reset();
    // Browser scripting work (the capture sweep's steps among it) reads the window service, the
    // performance profile and the platform, which go below: it ends here, the step running now
    // first. What is still queued, the stopped sweep's own steps with it, is dropped.
    m_browserTabScriptingQueue.stop();
    m_updateController.reset();
}

// Objects created on first use.

PerformanceProfile& AppState::performanceProfile()
{
    if (!m_performanceProfile) {
        m_performanceLog = std::make_unique<PerformanceLogWriter>(PerformanceLogWriter::defaultLogFolder(),
                                                                  m_environment.scheduler, m_environment.workQueueMode);
        m_performanceProfile =
            std::make_unique<PerformanceProfile>(m_environment.scheduler, m_environment.clock, *m_performanceLog);
        m_creationLog << QStringLiteral("performanceProfile");
    }
    return *m_performanceProfile;
}

ApplicationActivation& AppState::applicationActivation()
{
    if (!m_applicationActivation) {
        m_applicationActivation = std::make_unique<ApplicationActivation>(*m_environment.platform.workspace,
                                                                          m_environment.scheduler, m_environment.clock);
        m_creationLog << QStringLiteral("applicationActivation");
    }
    return *m_applicationActivation;
}

KeymapWindowProvider& AppState::windowProvider()
{
    if (!m_windowProvider) {
        PerformanceProfile& profile = performanceProfile();
        ApplicationActivation& activation = applicationActivation();
        m_windowProvider = std::make_unique<KeymapWindowProvider>(m_environment.platform, m_environment.scheduler,
                                                                  m_environment.clock, profile, activation);
        m_creationLog << QStringLiteral("windowProvider");
    }
    return *m_windowProvider;
}

GlobalInputRecoveryController& AppState::globalInputRecovery()
{
    if (!m_globalInputRecovery) {
        QPointer<AppState> self(this);
        auto refreshEligibility = [self]() -> bool {
            if (!self || !self->m_didStart)
                return false;
            self->m_setupPermissions->refresh(false);
            return self->allowsGlobalInputMonitoring();
        };
        auto onRecovery = [self] {
            if (self)
                self->updateGlobalInputMonitoring();
        };
        m_globalInputRecovery = std::make_unique<GlobalInputRecoveryController>(
            m_globalInputSafety, std::move(refreshEligibility), std::move(onRecovery), m_environment.clock,
            m_environment.scheduler);
        m_creationLog << QStringLiteral("globalInputRecovery");
    }
    return *m_globalInputRecovery;
}

KeyboardControlsMonitor& AppState::keyboardControlsMonitor()
{
    if (!m_keyboardControlsMonitor) {
        m_keyboardControlsMonitor = std::make_unique<KeyboardControlsMonitor>(
            *m_settings, m_globalInputSafety, m_environment.platform, m_environment.scheduler, m_environment.clock);
        m_creationLog << QStringLiteral("keyboardControlsMonitor");
    }
    return *m_keyboardControlsMonitor;
}

MultitouchSupportListener& AppState::multitouchListener()
{
    if (!m_multitouchListener) {
        m_multitouchListener = std::make_unique<MultitouchSupportListener>(
            *m_settings, *m_overlayManager, m_windowSwitcherOverlayManager.get(), m_keymapOverlayManager.get(),
            MultitouchSupportListener::Services{m_environment.platform, m_environment.scheduler, m_environment.clock,
                                                m_globalInputSafety, m_environment.workQueueMode});
        m_creationLog << QStringLiteral("multitouchListener");
    }
    return *m_multitouchListener;
}

LaunchpadHotkeyMonitor& AppState::launchpadHotkeyMonitor()
{
    if (!m_launchpadHotkeyMonitor) {
        m_launchpadHotkeyMonitor = std::make_unique<LaunchpadHotkeyMonitor>(
            *m_settings, m_overlayManager.get(), m_globalInputSafety, m_environment.platform, m_environment.scheduler);
        // The launcher's shortcut closes the Keymap before the launcher shows.
        QPointer<KeymapOverlayManager> keymap(m_keymapOverlayManager.get());
        m_launchpadHotkeyMonitor->hideKeymap = [keymap] {
            if (keymap)
                keymap->hide();
        };
        m_creationLog << QStringLiteral("launchpadHotkeyMonitor");
    }
    return *m_launchpadHotkeyMonitor;
}

KeymapHotkeyMonitor& AppState::keymapHotkeyMonitor()
{
    if (!m_keymapHotkeyMonitor) {
        m_keymapHotkeyMonitor =
            std::make_unique<KeymapHotkeyMonitor>(*m_settings, m_keymapOverlayManager.get(), m_overlayManager.get(),
                                                  m_globalInputSafety, m_environment.platform, m_environment.scheduler);
        m_creationLog << QStringLiteral("keymapHotkeyMonitor");
    }
    return *m_keymapHotkeyMonitor;
}

WindowSwitcherHotkeyMonitor& AppState::windowSwitcherHotkeyMonitor()
{
    if (!m_windowSwitcherHotkeyMonitor) {
        // The switcher's shortcut closes the launcher and the Keymap before the switcher shows.
        m_windowSwitcherHotkeyMonitor = std::make_unique<WindowSwitcherHotkeyMonitor>(
            *m_settings, m_windowSwitcherOverlayManager.get(), m_overlayManager.get(), m_keymapOverlayManager.get(),
            m_globalInputSafety, m_environment.platform, m_environment.scheduler);
        m_creationLog << QStringLiteral("windowSwitcherHotkeyMonitor");
    }
    return *m_windowSwitcherHotkeyMonitor;
}

BrowserTabSwitcherHotkeyMonitor& AppState::browserTabSwitcherHotkeyMonitor()
{
    if (!m_browserTabSwitcherHotkeyMonitor) {
        QPointer<AppState> self(this);
        m_browserTabSwitcherHotkeyMonitor = std::make_unique<BrowserTabSwitcherHotkeyMonitor>(
            *m_settings, m_browserTabSwitcherOverlayManager.get(),
            [self] {
                if (self)
                    self->browserTabSwitcherWillShow();
            },
            m_globalInputSafety, m_environment.platform, m_environment.scheduler);
        m_creationLog << QStringLiteral("browserTabSwitcherHotkeyMonitor");
    }
    return *m_browserTabSwitcherHotkeyMonitor;
}

SettingsWindowController& AppState::settingsWindowController()
{
    if (!m_settingsWindowController) {
        QPointer<AppState> self(this);
        auto* form = new SettingsView(
            *m_settings, *m_updateController, m_localization, *m_setupPermissions,
            [self] {
                if (self)
                    self->showOnboarding();
            },
            SettingsView::Services{m_environment.platform, m_environment.scheduler, m_environment.bundleInfo});
        m_settingsWindowController = std::make_unique<SettingsWindowController>(
            form,
            [self] {
                if (!self)
                    return;
                self->m_showingSettings = false;
                self->updateActivationPolicy();
            },
            m_environment.scheduler);
        m_creationLog << QStringLiteral("settingsWindowController");
    }
    return *m_settingsWindowController;
}

OnboardingWindowController& AppState::onboardingWindowController()
{
    if (!m_onboardingWindowController) {
        QPointer<AppState> self(this);
        m_onboardingWindowController = std::make_unique<OnboardingWindowController>(
            *m_settings, *m_setupPermissions, *m_environment.platform.application, m_environment.scheduler,
            m_environment.clock, [self] {
                if (!self)
                    return;
                self->m_showingOnboarding = false;
                self->updateGlobalInputMonitoring();
                self->updateActivationPolicy();
                // What the tour's pages and clips freed goes back as a panel's does.
                if (self->m_panelMemoryReturn)
                    self->m_panelMemoryReturn->panelVisibilityChanged(false);
            });
        m_creationLog << QStringLiteral("onboardingWindowController");
    }
    return *m_onboardingWindowController;
}

// Subscriptions.

void AppState::postToMainQueue(std::function<void(AppState&)> action)
{
    QPointer<AppState> self(this);
    m_environment.scheduler.post([self, action = std::move(action)] {
        if (self)
            action(*self);
    });
}

void AppState::bindSettings()
{
    platform::Platform& platform = m_environment.platform;
    NotificationCenter& notifications = m_environment.notifications;
    SetupPermissionMonitor* permissions = m_setupPermissions.get();

    // Global input follows the permissions and the configuring flag at once, using the values
    // delivered with the change (the monitor's own fields may not hold them yet).
    connect(permissions, &SetupPermissionMonitor::snapshotChanged, this,
            [this](const SetupPermissionSnapshot& snapshot) {
                updateGlobalInputMonitoring(snapshot, m_setupPermissions->isConfiguringPermissions());
            });
    connect(permissions, &SetupPermissionMonitor::isConfiguringPermissionsChanged, this,
            [this](bool configuring) { updateGlobalInputMonitoring(m_setupPermissions->snapshot(), configuring); });
    updateGlobalInputMonitoring(permissions->snapshot(), permissions->isConfiguringPermissions());

    // Another application came to the front; it may be a permission dialog.
    connect(platform.workspace, &platform::Workspace::didActivateApplication, this,
            [this] { postToMainQueue([](AppState& state) { state.updateGlobalInputMonitoring(); }); });

    m_cancellables.push_back(notifications.observe(Notifications::globalInputSafetyDidTrip(), this,
                                                   [this](const Notification&) { updateGlobalInputMonitoring(); }));

    connect(platform.application, &platform::Application::didBecomeActive, this, &AppState::didBecomeActive);

    // A feature asks for a permission to be set up; any object but a permission kind is ignored.
    m_cancellables.push_back(
        notifications.observe(Notifications::openPermissionSetupRequested(), this, [this](const Notification& note) {
            if (const auto kind = Notifications::permissionKind(note.object))
                m_setupPermissions->request(*kind);
        }));

    // Each later change of the permissions may offer the settings window, once per change.
    m_lastOfferedSnapshot = permissions->snapshot();
    connect(permissions, &SetupPermissionMonitor::snapshotChanged, this,
            [this](const SetupPermissionSnapshot& snapshot) {
                if (snapshot == m_lastOfferedSnapshot)
                    return;
                m_lastOfferedSnapshot = snapshot;
                postToMainQueue(
                    [snapshot](AppState& state) { state.presentSettingsForMissingPermissionsIfNeeded(snapshot); });
            });

    m_cancellables.push_back(
        notifications.observe(Notifications::openSettingsRequested(), this,
                              [this](const Notification&) { postToMainQueue(&AppState::showSettings); }));

    m_cancellables.push_back(notifications.observe(Notifications::overlayWillShow(), this, [this](const Notification&) {
        postToMainQueue(&AppState::launcherWillShow);
    }));

    // The window switcher or the Keymap turning visible closes the other overlays on the next
    // turn; turning invisible changes nothing.
    connect(m_windowSwitcherOverlayManager.get(), &WindowSwitcherOverlayManager::isVisibleChanged, this,
            [this](bool visible) {
                if (visible)
                    postToMainQueue(&AppState::windowSwitcherDidShow);
            });
    connect(m_keymapOverlayManager.get(), &KeymapOverlayManager::isVisibleChanged, this, [this](bool visible) {
        if (visible)
            postToMainQueue(&AppState::keymapDidShow);
    });

    // Once every panel (and the tour) has been closed a while, what they freed goes back to the
    // system.
    m_panelMemoryReturn = std::make_unique<PanelMemoryReturn>(m_environment.scheduler, [this] {
        QList<const QWidget*> panels;
        if (const OverlayWindowController* launcher = m_overlayManager->existingWindowController())
            panels << &launcher->window();
        if (const KeymapWindowController* keymap = m_keymapOverlayManager->existingWindowController())
            panels << &keymap->window();
        if (const WindowSwitcherWindowController* switcher = m_windowSwitcherOverlayManager->existingWindowController())
            panels << &switcher->window();
        if (const WindowSwitcherWindowController* tabs = m_browserTabSwitcherOverlayManager->existingWindowController())
            panels << &tabs->window();
        if (m_onboardingWindowController)
            panels << &m_onboardingWindowController->window();
        return panels;
    });
    // The tour's clips run down a moment after their pages went: while the tour is paged through,
    // what they freed goes back each time the last has gone.
    if (platform::VideoPlayback* playback = m_environment.platform.videoPlayback) {
        playback->onPlayersGone = [this] {
            if (m_panelMemoryReturn)
                m_panelMemoryReturn->memoryFreedLater(
                    m_onboardingWindowController ? &m_onboardingWindowController->window() : nullptr);
        };
    }
    // Panels still close as the root goes, after the return has gone.
    const auto panelVisibilityChanged = [this](bool visible) {
        if (m_panelMemoryReturn)
            m_panelMemoryReturn->panelVisibilityChanged(visible);
    };
    connect(m_overlayManager.get(), &OverlayManager::isVisibleChanged, this, panelVisibilityChanged);
    connect(m_keymapOverlayManager.get(), &KeymapOverlayManager::isVisibleChanged, this, panelVisibilityChanged);
    connect(m_windowSwitcherOverlayManager.get(), &WindowSwitcherOverlayManager::isVisibleChanged, this,
            panelVisibilityChanged);
    connect(m_browserTabSwitcherOverlayManager.get(), &BrowserTabSwitcherOverlayManager::isVisibleChanged, this,
            panelVisibilityChanged);

    // The menu-bar icon setting decides the activation policy, its current value included.
    connect(m_settings.get(), &SettingsStore::showMenuBarIconChanged, this,
            [this] { postToMainQueue(&AppState::updateActivationPolicy); });
    postToMainQueue(&AppState::updateActivationPolicy);

    // Start at login: the stored value is applied now, later changes only when they differ.
    m_lastRunAtLogin = m_settings->runAtLogin();
    m_loginItemController->setEnabled(m_lastRunAtLogin);
    connect(m_settings.get(), &SettingsStore::runAtLoginChanged, this, [this](bool enabled) {
        if (enabled == m_lastRunAtLogin)
            return;
        m_lastRunAtLogin = enabled;
        m_loginItemController->setEnabled(enabled);
    });

    // The Keymap's enabled setting, its current value included: turning it on warms the
    // Keymap on the next turn; a value equal to the last one does nothing.
    m_lastKeymapEnabled.reset();
    const auto keymapEnabledChanged = [this](bool enabled) {
        if (m_lastKeymapEnabled == enabled)
            return;
        m_lastKeymapEnabled = enabled;
        postToMainQueue([enabled](AppState& state) {
            if (enabled)
                state.m_keymapOverlayManager->warmInSteps();
        });
    };
    connect(m_settings.get(), &SettingsStore::keymapEnabledChanged, this, keymapEnabledChanged);
    keymapEnabledChanged(m_settings->keymapEnabled());
}

// Start-up.

void AppState::start()
{
    if (m_didStart)
        return;
    m_didStart = true;

    const bool offerSettings = m_permissionPresentationState.shouldPresent(m_setupPermissions->snapshot());

    UserDefaults& defaults = m_settings->defaults();
    bool showTour = true;
    if (defaults.boolValue(kDidPresentInitialOnboarding) == true) {
        // An unfinished tour is resumed.
        showTour = m_settings->onboardingProgress().isInProgress();
    } else {
        defaults.setBool(kDidPresentInitialOnboarding, true);
    }

    m_setupPermissions->start();
    updateActivationPolicy();
    m_appStore->refresh();

    // Set before the evaluation below, so that global input stays off until the tour closes.
    if (showTour)
        m_showingOnboarding = true;
    updateGlobalInputMonitoring();

    // The Keymap is warmed on the next turn, once the catalog refresh has begun.
    postToMainQueue([](AppState& state) { state.m_keymapOverlayManager->warmInSteps(); });

    if (showTour || offerSettings) {
        // The tour takes precedence: with both, only the tour opens.
        postToMainQueue([showTour](AppState& state) { showTour ? state.showOnboardingInSteps() : state.showSettings(); });
    }

    // The Keymap is warmed again a little later, and once more when the catalog first
    // publishes a non-empty list, so its first showing finds icons and windows ready. Warming
    // does nothing while the Keymap is off, showing or prepared for a showing.
    QPointer<AppState> self(this);
    m_environment.scheduler.postAfter(keymapLateWarmDelay, [self] {
        if (self)
            self->m_keymapOverlayManager->warmInSteps();
    });
    const auto warmOnMainQueue = [this] {
        postToMainQueue([](AppState& state) { state.m_keymapOverlayManager->warmInSteps(); });
    };
    if (!m_appStore->apps().isEmpty()) {
        warmOnMainQueue();
    } else {
        auto firstApps = std::make_shared<QMetaObject::Connection>();
        *firstApps = connect(m_appStore.get(), &AppStore::appsChanged, this,
                             [warmOnMainQueue, firstApps](const QList<ApplicationItem>& apps) {
                                 if (apps.isEmpty())
                                     return;
                                 disconnect(*firstApps);
                                 warmOnMainQueue();
                             });
    }
}

// Global input.

bool AppState::allowsGlobalInputMonitoring(std::optional<SetupPermissionSnapshot> snapshot,
                                           std::optional<bool> isConfiguringPermissions) const
{
    const SetupPermissionSnapshot permissions = snapshot.value_or(m_setupPermissions->snapshot());
    const bool configuring = isConfiguringPermissions.value_or(m_setupPermissions->isConfiguringPermissions());
    if (!permissions.accessibility || !permissions.inputMonitoring || configuring || m_showingOnboarding)
        return false;
    // With no frontmost application, or one we cannot name, we cannot tell what has the
    // keyboard, so we keep our hands off it.
    std::optional<QString> frontmost;
    if (const auto application = m_environment.platform.workspace->frontmostApplication())
        frontmost = application->bundleIdentifier;
    return !GlobalInputSafetyPolicy::isPermissionUIFrontmost(frontmost);
}

void AppState::updateGlobalInputMonitoring(std::optional<SetupPermissionSnapshot> snapshot,
                                           std::optional<bool> isConfiguringPermissions)
{
    if (!m_didStart)
        return;
    const bool allowed = allowsGlobalInputMonitoring(snapshot, isConfiguringPermissions);
    const bool running = allowed && !m_globalInputSafety.failure();
    // A trip between the read above and this write still wins.
    m_globalInputSafety.setEnabledUnlessFailed(running);

    if (running == m_isGlobalInputRunning) {
        globalInputRecovery().update(allowed);
        return;
    }
    m_isGlobalInputRunning = running;
    if (running)
        startGlobalInput();
    else
        stopGlobalInput();
    globalInputRecovery().update(allowed);
}

void AppState::startGlobalInput()
{
    qCInfo(lcShell, "Global input starts");
    // Taps that consume input start before the shortcut monitors, so that no key reaches a
    // shortcut that a tap would have taken. The gate is open by now, which the keyboard
    // controls need to subscribe.
    keyboardControlsMonitor().start(*m_setupPermissions);
    // When the trackpad's raw contacts cannot be read, the gesture manager's pinch stands in.
    if (!multitouchListener().start())
        m_gestureManager->start();
    // The switcher's input suppressor runs either way, unless a tap tripped the gate meanwhile.
    if (m_globalInputSafety.isEnabled())
        multitouchListener().windowSwitcherInputSuppressor().start();
    launchpadHotkeyMonitor().start();
    keymapHotkeyMonitor().start();
    windowSwitcherHotkeyMonitor().start();
    browserTabSwitcherHotkeyMonitor().start();
    m_windowSwitcherOverlayManager->store().startMonitoring();
}

void AppState::stopGlobalInput()
{
    qCInfo(lcShell, "Global input stops");
    // Input sources go first so that nothing new arrives while the overlays close: the trackpad
    // listener is suspended, then the gesture manager stops (whether or not it ran), then the
    // keyboard controls. Those drop their subscriptions as well as their tap (and consumed keys),
    // so that the next start subscribes afresh and brings the tap back.
    if (m_multitouchListener)
        m_multitouchListener->suspendInputMonitoring();
    m_gestureManager->stop();
    if (m_keyboardControlsMonitor)
        m_keyboardControlsMonitor->stop();
    if (m_launchpadHotkeyMonitor)
        m_launchpadHotkeyMonitor->stop();
    if (m_keymapHotkeyMonitor)
        m_keymapHotkeyMonitor->stop();
    if (m_windowSwitcherHotkeyMonitor)
        m_windowSwitcherHotkeyMonitor->stop();
    if (m_browserTabSwitcherHotkeyMonitor)
        m_browserTabSwitcherHotkeyMonitor->stop();
    // The window switcher drops what the stopped input had begun, stops its recent-windows
    // monitoring and cancels.
    m_windowSwitcherOverlayManager->stopGlobalInput();
    m_browserTabSwitcherOverlayManager->cancel();
    m_keymapOverlayManager->hide();
    // The launcher is told to hide whether or not it shows.
    m_overlayManager->hide();
}

void AppState::didBecomeActive()
{
    m_setupPermissions->refresh(false);
    updateGlobalInputMonitoring();
    // Coming back to the program is the user's word that input may run again after any trip.
    m_globalInputSafety.resetFailure();
    updateGlobalInputMonitoring();
}

// The program's own windows and the activation policy.

void AppState::showSettings()
{
    // The switchers are cancelled first, so that no overlay covers the window.
    m_windowSwitcherOverlayManager->cancel();
    m_browserTabSwitcherOverlayManager->cancel();
    m_showingSettings = true;
    updateActivationPolicy();
    applyApplicationIcon();
    settingsWindowController().showWindow();
    m_environment.platform.application->activate(true);
}

void AppState::applyApplicationIcon()
{
    // The desktop is asked here, on the main thread; only the drawing leaves it.
    const QImage source = m_environment.platform.application->applicationIconImage().value_or(QImage());
    QPointer<AppState> self(this);
    Scheduler& scheduler = m_environment.scheduler;
    m_catalogQueue.async([self, source, &scheduler] {
        const QImage icon = ApplicationIcon::iconFor(source);
        if (icon.isNull())
            return;
        scheduler.post([self, icon] {
            if (self)
                self->m_environment.platform.application->setApplicationIconImage(icon);
        });
    });
}

void AppState::showOnboarding()
{
    // The switchers are cancelled first, so that no overlay covers the tour.
    m_windowSwitcherOverlayManager->cancel();
    m_browserTabSwitcherOverlayManager->cancel();
    m_showingOnboarding = true;
    updateGlobalInputMonitoring();
    updateActivationPolicy();
    onboardingWindowController().show();
    if (m_panelMemoryReturn)
        m_panelMemoryReturn->panelVisibilityChanged(true);
}

void AppState::showOnboardingInSteps()
{
    if (!m_showingOnboarding)
        return;
    if (m_onboardingWindowController) {
        if (!m_onboardingWindowController->window().isVisible())
            showOnboarding();
        return;
    }
    // Before the program's icon is applied the welcome page draws the packaged artwork: a
    // large picture whose fresh memory is slow to write, made a slice per turn.
    const bool hasIcon = !m_environment.platform.application->applicationIconImage().value_or(QImage()).isNull();
    if (!hasIcon && ApplicationIcon::prepareArtworkPiece()) {
        postToMainQueue(&AppState::showOnboardingInSteps);
        return;
    }
    onboardingWindowController();
    postToMainQueue(&AppState::showOnboardingInSteps);
}

void AppState::presentSettingsForMissingPermissionsIfNeeded(const SetupPermissionSnapshot& snapshot)
{
    // The rule keeps its record in every case, also when nothing is shown.
    const bool offer = m_permissionPresentationState.shouldPresent(snapshot);
    if (!offer || !m_didStart || m_showingOnboarding)
        return;
    postToMainQueue(&AppState::showSettings);
}

void AppState::updateActivationPolicy()
{
    const bool accessory = m_settings->showMenuBarIcon() && !m_showingSettings && !m_showingOnboarding;
    m_environment.platform.application->setActivationPolicy(accessory ? platform::ActivationPolicy::Accessory
                                                                      : platform::ActivationPolicy::Regular);
}

// Links of the program's own scheme.

bool AppState::isSettingsDeepLink(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty() || scheme.toLower() != QLatin1String("quillora"))
        return false;
    const QString host = url.host().toLower();
    const QString path = url.path().toLower();
    std::optional<QString> target;
    if (url.isValid()) {
        const QUrlQuery query(url);
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (name.toLower() == QLatin1String("target")) {
                target = value.toLower();
                break;
            }
        }
    }
    return host == QLatin1String("settings") || path == QLatin1String("/settings")
        || target == QStringLiteral("settings");
}

void AppState::handleDeepLink(const QUrl& url)
{
    if (isSettingsDeepLink(url))
        postToMainQueue(&AppState::showSettings);
}

// Keeping the overlays apart.

void AppState::launcherWillShow()
{
    m_keymapOverlayManager->hide();
    m_windowSwitcherOverlayManager->cancel();
    m_browserTabSwitcherOverlayManager->cancel();
}

void AppState::windowSwitcherDidShow()
{
    if (m_overlayManager->isVisible())
        m_overlayManager->hide();
    m_keymapOverlayManager->hide();
    m_browserTabSwitcherOverlayManager->cancel();
}

void AppState::keymapDidShow()
{
    m_windowSwitcherOverlayManager->cancel();
    m_browserTabSwitcherOverlayManager->cancel();
    // The Keymap's own shortcut monitor hides the launcher.
}

void AppState::browserTabSwitcherWillShow()
{
    if (m_overlayManager->isVisible())
        m_overlayManager->hide();
    m_keymapOverlayManager->hide();
    m_windowSwitcherOverlayManager->cancel();
}

} // namespace quillora
