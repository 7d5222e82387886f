#include "keymap/KeymapModel.h"

#include "base/NotificationCenter.h"
#include "catalog/AppStore.h"
#include "catalog/ApplicationActivation.h"
#include "common/AppLocalization.h"
#include "common/KeyboardPhysicalLayout.h"
#include "common/Notifications.h"
#include "common/PerformanceProfile.h"
#include "input/KeyEventCodes.h"
#include "keymap/KeymapShortcutKeys.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "platform/EventTaps.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "windows/KeymapWindowProvider.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace quillora {

namespace {

QString noActiveAppName()
{
    return AppLocalization::localizedString(QStringLiteral("No Active App"));
}

// `==` of application records looks at the id alone; a renamed or moved bundle is a change the
// views must hear of.
bool identical(const std::optional<ApplicationItem>& a, const std::optional<ApplicationItem>& b)
{
    return a.has_value() == b.has_value() && (!a || a->isIdenticalTo(*b));
}

bool identical(const QHash<quint16, ApplicationItem>& a, const QHash<quint16, ApplicationItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || !other->isIdenticalTo(it.value()))
            return false;
    }
    return true;
}

} // namespace

KeymapModel::KeymapModel(AppStore& appStore, UserDefaults& defaults, std::function<bool()> centerPointerOnSwitch,
                         OpenApplication openApplication, const Services& services, QObject* parent)
    : QObject(parent),
      m_platform(services.platform),
      m_workspace(*services.platform.workspace),
      m_windowProvider(services.windowProvider),
      m_performanceProfile(services.performanceProfile),
      m_notifications(services.notifications),
      m_applicationActivation(services.applicationActivation),
      m_scheduler(services.scheduler),
      m_applications(*services.platform.workspace),
      m_layout(buildLayout(KeyboardLegendStyle::modern)),
      m_activeApplicationName(noActiveAppName()),
      m_hasAccessibilityAccess(services.platform.permissions->isAccessibilityTrusted()),
      m_isCapsLockOn(readCapsLock()),
      m_windowPreviews(
          windowPreviewRefreshInterval,
          [provider = &services.windowProvider](quint32 windowID, const QSizeF& maximumSize) {
              return provider->previewImage(windowID, maximumSize);
          },
          services.scheduler, services.clock, services.previewQueueMode),
      m_appStore(appStore),
      m_openApplication(
          openApplication ? std::move(openApplication)
                          : OpenApplication([workspace = services.platform.workspace, scheduler = &services.scheduler](
                                                const ApplicationItem& app, OpenApplicationCompletion completion) {
                                openApplicationThroughWorkspace(*workspace, *scheduler, app, std::move(completion));
                            })),
      m_windowBindings(defaults),
      m_hiddenWindowStore(defaults),
      m_runningAppBindings(defaults),
      m_favoriteBindings(defaults),
      m_centerPointerOnSwitch(std::move(centerPointerOnSwitch)),
      // A new key's prefetch need not wait for an older one's capture, hence two at a time.
      m_directPreviewPrefetchQueue(QString::fromLatin1(directPreviewPrefetchQueueLabel), 2, services.scheduler,
                                   services.previewQueueMode),
      m_previewRefreshQueue(QString::fromLatin1(previewRefreshQueueLabel), 1, services.scheduler,
                            services.previewQueueMode)
{
    m_favoriteAppIDsByKeyCode = m_favoriteBindings.load();

    const std::optional<platform::RunningApplication> front = m_workspace.frontmostApplication();
    if (front && !isQuillora(front) && !front->isTerminated)
        m_lastExternalApplication = front;

    // The connection's context ends it with the model, so the observer never outlives it.
    m_workspaceObserver =
        connect(&m_workspace, &platform::Workspace::didActivateApplication, this,
                [this](const platform::RunningApplication& application) { noteActivation(application); });
}

KeymapModel::~KeymapModel()
{
    disconnect(m_workspaceObserver);
    m_hold.previewRefreshTimer.cancel();
    m_hold.holdPreviewWorkItem.cancel();
}

KeyboardLayout KeymapModel::buildLayout(KeyboardLegendStyle legendStyle) const
{
    platform::InputSources& inputSources = *m_platform.inputSources;
    return KeyboardLayout(currentKeyboardPhysicalLayout(inputSources), legendStyle, inputSources);
}

bool KeymapModel::readCapsLock() const
{
    return (m_platform.eventTaps->currentModifierFlags() & ModifierFlag::capsLock) != 0;
}

bool KeymapModel::isQuillora(const std::optional<platform::RunningApplication>& application) const
{
    if (!application)
        return false;
    const platform::RunningApplication self = m_workspace.currentApplication();
    return application->processID == self.processID || application->bundleIdentifier == self.bundleIdentifier;
}

