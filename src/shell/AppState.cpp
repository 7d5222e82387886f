#include "shell/AppState.h"

#include "base/Scheduler.h"
#include "base/UserDefaults.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "common/AppLocalization.h"
#include "common/LoginItemController.h"
#include "common/Notifications.h"
#include "common/OnboardingProgress.h"
#include "common/PerformanceLogWriter.h"
#include "common/PerformanceProfile.h"
#include "common/SetupPermissionMonitor.h"
#include "common/UpdateController.h"
#include "input/GlobalInputRecoveryController.h"
#include "input/GlobalInputSafetyPolicy.h"
#include "input/SettingsStore.h"
#include "launcher/LaunchpadHotkeyMonitor.h"
#include "launcher/OverlayManager.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "shell/ApplicationIcon.h"
#include "shell/PlaceholderWindow.h"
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
      m_catalogQueue(QStringLiteral("Quillora.AppStore"), 2, environment.scheduler, environment.workQueueMode)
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

    m_appStore = std::make_unique<AppStore>(m_environment.defaults, platform, m_catalogQueue,
                                            QStringLiteral("appOrder"));
    m_creationLog << QStringLiteral("appStore");

    // The floating permission guide comes with the setup windows; `m_permissionGuide` holds its
    // place until then.
    SetupPermissionMonitorOptions permissionOptions;
    permissionOptions.probeQueueMode = m_environment.workQueueMode;
    m_setupPermissions = std::make_unique<SetupPermissionMonitor>(platform, m_environment.scheduler, m_permissionGuide,
                                                                  std::move(permissionOptions));
    m_creationLog << QStringLiteral("setupPermissions");

    m_updateController = std::make_unique<UpdateController>(*platform.updater, UpdateController::isDebugBuildOfProgram(),
                                                            m_environment.bundleInfo);
    m_creationLog << QStringLiteral("updateController");

    m_loginItemController = std::make_unique<LoginItemController>(*platform.loginItems);
    m_creationLog << QStringLiteral("loginItemController");

    // The overlays, in this order, each with the settings and the catalog:
    //   overlayManager (the launcher), keymapOverlayManager (also the update controller),
    //   windowSwitcherOverlayManager, browserTabSwitcherOverlayManager,
    //   then gestureManager (with the launcher's overlayManager).
    // The process-wide icon cache, like the catalog's queue, belongs to no one feature.
    m_iconCache = std::make_unique<AppIconCache>(*platform.workspace, m_environment.scheduler,
                                                 m_environment.workQueueMode);
    m_overlayManager = std::make_unique<OverlayManager>(*m_settings, *m_appStore,
                                                        OverlayManager::Services{platform, m_environment.scheduler,
                                                                                 m_environment.clock,
                                                                                 m_environment.notifications,
                                                                                 *m_iconCache});
    m_creationLog << QStringLiteral("overlayManager");

    bindSettings();
}

AppState::~AppState()
{
    // Nothing below may call back into a half-destroyed root.
    m_cancellables.clear();
    disconnect();
    m_launchpadHotkeyMonitor.reset();
    m_updateController.reset();
    m_settingsWindowController.reset();
    m_onboardingWindowController.reset();
}

// MARK: - Objects created on first use

PerformanceProfile& AppState::performanceProfile()
{
    if (!m_performanceProfile) {
        m_performanceLog = std::make_unique<PerformanceLogWriter>(PerformanceLogWriter::defaultLogFolder(),
                                                                  m_environment.scheduler, m_environment.workQueueMode);
        m_performanceProfile = std::make_unique<PerformanceProfile>(m_environment.scheduler, m_environment.clock,
                                                                    *m_performanceLog);
        m_creationLog << QStringLiteral("performanceProfile");
    }
    return *m_performanceProfile;
}

