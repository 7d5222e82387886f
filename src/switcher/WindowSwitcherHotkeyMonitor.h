#pragma once

#include "base/Scheduler.h"
#include "platform/EventTaps.h"
#include "switcher/WindowSwitcherDirection.h"
#include "switcher/WindowSwitcherHotKeyState.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace quillora {

class GlobalInputSafety;
class KeymapOverlayControl;
class OverlayManager;
class SettingsStore;
class WindowSwitcherOverlayManager;

namespace platform {
struct Platform;
}

/// Watches the keyboard for the window switcher's shortcut through a session event tap of its
/// own and turns the shortcut decisions into calls on the switcher's manager. The panel appears
/// only `presentationDelay` after the first press, so that a quick tap switches to the previous
/// window without showing it. No tap while the shortcut is unusable, a shortcut is being
/// recorded or the input safety gate is closed; a refused tap is retried every 2 seconds.
///
/// The tap's callback only decides: showing, hiding and switching run on a later main-queue
/// turn, and only while the gate is open then. Never logs key codes or characters. Main thread.
class WindowSwitcherHotkeyMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultPresentationDelay = 0.14;
    static constexpr double permissionRetryInterval = 2.0;

    /// The three managers are held weakly; the launcher and the Keymap close before the switcher
    /// shows.
    WindowSwitcherHotkeyMonitor(SettingsStore& settings, WindowSwitcherOverlayManager* overlayManager,
                                OverlayManager* launcherManager, KeymapOverlayControl* keymap,
                                GlobalInputSafety& safety, platform::Platform& platform, Scheduler& scheduler,
                                double presentationDelay = defaultPresentationDelay, QObject* parent = nullptr);
    /// Stops.
    ~WindowSwitcherHotkeyMonitor() override;

    /// Subscribes (once) to the shortcut and the four recorder flags and installs the tap when
    /// they allow it.
    void start();
    /// Unsubscribes, drops a pending presentation, cancels the switcher and removes the tap and
    /// the retry timer.
    void stop();

    bool isStarted() const { return m_isStarted; }
    bool hasEventTap() const { return m_tap != 0; }
    bool isRetryingTap() const { return m_retryTimer.isValid() && !m_retryTimer.isCancelled(); }
    const WindowSwitcherHotKeyState& state() const { return m_state; }
    std::optional<WindowSwitcherDirection> pendingPresentationDirection() const { return m_pendingDirection; }

    /// The tap callback's work: true delivers the event, false drops it.
    bool handleEvent(quint32 type, const platform::EventTaps::Event& event);

private:
    static platform::EventTaps::Verdict tapCallback(platform::EventTaps::TapRef tap, quint32 type,
                                                    const platform::EventTaps::Event& event, void* userInfo);
    /// Whether the settings allow a tap: a usable shortcut and no recording.
    bool shortcutAllowsTap() const;
    void settingsChanged();
    void setEnabled(bool enabled);
    void installEventTap();
    void stopEventTap();
    void schedulePermissionRetry();
    void stopRetryTimer();
    void schedulePresentation(WindowSwitcherDirection direction);
    std::optional<WindowSwitcherDirection> takePendingPresentationDirection();
    void cancelPendingPresentation();
    void hideOtherOverlays();
    void present(WindowSwitcherDirection direction);
    void quickSwitch(WindowSwitcherDirection direction);
    /// Runs `action` on a later main-queue turn, if this monitor still exists and the gate is
    /// open then.
    void performOnMain(std::function<void(WindowSwitcherHotkeyMonitor&)> action);

    const double m_presentationDelay;
    SettingsStore& m_settings;
    QPointer<WindowSwitcherOverlayManager> m_overlayManager;
    QPointer<OverlayManager> m_launcherManager;
    QPointer<KeymapOverlayControl> m_keymap;
    GlobalInputSafety& m_safety;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    platform::EventTaps::TapRef m_tap = 0;
    ScheduledHandle m_retryTimer;
    bool m_isStarted = false;
    QList<QMetaObject::Connection> m_subscriptions;
    WindowSwitcherHotKeyState m_state;
    ScheduledHandle m_pendingPresentation;
    std::optional<WindowSwitcherDirection> m_pendingDirection;
};

} // namespace quillora