bool KeymapModel::hasTerminated(const platform::RunningApplication& application) const
{
    if (application.isTerminated)
        return true;
    // The record is a copy taken when it was seen; the workspace knows whether it still runs.
    // A process id taken over by another program counts as the old one gone.
    const std::optional<platform::RunningApplication> now = m_workspace.runningApplication(application.processID);
    return !now || now->isTerminated || now->bundleIdentifier != application.bundleIdentifier
        || now->bundlePath != application.bundlePath;
}

void KeymapModel::noteActivation(const platform::RunningApplication& application)
{
    if (!isQuillora(application) && !application.isTerminated)
        m_lastExternalApplication = application;
}

// Presentation --------------------------------------------------------------------------------

void KeymapModel::prepareForPresentation(KeyboardLegendStyle legendStyle,
                                         const std::optional<platform::RunningApplication>& targetApplication)
{
    setAllowsModeAnimation(false);
    setLayout(buildLayout(legendStyle));
    setFavoriteAppIDsByKeyCode(m_favoriteBindings.load());
    setHasAccessibilityAccess(m_platform.permissions->isAccessibilityTrusted());
    m_keyPressStates.reset();
    setCapsLockOn(readCapsLock());
    cancelHoldTracking();
    setAppPickerPresented(false);
    setShowsFullFavoriteKeyboard(false);
    m_isPresented = false;
    m_windowPreviews.cancel();

    setWindowsByKeyCode({});
    setWindowPagesValue({});
    setWindowPageIndex(0);
    m_discoveredWindows.clear();
    setHasHiddenWindowsForActiveApplication(false);
    setAppsByKeyCode({});

    refreshRunningAppIDs();

    std::optional<platform::RunningApplication> target;
    if (targetApplication && !hasTerminated(*targetApplication) && !isQuillora(targetApplication)) {
        target = targetApplication;
    } else {
        if (const auto front = m_workspace.frontmostApplication(); front && !isQuillora(front))
            target = front;
        else
            target = m_lastExternalApplication;
        // An application that quit since counts as none; an older one is not looked for.
        if (target && hasTerminated(*target))
            target.reset();
    }

    if (!target) {
        m_activeRunningApplication.reset();
        setActiveApplication(std::nullopt);
        setActiveApplicationName(noActiveAppName());
        setWindowsModeAvailable(false);
        setMode(KeymapMode::apps);
        refreshRunningAppsBindings();
        return;
    }

    m_activeRunningApplication = target;
    m_lastExternalApplication = target;
    const std::optional<ApplicationItem> item = ApplicationItem::resolve(*target, m_appStore.apps());
    setActiveApplication(item);
    if (item)
        setActiveApplicationName(item->name);
    else if (!target->localizedName.isEmpty())
        setActiveApplicationName(target->localizedName);
    else
        setActiveApplicationName(AppLocalization::localizedString(QStringLiteral("Active App")));

    if (m_hasAccessibilityAccess && item) {
        m_discoveredWindows = m_windowProvider.windows(*target, *item);
        assignVisibleWindows(*item, m_windowProvider.frontmostWindowID(*item));
        refreshRunningAppsBindings();
        setWindowsModeAvailable(windowCount() >= 2);
        setMode(m_isWindowsModeAvailable ? KeymapMode::windows : KeymapMode::apps);
    } else {
        setWindowsModeAvailable(false);
        setMode(KeymapMode::apps);
        refreshRunningAppsBindings();
    }
}

void KeymapModel::cancelHoldTracking()
{
    // A prefetch still running finds another generation and drops its result.
    ++m_hold.directPreviewPrefetchGeneration;
    m_hold.directPreviewPrefetchIsRunning = false;
    m_hold.prefetchedDirectPreview.reset();
    m_hold.awaitingDirectPreviewKeyCode.reset();
    endHold();
}

void KeymapModel::endHold()
{
    m_hold.holdPreviewWorkItem.cancel();
    m_hold.holdPreviewWorkItem = {};
    m_hold.pendingHoldKeyCode.reset();
    m_hold.revealedHoldKeyCode.reset();
    m_hold.releaseIsUncertain = false;
    m_hold.revealIsDue = false;
    m_hold.revealApps.clear();
    m_hold.previewRefreshTimer.cancel();
    m_hold.previewRefreshTimer = {};
    // Last: observers of the display see the hold already ended.
    m_previewState.setPreview(std::nullopt);
}

// Running applications ------------------------------------------------------------------------

