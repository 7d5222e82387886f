#pragma once

#include "base/Scheduler.h"
#include "input/HotKeyToggleState.h"
#include "input/ShortcutEventTap.h"
#include "input/ShortcutSettingsSubscription.h"
#include "platform/EventTaps.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quillora {

class GlobalInputSafety;
class HotKeyController;
class OverlayManager;
class SettingsStore;

namespace platform {
struct Platform;
}

/// Turns the user's launcher shortcut into showing and hiding the launcher. A key shortcut is a
/// system-wide hot key that toggles the launcher when pressed; a modifier-only shortcut, or a key
/// shortcut that cannot be registered, is watched by a session event tap whose events go through
/// the press/hold/toggle decisions (the launcher toggles on the key's press, or when a modifier
/// chord is let go). Exactly one of the two is installed at a time. Nothing happens while the
/// input safety gate is closed or a shortcut is being recorded; without the permission to watch
/// the keyboard the tap is retried every 2 seconds.
///
/// The tap's callback only decides; showing and hiding run on a later main-queue turn. Main
/// thread only.
class LaunchpadHotkeyMonitor : public QObject {
    Q_OBJECT
public:
    /// The launcher's own hot-key signature.
    static constexpr quint32 hotKeySignature = platform::fourCharCode("QLpd");
    static constexpr double permissionRetryInterval = ShortcutEventTap::permissionRetryInterval;

    LaunchpadHotkeyMonitor(SettingsStore& settings, OverlayManager* overlayManager, GlobalInputSafety& safety,
                           platform::Platform& platform, Scheduler& scheduler, QObject* parent = nullptr);
    ~LaunchpadHotkeyMonitor() override;

    /// Hides the Keymap before the launcher shows; set by the composition root.
    std::function<void()> hideKeymap;

    /// Follows the settings and installs the current mechanism; a second call does nothing.
    void start();
    /// Ends following the settings and removes everything installed.
    void stop();

    bool isStarted() const { return m_subscription.isActive(); }
    bool hasEventTap() const { return m_eventTap.isInstalled(); }
    platform::EventTaps::TapRef eventTap() const { return m_eventTap.tap(); }
    bool isHotKeyRegistered() const;
    bool isWaitingForPermission() const { return m_eventTap.isRetrying(); }
    const HotKeyToggleState& hotkeyState() const { return m_hotkeyState; }

private:
    void deliverSettings();
    void setEnabled(bool enabled);
    void installHotkey();
    void installEventTap();
    void stopEventTap();
    void unregisterHotKey();
    platform::EventTaps::Verdict handleEvent(quint32 type, const platform::EventTaps::Event& event);
    void toggleOverlay();
    void showLauncher();
    void hideLauncher();
    void dispatch(void (LaunchpadHotkeyMonitor::*action)());
    bool gateIsOpen() const;
    HotKeyController& carbonHotKey();

    SettingsStore& m_settings;
    QPointer<OverlayManager> m_overlayManager;
    GlobalInputSafety& m_safety;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;

    ShortcutSettingsSubscription m_subscription;
    ShortcutEventTap m_eventTap;
    HotKeyToggleState m_hotkeyState;
    std::unique_ptr<HotKeyController> m_carbonHotKey;
};

} // namespace quillora
