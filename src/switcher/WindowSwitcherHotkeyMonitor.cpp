/*
 * Watches the keyboard through a session event tap and turns the window switcher's shortcut into
 * overlay actions. start subscribes to settings changes and installs the tap only when a usable
 * shortcut is set, no hotkey is being recorded and the input safety gate is open. Otherwise the
 * tap, its retry timer and any pending presentation are torn down. Each tapped event is decided by
 * a WindowSwitcherHotKeyState; the decision picks whether the event passes and queues the matching
 * overlay work on the scheduler. A begin shows the overlay only after presentationDelay, so a
 * release before then becomes a quick switch.
 */
#include "switcher/WindowSwitcherHotkeyMonitor.h"

#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "platform/Platform.h"
#include "switcher/WindowSwitcherOverlayManager.h"

namespace quillora {

using platform::EventTaps;

WindowSwitcherHotkeyMonitor::WindowSwitcherHotkeyMonitor(SettingsStore& settings,
                                                         WindowSwitcherOverlayManager* overlayManager,
                                                         OverlayManager* launcherManager, KeymapOverlayControl* keymap,
                                                         GlobalInputSafety& safety, platform::Platform& platform,
                                                         Scheduler& scheduler, double presentationDelay,
                                                         QObject* parent)
    : QObject(parent),
      m_presentationDelay(presentationDelay),
      m_settings(settings),
      m_overlayManager(overlayManager),
      m_launcherManager(launcherManager),
      m_keymap(keymap),
      m_safety(safety),
      m_platform(platform),
      m_scheduler(scheduler)
{ }

WindowSwitcherHotkeyMonitor::~WindowSwitcherHotkeyMonitor()
{
    stop();
}

void WindowSwitcherHotkeyMonitor::start()
{
    // Calling start again adds no duplicate subscriptions.
    if (m_isStarted)
        return;
    m_isStarted = true;
    // Any change re-evaluates on a later turn. All four recorders count: the end of any
    // recording, the tab switcher's included, brings the tap back.
    auto later = [this] {
        // The posted work checks the QPointer and m_isStarted. A change that lands after stop or
        // destruction is then ignored.
        QPointer<WindowSwitcherHotkeyMonitor> self(this);
        m_scheduler.post([self] {
            if (self && self->m_isStarted)
                self->settingsChanged();
        });
    };
    m_subscriptions << connect(&m_settings, &SettingsStore::windowSwitcherShortcutChanged, this, later)
                    << connect(&m_settings, &SettingsStore::isRecordingWindowSwitcherShortcutChanged, this, later)
                    << connect(&m_settings, &SettingsStore::isRecordingKeymapShortcutChanged, this, later)
                    << connect(&m_settings, &SettingsStore::isRecordingLaunchpadShortcutChanged, this, later)
                    << connect(&m_settings, &SettingsStore::isRecordingBrowserTabSwitcherShortcutChanged, this, later);
    // The current settings are evaluated at once, without waiting for a first change.
    settingsChanged();
}

void WindowSwitcherHotkeyMonitor::stop()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    m_isStarted = false;
    // The pending presentation is cancelled and the overlay closed before the tap goes away, so no
    // switch is left half done.
    cancelPendingPresentation();
    if (m_overlayManager)
        m_overlayManager->cancel();
    stopEventTap();
    stopRetryTimer();
}

bool WindowSwitcherHotkeyMonitor::shortcutAllowsTap() const
{
    const std::optional<HotKeyShortcut> shortcut = m_settings.windowSwitcherShortcut();
    // A recording in progress of any shortcut keeps the tap off, so its keys reach the recorder.
    return shortcut && WindowSwitcherHotKeyState::isUsable(*shortcut) && !m_settings.isRecordingHotkey();
}

void WindowSwitcherHotkeyMonitor::settingsChanged()
{
    setEnabled(shortcutAllowsTap());
}