void KeymapModel::refreshRunningAppIDs()
{
    const platform::RunningApplication self = m_workspace.currentApplication();
    const QList<ApplicationItem>& installed = m_appStore.apps();
    QSet<QString> ids;
    // Terminated applications the workspace still lists count: the list is about to drop them.
    for (const platform::RunningApplication& running : m_workspace.runningApplications()) {
        if (running.activationPolicy != platform::ActivationPolicy::Regular || running.processID == self.processID
            || running.bundleIdentifier == self.bundleIdentifier)
            continue;
        if (!running.bundleIdentifier.isEmpty())
            ids.insert(running.bundleIdentifier);
        if (const auto item = ApplicationItem::resolve(running, installed))
            ids.insert(item->id);
    }
    setRunningAppIDs(ids);
}

void KeymapModel::refreshRunningAppsBindings()
{
    refreshRunningAppIDs();

    const QList<ApplicationItem>& installed = m_appStore.apps();
    QList<ApplicationItem> apps;
    for (const platform::RunningApplication& running : m_workspace.runningApplications()) {
        if (running.activationPolicy != platform::ActivationPolicy::Regular || running.isTerminated
            || isQuillora(running))
            continue;
        if (auto item = ApplicationItem::resolve(running, installed))
            apps << std::move(*item);
    }
    apps = KeymapShortcutKeys::withoutRepeats(apps, [](const ApplicationItem& app) { return app.id; });

    // The active application gets the first choice of keys.
    if (m_activeApplication) {
        const auto active = std::find_if(
            apps.begin(), apps.end(), [this](const ApplicationItem& app) { return app.id == m_activeApplication->id; });
        if (active != apps.end())
            std::rotate(apps.begin(), active, active + 1);
    }

    setAppsByKeyCode(m_runningAppBindings.assign(apps, availableShortcutKeyCodes(), favoritePinnedBindings(apps),
                                                 KeymapWindowPreviewLayout::keyFrames(m_layout)));
}

QList<quint16> KeymapModel::availableShortcutKeyCodes() const
{
    return KeymapShortcutKeys::availableShortcutKeyCodes(m_layout);
}

QHash<QString, quint16> KeymapModel::favoritePinnedBindings(const QList<ApplicationItem>& apps) const
{
    return KeymapShortcutKeys::favoritePinnedBindings(apps, m_favoriteAppIDsByKeyCode);
}

// Windows and pages ---------------------------------------------------------------------------

void KeymapModel::assignVisibleWindows(const ApplicationItem& application, std::optional<quint32> activeWindowID)
{
    const QSet<QString> hidden = m_hiddenWindowStore.hiddenWindowIDs(application.id);
    // Hiding and restoring work on the last listing; the windows are not listed again.
    QList<KeymapWindow> visible;
    for (const KeymapWindow& window : m_discoveredWindows)
        if (!hidden.contains(window.id))
            visible << window;
    setHasHiddenWindowsForActiveApplication(!hidden.isEmpty());

    setWindowPages(m_windowBindings.assignPages(visible, application.id, availableShortcutKeyCodes(),
                                                KeymapWindowPreviewLayout::keyFrames(m_layout), activeWindowID));
    setWindowsModeAvailable(visible.size() >= 2);
}

void KeymapModel::setWindowPages(const QList<Page>& pages)
{
    cancelHoldTracking();
    setWindowPagesValue(pages);
    const int index = std::min(m_windowPageIndex, std::max(int(pages.size()) - 1, 0));
    setWindowPageIndex(index);
    setWindowsByKeyCode(pages.isEmpty() ? Page() : pages[index]);
    refreshWindowPreviewsIfPresented();
}

int KeymapModel::windowCount() const
{
    int count = 0;
    for (const Page& page : m_windowPages)
        count += int(page.size());
    return count;
}

bool KeymapModel::moveWindowPage(int step)
{
    if (m_mode != KeymapMode::windows || m_windowPages.size() < 2)
        return false;
    const int last = int(m_windowPages.size()) - 1;
    // Widened first, so that no step can overflow on its way to the clamp.
    const int target = int(std::clamp<qint64>(qint64(m_windowPageIndex) + step, 0, last));
    if (target != m_windowPageIndex) {
        cancelHoldTracking();
        setWindowPageIndex(target);
        setWindowsByKeyCode(m_windowPages[target]);
        refreshWindowPreviewsIfPresented();
    }
    // Consumed at either end too, so the arrow does nothing else while windows show.
    return true;
}

void KeymapModel::refreshWindowPreviewsIfPresented()
{
    if (m_isPresented && m_mode == KeymapMode::windows && m_windowPreviewsEnabled)
        m_windowPreviews.start(m_windowsByKeyCode, m_layout, 0);
    else
        m_windowPreviews.cancel();
}