ApplicationActivation& AppState::applicationActivation()
{
    if (!m_applicationActivation) {
        m_applicationActivation = std::make_unique<ApplicationActivation>(
            *m_environment.platform.workspace, m_environment.scheduler, m_environment.clock);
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

LaunchpadHotkeyMonitor& AppState::launchpadHotkeyMonitor()
{
    if (!m_launchpadHotkeyMonitor) {
        m_launchpadHotkeyMonitor = std::make_unique<LaunchpadHotkeyMonitor>(
            *m_settings, m_overlayManager.get(), m_globalInputSafety, m_environment.platform, m_environment.scheduler);
        // hideKeymap: keymapOverlayManager.hide() (plugs in with the Keymap).
        m_creationLog << QStringLiteral("launchpadHotkeyMonitor");
    }
    return *m_launchpadHotkeyMonitor;
}

PlaceholderWindow& AppState::settingsWindowController()
{
    if (!m_settingsWindowController) {
        // The settings form arrives with the setup windows; a plain window of the form's size
        // holds its place.
        QPointer<AppState> self(this);
        m_settingsWindowController = std::make_unique<PlaceholderWindow>(
            AppLocalization::localizedString(QStringLiteral("Settings")),
            AppLocalization::localizedString(QStringLiteral("Quillora Settings")), QSize(480, 660), [self] {
                if (!self)
                    return;
                self->m_showingSettings = false;
                self->updateActivationPolicy();
            });
        m_creationLog << QStringLiteral("settingsWindowController");
    }
    return *m_settingsWindowController;
}

PlaceholderWindow& AppState::onboardingWindowController()
{
    if (!m_onboardingWindowController) {
        // The tour arrives with the setup windows; a plain window holds its place.
        QPointer<AppState> self(this);
        m_onboardingWindowController = std::make_unique<PlaceholderWindow>(
            AppLocalization::localizedString(QStringLiteral("Welcome to Quillora")),
            AppLocalization::localizedString(QStringLiteral("Welcome to Quillora")), QSize(720, 520), [self] {
                if (!self)
                    return;
                self->m_showingOnboarding = false;
                self->updateGlobalInputMonitoring();
                self->updateActivationPolicy();
            });
        m_creationLog << QStringLiteral("onboardingWindowController");
    }
    return *m_onboardingWindowController;
}

// MARK: - Subscriptions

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

    // 1. The permission snapshot with the configuring flag, at once, with the delivered values.
    connect(permissions, &SetupPermissionMonitor::snapshotChanged, this,
            [this](const SetupPermissionSnapshot& snapshot) {
                updateGlobalInputMonitoring(snapshot, m_setupPermissions->isConfiguringPermissions());
            });
    connect(permissions, &SetupPermissionMonitor::isConfiguringPermissionsChanged, this, [this](bool configuring) {
        updateGlobalInputMonitoring(m_setupPermissions->snapshot(), configuring);
    });
    updateGlobalInputMonitoring(permissions->snapshot(), permissions->isConfiguringPermissions());

    // 2. Another application came to the front: re-evaluate on the main queue.
    connect(platform.workspace, &platform::Workspace::didActivateApplication, this,
            [this] { postToMainQueue([](AppState& state) { state.updateGlobalInputMonitoring(); }); });

    // 3. The safety gate tripped.
    m_cancellables.push_back(notifications.observe(Notifications::globalInputSafetyDidTrip(), this,
                                                   [this](const Notification&) { updateGlobalInputMonitoring(); }));

    // 4. This program became active.
    connect(platform.application, &platform::Application::didBecomeActive, this, &AppState::didBecomeActive);

    // 5. A feature asks for a permission to be set up; only a permission kind counts.
    m_cancellables.push_back(
        notifications.observe(Notifications::openPermissionSetupRequested(), this, [this](const Notification& note) {
            if (const auto kind = Notifications::permissionKind(note.object))
                m_setupPermissions->request(*kind);
        }));

    // 6. Each new permission snapshot after the current one, on the main queue.
    m_lastOfferedSnapshot = permissions->snapshot();
    connect(permissions, &SetupPermissionMonitor::snapshotChanged, this,
            [this](const SetupPermissionSnapshot& snapshot) {
                if (snapshot == m_lastOfferedSnapshot)
                    return;
                m_lastOfferedSnapshot = snapshot;
                postToMainQueue([snapshot](AppState& state) {
                    state.presentSettingsForMissingPermissionsIfNeeded(snapshot);
                });
            });

    // 7. A feature asks for the settings window.
    m_cancellables.push_back(notifications.observe(Notifications::openSettingsRequested(), this,
                                                   [this](const Notification&) {
                                                       postToMainQueue(&AppState::showSettings);
                                                   }));

    // 8. The launcher is about to show.
    m_cancellables.push_back(notifications.observe(Notifications::overlayWillShow(), this,
                                                   [this](const Notification&) {
                                                       postToMainQueue(&AppState::launcherWillShow);
                                                   }));

    // 9. windowSwitcherOverlayManager.isVisible, true values only, on the main queue:
    //    windowSwitcherDidShow (plugs in with the window switcher).
    // 10. keymapOverlayManager.isVisible, true values only, on the main queue: keymapDidShow
    //    (plugs in with the Keymap).

    // 11. The menu-bar icon setting, its current value included, on the main queue.
    connect(m_settings.get(), &SettingsStore::showMenuBarIconChanged, this,
            [this] { postToMainQueue(&AppState::updateActivationPolicy); });
    postToMainQueue(&AppState::updateActivationPolicy);

    // 12. Start at login, at once and without repeats; the stored value is applied now.
    m_lastRunAtLogin = m_settings->runAtLogin();
    m_loginItemController->setEnabled(m_lastRunAtLogin);
    connect(m_settings.get(), &SettingsStore::runAtLoginChanged, this, [this](bool enabled) {
        if (enabled == m_lastRunAtLogin)
            return;
        m_lastRunAtLogin = enabled;
        m_loginItemController->setEnabled(enabled);
    });

    // 13. keymapEnabled, without repeats, its current value included, on the main queue: warm
    //    the Keymap when true (plugs in with the Keymap).
}

// MARK: - Start-up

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

    // 9. The Keymap is warmed on the next turn (plugs in with the Keymap).

    if (showTour || offerSettings) {
        // The tour takes precedence: with both, only the tour opens.
        postToMainQueue([showTour](AppState& state) { showTour ? state.showOnboarding() : state.showSettings(); });
    }

    // 11. The Keymap is warmed again 0.6 s from now, and
    // 12. once more when the catalog first publishes a non-empty list (plug in with the Keymap).
}