void WindowSwitcherHotkeyMonitor::setEnabled(bool enabled)
{
    // An enabled request with the safety gate closed falls through to the full teardown below.
    if (enabled && m_safety.isEnabled()) {
        installEventTap();
        return;
    }
    cancelPendingPresentation();
    if (m_overlayManager)
        m_overlayManager->cancel();
    stopEventTap();
    stopRetryTimer();
}

void WindowSwitcherHotkeyMonitor::installEventTap()
{
    if (!m_safety.isEnabled())
        return;
    // Removing any existing tap first keeps a single tap installed and resets the key state.
    stopEventTap();
    stopRetryTimer();
    if (!shortcutAllowsTap())
        return;
    const EventTaps::TapRef tap =
        m_platform.eventTaps->createTap(EventTaps::Location::session, EventTaps::Placement::headInsert,
                                        EventTaps::Options::defaultTap, EventTaps::keyboardMask, &tapCallback, this);
    // A failed creation arms a repeating timer that calls installEventTap again every
    // permissionRetryInterval until a tap is created.
    if (tap == 0) {
        schedulePermissionRetry();
        return;
    }
    m_tap = tap;
    m_platform.eventTaps->enableTap(tap);
}

void WindowSwitcherHotkeyMonitor::stopEventTap()
{
    cancelPendingPresentation();
    if (m_tap != 0) {
        m_platform.eventTaps->disableTap(m_tap);
        m_platform.eventTaps->removeTap(m_tap);
        m_tap = 0;
    }
    // A fresh state drops any running switch and owed key-ups, since the new or absent tap will
    // not see their ends.
    m_state = WindowSwitcherHotKeyState();
}

void WindowSwitcherHotkeyMonitor::schedulePermissionRetry()
{
    if (isRetryingTap())
        return;
    QPointer<WindowSwitcherHotkeyMonitor> self(this);
    m_retryTimer = m_scheduler.repeating(permissionRetryInterval, [self] {
        if (self)
            self->installEventTap();
    });
}

void WindowSwitcherHotkeyMonitor::stopRetryTimer()
{
    m_retryTimer.cancel();
    m_retryTimer = ScheduledHandle();
}

EventTaps::Verdict WindowSwitcherHotkeyMonitor::tapCallback(EventTaps::TapRef, quint32 type,
                                                            const EventTaps::Event& event, void* userInfo)
{
    // The tap goes with the monitor; without one every event goes on.
    auto* monitor = static_cast<WindowSwitcherHotkeyMonitor*>(userInfo);
    // userInfo is the `this` given to createTap.
    if (!monitor)
        return EventTaps::Verdict::pass;
    // handleEvent answers true for events that go on to other applications.
    return monitor->handleEvent(type, event) ? EventTaps::Verdict::pass : EventTaps::Verdict::swallow;
}