// Modes ---------------------------------------------------------------------------------------

KeymapMode KeymapModel::nextMode() const
{
    switch (m_mode) {
    case KeymapMode::windows:
        return KeymapMode::apps;
    case KeymapMode::apps:
        return KeymapMode::favorites;
    case KeymapMode::favorites:
    case KeymapMode::zen:
        break;
    }
    return m_isWindowsModeAvailable ? KeymapMode::windows : KeymapMode::apps;
}

QList<KeymapMode> KeymapModel::menuModes() const
{
    QList<KeymapMode> modes;
    if (m_isWindowsModeAvailable)
        modes << KeymapMode::windows;
    modes << KeymapMode::apps << KeymapMode::favorites << KeymapMode::zen;
    return modes;
}

void KeymapModel::toggleMode()
{
    cancelHoldTracking();
    setMode(nextMode());
    m_performanceProfile.recordModeChange();
    if (m_mode == KeymapMode::apps)
        refreshRunningAppsBindings();
    refreshWindowPreviewsIfPresented();
}

void KeymapModel::selectMode(KeymapMode mode)
{
    if (!menuModes().contains(mode) || mode == m_mode)
        return;
    cancelHoldTracking();
    setMode(mode);
    m_performanceProfile.recordModeChange();
    if (mode == KeymapMode::apps)
        refreshRunningAppsBindings();
    refreshWindowPreviewsIfPresented();
}

// Hiding windows ------------------------------------------------------------------------------

void KeymapModel::hideFromKeymap(const KeymapWindow& window)
{
    if (!m_activeApplication || window.app.id != m_activeApplication->id)
        return;
    m_hiddenWindowStore.hide(window.id, window.app.id);
    assignVisibleWindows(window.app, m_windowProvider.frontmostWindowID(window.app));
    if (m_windowsByKeyCode.isEmpty() && m_mode == KeymapMode::windows)
        setMode(KeymapMode::apps);
}

void KeymapModel::restoreHiddenWindowsForActiveApplication()
{
    if (!m_activeApplication)
        return;
    HiddenKeymapWindowStore::HiddenWindows hidden = m_hiddenWindowStore.load();
    hidden.remove(m_activeApplication->id);
    m_hiddenWindowStore.save(hidden);

    const std::optional<quint32> activeWindowID = m_activeRunningApplication
        ? m_windowProvider.frontmostWindowID(*m_activeApplication, m_activeRunningApplication)
        : std::nullopt;
    assignVisibleWindows(*m_activeApplication, activeWindowID);
}

void KeymapModel::requestAccessibilityAccess()
{
    setHasAccessibilityAccess(m_platform.permissions->isAccessibilityTrusted());
    m_notifications.post(Notifications::openPermissionSetupRequested(),
                         Notifications::permissionKindObject(SetupPermissionKind::accessibility));
}

// Jumps and per-key actions -------------------------------------------------------------------

bool KeymapModel::performShortcut(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss)
{
    switch (m_mode) {
    case KeymapMode::windows: {
        const auto window = m_windowsByKeyCode.constFind(keyCode);
        if (window == m_windowsByKeyCode.cend())
            return false;
        activate(*window, dismiss);
        return true;
    }
    case KeymapMode::apps: {
        const auto app = m_appsByKeyCode.constFind(keyCode);
        if (app == m_appsByKeyCode.cend())
            return false;
        open(*app, dismiss, false);
        return true;
    }
    case KeymapMode::favorites: {
        const std::optional<ApplicationItem> app = favoriteApp(keyCode, apps);
        if (!app)
            return false;
        open(*app, dismiss, false);
        return true;
    }
    case KeymapMode::zen:
        break;
    }
    return false;
}

void KeymapModel::activate(const KeymapWindow& windowToRaise, const Dismiss& dismiss)
{
    // Copied before the dismissal, which may change the model the reference points into.
    const KeymapWindow window = windowToRaise;
    const std::optional<platform::RunningApplication> application = m_activeRunningApplication;
    const bool centerPointer = m_centerPointerOnSwitch && m_centerPointerOnSwitch();
    if (dismiss)
        dismiss();
    // The window service lives as long as the process; the model need not.
    m_scheduler.postAfter(jumpDelay, [provider = &m_windowProvider, window, application, centerPointer] {
        // The road activates the application first and stops when it has quit.
        if (application)
            provider->activate(window, *application, centerPointer);
    });
}

KeymapModel::OpenApplicationCompletion KeymapModel::centringCompletion(bool centerPointer) const
{
    return [provider = &m_windowProvider, centerPointer](std::optional<platform::RunningApplication> application) {
        if (application && centerPointer)
            provider->centerPointerOnFrontmostWindow(*application, KeymapWindowProvider::PointerCentringAttempts);
    };
}

