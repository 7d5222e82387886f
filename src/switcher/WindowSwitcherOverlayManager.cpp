/*
 * Owns the switcher's recent-windows store, the swipe's gesture state and a panel built on first
 * use, and turns every request into store calls. A presentation begins with `prepare`, which
 * raises `m_presentationGeneration`, and ends with the store's `finishPresentation`. Requests that
 * arrive while the list is still loading are recorded in `m_quickSwitchPending` or
 * `m_commitsWhenReady` and carried out by `handleLoadState`, which the store's load states reach
 * on later main-queue turns. `m_primedDirection` records a presentation prepared but not shown, so
 * that `show` or `quickSwitch` in the same direction can skip a second prepare. A null gesture
 * progress marks a keyboard presentation and a non-null one a swipe.
 */
#include "switcher/WindowSwitcherOverlayManager.h"

#include "base/NotificationCenter.h"
#include "common/Notifications.h"
#include "input/SettingsStore.h"
#include "switcher/WindowSwitcherRootView.h"
#include "switcher/WindowSwitcherWindowController.h"

#include <QPointer>

namespace quillora {

WindowSwitcherOverlayManager::WindowSwitcherOverlayManager(SettingsStore& settings, AppStore& appStore,
                                                           const OverlayManager::Services& services,
                                                           WorkQueue::Mode queueMode,
                                                           KeymapWindowProvider& windowProvider, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_services(services)
{
    // Held weakly: once the settings object is gone the store's predicate yields false.
    QPointer<SettingsStore> weakSettings(&settings);
    m_store = std::make_unique<RecentWindowsStore>(
        appStore, [weakSettings] { return weakSettings && weakSettings->centerPointerOnSwitch(); }, services.platform,
        services.scheduler, services.clock, windowProvider, queueMode);

    // Each load state reaches the manager on a later main-queue turn, the current one first.
    QPointer<WindowSwitcherOverlayManager> self(this);
    Scheduler* scheduler = &services.scheduler;
    auto deliver = [self, scheduler](RecentWindowsStore::LoadState state) {
        scheduler->post([self, state] {
            if (self)
                self->handleLoadState(state);
        });
    };
    // The current state is delivered once, then every change, each on its own posted turn.
    deliver(m_store->loadState());
    connect(m_store.get(), &RecentWindowsStore::loadStateChanged, this, deliver);
}

WindowSwitcherOverlayManager::~WindowSwitcherOverlayManager()
{
    m_store->stopMonitoring();
    // The panel goes before the store and the gesture state its root view reads.
    m_windowController.reset();
}

void WindowSwitcherOverlayManager::setIsVisible(bool visible)
{
    // Only real changes emit `isVisibleChanged`.
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    Q_EMIT isVisibleChanged(visible);
}

void WindowSwitcherOverlayManager::prepare(WindowSwitcherDirection direction)
{
    ++m_presentationGeneration;
    m_store->prepare(step(direction));
}

void WindowSwitcherOverlayManager::prepareForPresentation(WindowSwitcherDirection direction)
{
    // While the panel shows nothing is primed; `show` will cycle instead.
    if (m_isVisible)
        return;
    m_quickSwitchPending = false;
    m_gestureState.setProgress(std::nullopt);
    m_store->startMonitoring();
    m_primedDirection = direction;
    prepare(direction);
}

void WindowSwitcherOverlayManager::show(WindowSwitcherDirection direction,
                                        const std::optional<platform::Screen>& screen)
{
    m_store->startMonitoring();
    // Already visible: `show` acts as one selection step.
    if (m_isVisible) {
        m_quickSwitchPending = false;
        cycle(direction);
        return;
    }
    // A presentation prepared at the shortcut's first press in the same direction is reused.
    if (m_primedDirection != direction)
        prepare(direction);
    m_primedDirection.reset();
    m_quickSwitchPending = false;
    // A null progress makes `updateGestureProgress` ignore swipe updates during this keyboard
    // presentation.
    m_gestureState.setProgress(std::nullopt);
    setIsVisible(true);
    windowController().show(screen);
}

void WindowSwitcherOverlayManager::cycle(WindowSwitcherDirection direction)
{
    // A step drops a deferred commit, so the list settling later does not close the panel.
    m_commitsWhenReady = false;
    if (m_isVisible)
        m_store->cycleSelection(direction);
    else
        show(direction, std::nullopt);
}

bool WindowSwitcherOverlayManager::quickSwitch(WindowSwitcherDirection direction)
{
    if (m_isVisible)
        return false;
    m_store->startMonitoring();
    if (m_primedDirection != direction)
        prepare(direction);
    m_primedDirection.reset();
    // With a selection the window is raised and the presentation ends at once; the result is
    // whether the raise worked.
    if (const auto window = m_store->selectedWindow()) {
        m_quickSwitchPending = false;
        const bool activated = m_store->activate(*window);
        m_store->finishPresentation();
        return activated;
    }
    if (m_store->loadState() == RecentWindowsStore::LoadState::loading) {
        // Raised by handleLoadState once the list is read.
        m_quickSwitchPending = true;
        return true;
    }
    // Not loading and nothing selected: the presentation ends and false is returned.
    m_store->finishPresentation();
    return false;
}

void WindowSwitcherOverlayManager::commit()
{
    if (!m_isVisible)
        return;
    // The commit waits only when nothing is selected yet; an existing selection commits now even
    // while loading.
    if (!m_store->selectedWindow() && m_store->loadState() == RecentWindowsStore::LoadState::loading) {
        // Repeated by handleLoadState once the list is read.
        m_commitsWhenReady = true;
        return;
    }
    const std::optional<RecentWindow> window = m_store->selectedWindow();
    const std::optional<quint32> selectedID = m_store->selectedWindowID();
    const std::optional<quint32> activeID = m_store->activeWindowIDForPresentation();
    // Committing on the window that was already active only closes the panel.
    const bool activates = !selectedID || !activeID || *selectedID != *activeID;
    QPointer<WindowSwitcherOverlayManager> self(this);
    // Closing without a fade runs the completion at once, so the activation follows the end of the
    // presentation.
    hide(false, [self, activates, window] {
        if (self && activates && window)
            self->m_store->activate(*window);
    });
}

void WindowSwitcherOverlayManager::cancel()
{
    if (!m_isVisible && !m_primedDirection)
        return;
    m_commitsWhenReady = false;
    m_quickSwitchPending = false;
    if (m_isVisible) {
        hide(true, nullptr);
    } else {
        m_primedDirection.reset();
        // Only prepared, never shown: nothing to fade, so the presentation ends directly.
        m_store->finishPresentation();
    }
}

void WindowSwitcherOverlayManager::stopGlobalInput()
{
    // A presentation only begun (a quick switch waiting for the list, a press not yet shown)
    // ends here like every other; left open, it would keep the card order frozen.
    const bool begun = m_quickSwitchPending || m_primedDirection;
    m_quickSwitchPending = false;
    m_primedDirection.reset();
    m_gestureState.setProgress(std::nullopt);
    m_store->stopMonitoring();
    // The primed direction is already cleared here, so `cancel` would return early for a hidden
    // switcher; hence the direct `finishPresentation` below.
    if (m_isVisible)
        cancel();
    else if (begun)
        m_store->finishPresentation();
}

void WindowSwitcherOverlayManager::showForGesture()
{
    m_store->startMonitoring();
    if (m_isVisible)
        return;
    m_commitsWhenReady = false;
    m_primedDirection.reset();
    m_quickSwitchPending = false;
    // A non-null progress marks a swipe presentation, which `updateGestureProgress` requires.
    m_gestureState.setProgress(WindowSwitcherGestureProgress{0, 0, WindowSwitcherDirection::forward});
    ++m_presentationGeneration;
    m_store->prepare(0);
    setIsVisible(true);
    windowController().show(std::nullopt);
}

void WindowSwitcherOverlayManager::updateGestureProgress(const WindowSwitcherGestureProgress& progress)
{
    // Ignored while hidden or during a keyboard presentation, whose progress is null.
    if (m_isVisible && m_gestureState.progress())
        m_gestureState.setProgress(progress);
}

void WindowSwitcherOverlayManager::handleLoadState(RecentWindowsStore::LoadState state)
{
    using LoadState = RecentWindowsStore::LoadState;
    // A pending quick switch takes precedence; idle and loading states keep it waiting.
    if (m_quickSwitchPending) {
        switch (state) {
        case LoadState::idle:
        case LoadState::loading:
            return;
        case LoadState::ready:
            m_quickSwitchPending = false;
            if (const auto window = m_store->selectedWindow())
                m_store->activate(*window);
            m_store->finishPresentation();
            return;
        case LoadState::missingAccessibility:
        case LoadState::empty:
            m_quickSwitchPending = false;
            m_store->finishPresentation();
            return;
        }
        return;
    }
    // A deferred commit is honoured only while the panel still shows.
    if (!m_commitsWhenReady || !m_isVisible)
        return;
    if (state == LoadState::ready) {
        m_commitsWhenReady = false;
        // The flag is cleared first; with the list ready `commit` either raises the selection or
        // just closes, and does not defer again.
        commit();
    } else if (state == LoadState::missingAccessibility || state == LoadState::empty) {
        m_commitsWhenReady = false;
        cancel();
    }
}

void WindowSwitcherOverlayManager::hide(bool animated, std::function<void()> completion)
{
    // Every kind of deferred work is dropped before the panel closes.
    m_commitsWhenReady = false;
    m_quickSwitchPending = false;
    m_primedDirection.reset();
    m_gestureState.setProgress(std::nullopt);
    setIsVisible(false);

    QPointer<WindowSwitcherOverlayManager> self(this);
    // A press during the fade has begun a presentation of its own by the time the fade ends:
    // that one is left alone.
    auto finish = [self, generation = m_presentationGeneration, completion = std::move(completion)] {
        if (self && self->m_presentationGeneration == generation)
            self->m_store->finishPresentation();
        if (completion)
            completion();
    };
    if (animated) {
        windowController().hide(std::move(finish));
    } else {
        windowController().hideImmediately();
        finish();
    }
}

void WindowSwitcherOverlayManager::openSettings()
{
    NotificationCenter* notifications = &m_services.notifications;
    auto request = [notifications] { notifications->post(Notifications::openSettingsRequested()); };
    // When visible the settings request waits for the fade to finish.
    if (m_isVisible)
        hide(true, request);
    else
        request();
}

WindowSwitcherWindowController& WindowSwitcherOverlayManager::windowController()
{
    // Built on the first show; later calls reuse the same controller.
    if (m_windowController)
        return *m_windowController;
    QPointer<WindowSwitcherOverlayManager> self(this);
    m_rootView = new WindowSwitcherRootView(
        *m_store, m_gestureState, m_services.icons, m_services.scheduler, m_services.clock,
        [self](quint32 windowID) {
            if (!self)
                return;
            // A window chosen in the root view is selected and then committed like a keyboard
            // commit.
            self->m_store->select(windowID);
            self->commit();
        },
        [self] {
            if (self)
                self->cancel();
        },
        [self] {
            if (self)
                self->openSettings();
        });
    WindowSwitcherWindowController::Callbacks callbacks;
    callbacks.onCycle = [self](WindowSwitcherDirection direction) {
        if (self)
            self->cycle(direction);
    };
    callbacks.onCommit = [self] {
        if (self)
            self->commit();
    };
    callbacks.onCancel = [self] {
        if (self)
            self->cancel();
    };
    callbacks.handlesTabKey = true;
    m_windowController = std::make_unique<WindowSwitcherWindowController>(
        m_rootView, std::move(callbacks), m_services.platform, m_services.scheduler, m_services.clock);
    return *m_windowController;
}

} // namespace quillora