// MARK: - Global input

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
    // In this order, as each feature plugs in:
    // 1. keyboardControlsMonitor.start(permissions: setupPermissions)
    // 2. multitouchListener.start(); when the trackpad framework is missing, gestureManager.start()
    // 3. while the gate is still enabled: multitouchListener.windowSwitcherInputSuppressor.start()
    launchpadHotkeyMonitor().start();
    // 5. keymapHotkeyMonitor.start()
    // 6. windowSwitcherHotkeyMonitor.start()
    // 7. browserTabSwitcherHotkeyMonitor.start()
    // 8. windowSwitcherOverlayManager.store.startMonitoring()
}

void AppState::stopGlobalInput()
{
    qCInfo(lcShell, "Global input stops");
    // In this order, as each feature plugs in:
    // 1. multitouchListener.suspendInputMonitoring()
    // 2. gestureManager.stop()
    // 3. keyboardControlsMonitor: consumed keys emptied, then update(enabled: false)
    // 4. launchpadHotkeyMonitor.stop(), keymapHotkeyMonitor.stop(), windowSwitcherHotkeyMonitor.stop(),
    //    browserTabSwitcherHotkeyMonitor.stop()
    if (m_launchpadHotkeyMonitor)
        m_launchpadHotkeyMonitor->stop();
    // 5. windowSwitcherOverlayManager: quickSwitchPending false, primedDirection none, gesture progress none
    // 6. windowSwitcherOverlayManager.store.stopMonitoring()
    // 7. windowSwitcherOverlayManager.cancel(), then browserTabSwitcherOverlayManager.cancel()
    // 8. keymapOverlayManager.hide()
    // 9. Whether or not the launcher shows:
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

// MARK: - Own windows and the activation policy

void AppState::showSettings()
{
    // windowSwitcherOverlayManager.cancel(), then browserTabSwitcherOverlayManager.cancel()
    // (plug in with the switchers).
    m_showingSettings = true;
    updateActivationPolicy();
    ApplicationIcon::apply(*m_environment.platform.application);
    settingsWindowController().present();
    m_environment.platform.application->activate(true);
}

void AppState::showOnboarding()
{
    // windowSwitcherOverlayManager.cancel(), then browserTabSwitcherOverlayManager.cancel()
    // (plug in with the switchers).
    m_showingOnboarding = true;
    updateGlobalInputMonitoring();
    updateActivationPolicy();
    onboardingWindowController().present();
    m_environment.platform.application->activate(true);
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

// MARK: - Deep links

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

// MARK: - Overlay exclusion

void AppState::launcherWillShow()
{
    // keymapOverlayManager.hide(); windowSwitcherOverlayManager.cancel();
    // browserTabSwitcherOverlayManager.cancel() (plug in with those overlays).
}

void AppState::windowSwitcherDidShow()
{
    if (m_overlayManager->isVisible())
        m_overlayManager->hide();
    // keymapOverlayManager.hide(); browserTabSwitcherOverlayManager.cancel() (plug in with those
    // overlays).
}

void AppState::keymapDidShow()
{
    // windowSwitcherOverlayManager.cancel(); browserTabSwitcherOverlayManager.cancel().
    // The Keymap's own shortcut monitor hides the launcher.
}

void AppState::browserTabSwitcherWillShow()
{
    if (m_overlayManager->isVisible())
        m_overlayManager->hide();
    // keymapOverlayManager.hide(); windowSwitcherOverlayManager.cancel() (plug in with those
    // overlays).
}

} // namespace quillora