void KeymapModel::open(const ApplicationItem& appToOpen, const Dismiss& dismiss, bool launchImmediately)
{
    const ApplicationItem app = appToOpen;
    const bool centerPointer = m_centerPointerOnSwitch && m_centerPointerOnSwitch();
    if (dismiss)
        dismiss();
    OpenApplicationCompletion completion = centringCompletion(centerPointer);

    if (!launchImmediately) {
        // The workspace open brings a running instance forward and launches one that is not.
        m_scheduler.postAfter(jumpDelay, [openApplication = m_openApplication, app, completion] {
            if (openApplication)
                openApplication(app, completion);
        });
        return;
    }

    if (const auto running = runningApplication(app); running && m_applicationActivation.activate(*running)) {
        completion(running);
        return;
    }
    if (m_openApplication)
        m_openApplication(app, std::move(completion));
}

void KeymapModel::quitActiveApplication(const Dismiss& dismiss)
{
    quitLater(m_activeRunningApplication, dismiss);
}

void KeymapModel::quit(const ApplicationItem& app, const Dismiss& dismiss)
{
    quitLater(runningApplication(app), dismiss);
}

void KeymapModel::quitLater(const std::optional<platform::RunningApplication>& application, const Dismiss& dismiss)
{
    if (dismiss)
        dismiss();
    if (application)
        m_scheduler.postAfter(jumpDelay, [workspace = &m_workspace, pid = application->processID] {
            workspace->terminateApplication(pid);
        });
}

std::optional<platform::RunningApplication> KeymapModel::runningApplication(const ApplicationItem& app) const
{
    return m_applications.runningApplication(app, RunningApplicationState::Policy::Any);
}

void KeymapModel::openApplicationThroughWorkspace(platform::Workspace& workspace, Scheduler& scheduler,
                                                  const ApplicationItem& app, OpenApplicationCompletion completion)
{
    // The workspace may answer on any thread; nothing is touched before the hop to the main one.
    auto onMain = [scheduler = &scheduler, completion = std::move(completion)](
                      std::optional<platform::RunningApplication> application, std::optional<platform::FileError>) {
        scheduler->post([completion, application] {
            if (completion)
                completion(application);
        });
    };
    const QString path = app.url.isLocalFile() ? app.bundlePath() : QString();
    if (path.isEmpty()) {
        onMain(std::nullopt, platform::FileError{});
        return;
    }
    platform::OpenConfiguration configuration;
    configuration.activates = true;
    workspace.openApplication(path, configuration, std::move(onMain));
}

// Hold and tap --------------------------------------------------------------------------------

bool KeymapModel::hasAssignment(quint16 keyCode, const QList<ApplicationItem>& apps) const
{
    switch (m_mode) {
    case KeymapMode::windows:
        return m_windowsByKeyCode.contains(keyCode);
    case KeymapMode::apps:
        return m_appsByKeyCode.contains(keyCode);
    case KeymapMode::favorites:
        return favoriteApp(keyCode, apps).has_value();
    case KeymapMode::zen:
        break;
    }
    return false;
}

std::optional<quint32> KeymapModel::directPreviewWindowID(quint16 keyCode, const QList<ApplicationItem>& apps) const
{
    switch (m_mode) {
    case KeymapMode::windows: {
        const auto window = m_windowsByKeyCode.constFind(keyCode);
        return window == m_windowsByKeyCode.cend() ? std::nullopt : window->windowID;
    }
    case KeymapMode::apps: {
        const auto app = m_appsByKeyCode.constFind(keyCode);
        return app == m_appsByKeyCode.cend() ? std::nullopt : m_windowProvider.frontmostWindowID(*app);
    }
    case KeymapMode::favorites: {
        const std::optional<ApplicationItem> app = favoriteApp(keyCode, apps);
        return app && isFavoriteRunning(*app) ? m_windowProvider.frontmostWindowID(*app) : std::nullopt;
    }
    case KeymapMode::zen:
        break;
    }
    return std::nullopt;
}

bool KeymapModel::requestScreenCaptureAccessIfNeeded()
{
    if (m_platform.permissions->canCaptureScreen() || m_windowProvider.didRequestScreenCaptureAccess())
        return true;
    m_windowProvider.setDidRequestScreenCaptureAccess();
    // The callback hides the panel, which drops the hold: what is used after it is taken now
    // or read again, and the generation tells whether the hold survived.
    platform::WindowServer& windowServer = *m_platform.windowServer;
    const QPointer<KeymapModel> self(this);
    const int generation = m_hold.directPreviewPrefetchGeneration;
    if (const std::function<void()> prompt = onScreenCaptureSystemPrompt)
        prompt();
    windowServer.requestScreenCaptureAccess();
    return self && m_hold.directPreviewPrefetchGeneration == generation;
}