bool WindowSwitcherHotkeyMonitor::handleEvent(quint32 type, const EventTaps::Event& event)
{
    using Kind = WindowSwitcherHotKeyState::Decision::Kind;
    // The platform disabled the tap. Tripping the safety gate closes it, and the notice itself
    // passes on.
    if (type == EventTaps::tapDisabledByTimeout || type == EventTaps::tapDisabledByUserInput) {
        m_safety.trip(type, QStringLiteral("WindowSwitcher"));
        return true;
    }
    if (!m_safety.isEnabled())
        return true;
    const std::optional<HotKeyShortcut> shortcut = m_settings.windowSwitcherShortcut();
    // During recording, or with no shortcut, the state is reset so that no half switch or owed
    // key-up survives.
    if (m_settings.isRecordingHotkey() || !shortcut) {
        cancelPendingPresentation();
        m_state = WindowSwitcherHotKeyState();
        return true;
    }

    const WindowSwitcherHotKeyState::Decision decision = m_state.handle(type, event.keyCode, event.flags, *shortcut);
    const WindowSwitcherDirection direction = decision.direction;
    switch (decision.kind) {
    case Kind::begin:
        // The overlay is prepared at once but only shown after the delay. The key-down is
        // swallowed.
        performOnMain([direction](WindowSwitcherHotkeyMonitor& monitor) {
            if (monitor.m_overlayManager)
                monitor.m_overlayManager->prepareForPresentation(direction);
        });
        schedulePresentation(direction);
        return false;
    case Kind::cycle: {
        // A second press before the delay ends shows the overlay right away, then cycles from it.
        const auto pending = takePendingPresentationDirection();
        performOnMain([pending, direction](WindowSwitcherHotkeyMonitor& monitor) {
            if (pending)
                monitor.present(*pending);
            if (monitor.m_overlayManager)
                monitor.m_overlayManager->cycle(direction);
        });
        return false;
    }
    case Kind::pass:
        return true;
    case Kind::swallow:
        return false;
    case Kind::commit: {
        // The modifier release itself passes on. If the overlay was never presented, it becomes a
        // quick switch; otherwise the visible overlay commits.
        const auto pending = takePendingPresentationDirection();
        performOnMain([pending](WindowSwitcherHotkeyMonitor& monitor) {
            WindowSwitcherOverlayManager* manager = monitor.m_overlayManager;
            if (pending && (!manager || !manager->isVisible()))
                monitor.quickSwitch(*pending);
            else if (manager)
                manager->commit();
        });
        return true;
    }
    case Kind::cancel:
        // The pending presentation is dropped now, on the tap's turn, so it cannot show after the
        // cancel.
        cancelPendingPresentation();
        performOnMain([](WindowSwitcherHotkeyMonitor& monitor) {
            if (monitor.m_overlayManager)
                monitor.m_overlayManager->cancel();
        });
        return false;
    }
    return true;
}

void WindowSwitcherHotkeyMonitor::performOnMain(std::function<void(WindowSwitcherHotkeyMonitor&)> action)
{
    QPointer<WindowSwitcherHotkeyMonitor> self(this);
    // Actions run on a later scheduler turn. They are skipped if the monitor is gone or the gate
    // closed meanwhile.
    m_scheduler.post([self, action = std::move(action)] {
        // Work queued before the gate closed is dropped.
        if (self && self->m_safety.isEnabled())
            action(*self);
    });
}

void WindowSwitcherHotkeyMonitor::schedulePresentation(WindowSwitcherDirection direction)
{
    cancelPendingPresentation();
    m_pendingDirection = direction;
    QPointer<WindowSwitcherHotkeyMonitor> self(this);
    // The delayed show runs only if the switch is still active and this direction is still the
    // pending one. Otherwise a cycle, commit or cancel has already taken it.
    m_pendingPresentation = m_scheduler.postAfter(m_presentationDelay, [self, direction] {
        if (!self || !self->m_state.isActive || self->m_pendingDirection != direction)
            return;
        self->m_pendingPresentation = ScheduledHandle();
        self->m_pendingDirection.reset();
        self->present(direction);
    });
}

std::optional<WindowSwitcherDirection> WindowSwitcherHotkeyMonitor::takePendingPresentationDirection()
{
    // The direction is read before cancelling, because cancelling clears it.
    const std::optional<WindowSwitcherDirection> direction = m_pendingDirection;
    cancelPendingPresentation();
    return direction;
}

void WindowSwitcherHotkeyMonitor::cancelPendingPresentation()
{
    m_pendingPresentation.cancel();
    m_pendingPresentation = ScheduledHandle();
    m_pendingDirection.reset();
}

void WindowSwitcherHotkeyMonitor::hideOtherOverlays()
{
    // The launcher closes through its manager, which announces it.
    if (m_launcherManager)
        m_launcherManager->hide();
    if (m_keymap)
        m_keymap->hide();
}

void WindowSwitcherHotkeyMonitor::present(WindowSwitcherDirection direction)
{
    // Other overlays are hidden first, so only the switcher is showing.
    hideOtherOverlays();
    if (m_overlayManager)
        m_overlayManager->show(direction, std::nullopt);
}

void WindowSwitcherHotkeyMonitor::quickSwitch(WindowSwitcherDirection direction)
{
    hideOtherOverlays();
    if (m_overlayManager)
        m_overlayManager->quickSwitch(direction);
}

} // namespace quillora