bool KeymapModel::beginHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    cancelHoldTracking();
    if (!hasAssignment(keyCode, apps))
        return false;
    m_hold.pendingHoldKeyCode = keyCode;
    prefetchDirectPreview(keyCode, apps);
    // The access prompt hid the panel and dropped the hold: there is nothing left to reveal.
    if (m_hold.pendingHoldKeyCode != keyCode)
        return true;
    m_hold.holdPreviewWorkItem =
        m_scheduler.postAfter(holdThreshold, [self = QPointer<KeymapModel>(this), keyCode, apps] {
            if (!self || self->m_hold.pendingHoldKeyCode != keyCode)
                return;
            if (self->m_hold.releaseIsUncertain) {
                self->m_hold.revealIsDue = true;
                self->m_hold.revealApps = apps;
                return;
            }
            if (self->beginHeldPreview(keyCode, apps))
                self->m_hold.revealedHoldKeyCode = keyCode;
        });
    return true;
}

void KeymapModel::holdKeyMayBeUp(quint16 keyCode)
{
    if (m_hold.pendingHoldKeyCode == keyCode && !m_hold.revealedHoldKeyCode)
        m_hold.releaseIsUncertain = true;
}

void KeymapModel::holdKeyIsStillDown(quint16 keyCode)
{
    if (m_hold.pendingHoldKeyCode != keyCode || !m_hold.releaseIsUncertain)
        return;
    m_hold.releaseIsUncertain = false;
    if (!std::exchange(m_hold.revealIsDue, false))
        return;
    const QList<ApplicationItem> apps = std::exchange(m_hold.revealApps, {});
    if (beginHeldPreview(keyCode, apps))
        m_hold.revealedHoldKeyCode = keyCode;
}

void KeymapModel::prefetchDirectPreview(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    const std::optional<quint32> windowID = directPreviewWindowID(keyCode, apps);
    if (!windowID)
        return;
    // A hold dropped by the access prompt wants no image.
    if (!requestScreenCaptureAccessIfNeeded())
        return;
    const int generation = ++m_hold.directPreviewPrefetchGeneration;
    m_hold.directPreviewPrefetchIsRunning = true;
    const quint32 id = *windowID;
    m_directPreviewPrefetchQueue.run<std::optional<QImage>>(
        [provider = &m_windowProvider, id] { return provider->previewImage(id, heldPreviewMaximumSize); }, this,
        [this, generation, keyCode, id, apps](std::optional<QImage> image) {
            applyDirectPreviewPrefetch(generation, DirectPreviewSnapshot{keyCode, id, std::move(image)}, apps);
        });
}

void KeymapModel::applyDirectPreviewPrefetch(int generation, const DirectPreviewSnapshot& snapshot,
                                             const QList<ApplicationItem>& apps)
{
    // A newer prefetch, a cancelled hold or a released key: the result is stale.
    if (m_hold.directPreviewPrefetchGeneration != generation || m_hold.pendingHoldKeyCode != snapshot.keyCode)
        return;
    m_hold.directPreviewPrefetchIsRunning = false;
    m_hold.prefetchedDirectPreview = snapshot;
    if (m_hold.awaitingDirectPreviewKeyCode == snapshot.keyCode) {
        m_hold.awaitingDirectPreviewKeyCode.reset();
        beginHeldPreview(snapshot.keyCode, apps);
    }
}

bool KeymapModel::beginHeldPreview(quint16 keyCode, const QList<ApplicationItem>& apps)
{
    KeymapHeldPreview preview;
    preview.keyCode = keyCode;
    // Each binding is copied before the access prompt, whose hide may change what it lives in.
    switch (m_mode) {
    case KeymapMode::windows: {
        const auto found = m_windowsByKeyCode.constFind(keyCode);
        if (found == m_windowsByKeyCode.cend())
            return false;
        const KeymapWindow window = *found;
        if (!requestScreenCaptureAccessIfNeeded())
            return false;
        preview.title = window.title;
        preview.subtitle = window.app.name;
        preview.app = window.app;
        preview.windowID = window.windowID;
        break;
    }
    case KeymapMode::apps: {
        const auto found = m_appsByKeyCode.constFind(keyCode);
        if (found == m_appsByKeyCode.cend())
            return false;
        const ApplicationItem app = *found;
        preview.windowID = m_windowProvider.frontmostWindowID(app);
        if (!requestScreenCaptureAccessIfNeeded())
            return false;
        preview.title = app.name;
        preview.subtitle = AppLocalization::localizedString(QStringLiteral("Running"));
        preview.app = app;
        break;
    }
    case KeymapMode::favorites: {
        const std::optional<ApplicationItem> app = favoriteApp(keyCode, apps);
        if (!app)
            return false;
        if (isFavoriteRunning(*app)) {
            preview.windowID = m_windowProvider.frontmostWindowID(*app);
            if (preview.windowID && !requestScreenCaptureAccessIfNeeded())
                return false;
            preview.subtitle = AppLocalization::localizedString(QStringLiteral("Running"));
        }
        preview.title = app->name;
        preview.app = *app;
        break;
    }
    case KeymapMode::zen:
        return false;
    }

    if (preview.windowID) {
        const std::optional<DirectPreviewSnapshot>& prefetched = m_hold.prefetchedDirectPreview;
        if (!prefetched || prefetched->keyCode != keyCode || prefetched->windowID != *preview.windowID) {
            // Shown when the prefetch's result arrives.
            m_hold.awaitingDirectPreviewKeyCode = keyCode;
            if (!m_hold.directPreviewPrefetchIsRunning)
                prefetchDirectPreview(keyCode, apps);
            return m_hold.awaitingDirectPreviewKeyCode == keyCode;
        }
        preview.image = prefetched->image;
    }

    const std::optional<quint32> windowID = preview.windowID;
    m_previewState.setPreview(std::move(preview));
    startPreviewRefresh(windowID, keyCode);
    return true;
}

void KeymapModel::startPreviewRefresh(std::optional<quint32> windowID, quint16 keyCode)
{
    m_hold.previewRefreshTimer.cancel();
    m_hold.previewRefreshTimer = {};
    if (!windowID)
        return;
    const quint32 id = *windowID;
    m_hold.previewRefreshTimer =
        m_scheduler.postAfter(previewRefreshDelay, [self = QPointer<KeymapModel>(this), id, keyCode] {
            if (!self)
                return;
            self->refreshPreviewImage(id, keyCode);
            // This first fire has run; its handle gives way to the repeating one.
            self->m_hold.previewRefreshTimer = self->m_scheduler.repeating(previewRefreshInterval, [self, id, keyCode] {
                if (self)
                    self->refreshPreviewImage(id, keyCode);
            });
        });
}

void KeymapModel::refreshPreviewImage(quint32 windowID, quint16 keyCode)
{
    // As a timer delivers its fires one at a time, a fire while the last capture runs is skipped.
    if (m_previewRefreshCaptureIsRunning)
        return;
    m_previewRefreshCaptureIsRunning = true;
    m_previewRefreshQueue.run<std::optional<QImage>>(
        [provider = &m_windowProvider, windowID] { return provider->previewImage(windowID, heldPreviewMaximumSize); },
        this,
        [this, windowID, keyCode](std::optional<QImage> image) {
            m_previewRefreshCaptureIsRunning = false;
            // A failed capture keeps the image shown; a preview changed or gone meanwhile is left.
            const std::optional<KeymapHeldPreview>& shown = m_previewState.preview();
            if (!image || !shown || shown->keyCode != keyCode || shown->windowID != windowID)
                return;
            KeymapHeldPreview refreshed = *shown;
            refreshed.image = std::move(image);
            m_previewState.setPreview(std::move(refreshed));
            m_performanceProfile.recordPreviewPublish();
        });
}

bool KeymapModel::resolveHoldOrTap(quint16 keyCode, const QList<ApplicationItem>& apps, const Dismiss& dismiss)
{
    if (m_hold.revealedHoldKeyCode == keyCode) {
        endHold();
        return true;
    }
    if (m_hold.pendingHoldKeyCode == keyCode) {
        endHold();
        return performShortcut(keyCode, apps, dismiss);
    }
    if (const std::optional<KeymapHeldPreview>& shown = m_previewState.preview(); shown && shown->keyCode == keyCode)
        m_previewState.setPreview(std::nullopt);
    return false;
}

// Favourites ----------------------------------------------------------------------------------

std::optional<ApplicationItem> KeymapModel::favoriteApp(quint16 keyCode, const QList<ApplicationItem>& apps) const
{
    const auto id = m_favoriteAppIDsByKeyCode.constFind(keyCode);
    if (id == m_favoriteAppIDsByKeyCode.cend())
        return std::nullopt;
    // An application removed from the disk leaves its binding behind; it counts as none.
    const auto found =
        std::find_if(apps.cbegin(), apps.cend(), [&id](const ApplicationItem& app) { return app.id == *id; });
    if (found == apps.cend())
        return std::nullopt;
    return *found;
}

bool KeymapModel::isFavoriteRunning(const ApplicationItem& app) const
{
    return m_runningAppIDs.contains(app.id)
        || (app.bundleIdentifier && m_runningAppIDs.contains(*app.bundleIdentifier));
}

void KeymapModel::assignFavorite(const ApplicationItem& app, quint16 keyCode)
{
    QMap<quint16, QString> favorites = m_favoriteAppIDsByKeyCode;
    favorites.insert(keyCode, app.id);
    saveFavorites(favorites);
}

void KeymapModel::removeFavorite(quint16 keyCode)
{
    QMap<quint16, QString> favorites = m_favoriteAppIDsByKeyCode;
    favorites.remove(keyCode);
    saveFavorites(favorites);
}

void KeymapModel::saveFavorites(const QMap<quint16, QString>& favorites)
{
    setFavoriteAppIDsByKeyCode(favorites);
    m_favoriteBindings.save(favorites);
    // The running applications' keys are chosen with the favourites' keys pinned.
    if (m_mode == KeymapMode::apps)
        refreshRunningAppsBindings();
}

// Published fields ----------------------------------------------------------------------------

namespace {

template <typename T>
bool update(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void KeymapModel::setMode(KeymapMode mode)
{
    if (mode == m_mode)
        return;
    Q_EMIT modeWillChange(mode);
    m_mode = mode;
    Q_EMIT modeChanged(mode);
}

void KeymapModel::setWindowsModeAvailable(bool available)
{
    if (update(m_isWindowsModeAvailable, available))
        Q_EMIT isWindowsModeAvailableChanged(available);
}

void KeymapModel::setLayout(KeyboardLayout layout)
{
    if (m_layout == layout)
        return;
    m_layout = std::move(layout);
    Q_EMIT layoutChanged();
}

void KeymapModel::setActiveApplicationName(const QString& name)
{
    if (update(m_activeApplicationName, name))
        Q_EMIT activeApplicationNameChanged(name);
}

void KeymapModel::setActiveApplication(const std::optional<ApplicationItem>& application)
{
    if (identical(m_activeApplication, application))
        return;
    m_activeApplication = application;
    Q_EMIT activeApplicationChanged();
}

void KeymapModel::setWindowsByKeyCode(const Page& windows)
{
    if (update(m_windowsByKeyCode, windows))
        Q_EMIT windowsByKeyCodeChanged();
}

void KeymapModel::setWindowPageIndex(int index)
{
    if (update(m_windowPageIndex, index))
        Q_EMIT windowPageIndexChanged(index);
}

void KeymapModel::setWindowPagesValue(const QList<Page>& pages)
{
    if (update(m_windowPages, pages))
        Q_EMIT windowPagesChanged();
}

void KeymapModel::setHasHiddenWindowsForActiveApplication(bool hasHidden)
{
    if (update(m_hasHiddenWindowsForActiveApplication, hasHidden))
        Q_EMIT hasHiddenWindowsForActiveApplicationChanged(hasHidden);
}

void KeymapModel::setAppsByKeyCode(const QHash<quint16, ApplicationItem>& apps)
{
    if (identical(m_appsByKeyCode, apps))
        return;
    m_appsByKeyCode = apps;
    Q_EMIT appsByKeyCodeChanged();
}

void KeymapModel::setFavoriteAppIDsByKeyCode(const QMap<quint16, QString>& favorites)
{
    if (update(m_favoriteAppIDsByKeyCode, favorites))
        Q_EMIT favoriteAppIDsByKeyCodeChanged();
}

void KeymapModel::setRunningAppIDs(const QSet<QString>& ids)
{
    if (update(m_runningAppIDs, ids))
        Q_EMIT runningAppIDsChanged();
}

void KeymapModel::setHasAccessibilityAccess(bool hasAccess)
{
    if (update(m_hasAccessibilityAccess, hasAccess))
        Q_EMIT hasAccessibilityAccessChanged(hasAccess);
}

void KeymapModel::setCapsLockOn(bool on)
{
    if (update(m_isCapsLockOn, on))
        Q_EMIT isCapsLockOnChanged(on);
}

void KeymapModel::setAllowsModeAnimation(bool allows)
{
    if (update(m_allowsModeAnimation, allows))
        Q_EMIT allowsModeAnimationChanged(allows);
}

void KeymapModel::setAppPickerPresented(bool presented)
{
    if (update(m_isAppPickerPresented, presented))
        Q_EMIT isAppPickerPresentedChanged(presented);
}

void KeymapModel::setShowsFullFavoriteKeyboard(bool shows)
{
    if (update(m_showsFullFavoriteKeyboard, shows))
        Q_EMIT showsFullFavoriteKeyboardChanged(shows);
}

} // namespace quillora
