#pragma once

#include "base/Scheduler.h"
#include "input/HotKeyController.h"
#include "input/HotKeyToggleState.h"
#include "input/ShortcutEventTap.h"
#include "input/ShortcutSettingsSubscription.h"
#include "platform/EventTaps.h"
#include "platform/FourCharCode.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace quillora {

class GlobalInputSafety;
class KeymapOverlayControl;
class OverlayManager;
class SettingsStore;

namespace platform {
struct Platform;
}

/// Turns the Keymap shortcut into preparing, showing and hiding the Keymap, and into opening the
/// favourite application of a key pressed while the shortcut is held. The press prepares the
/// panel for the application in front, the release shows it (or hides it when it is up).
///
/// A session event tap watches every key and modifier change while the Keymap is on; a shortcut
/// with a key is also a system-wide hot key, and the tap then tracks whether that key is still
/// down, which the hot key cannot tell. A hot key that cannot be registered leaves the tap to
/// handle the shortcut alone. Nothing happens while the input safety gate is closed, the Keymap
/// is off or a shortcut is being recorded; without the permission to watch the keyboard the tap
/// is retried every 2 seconds.
///
/// The tap's callback decides at once: preparing, showing and hiding run on a later main-queue
/// turn; only opening a favourite runs inside it (the activation or launch it asks for is
/// itself asynchronous). Main thread only.
class KeymapHotkeyMonitor : public QObject {
    Q_OBJECT
public:
    /// The Keymap's own hot-key signature, unlike any other hot key of the program.
    static constexpr quint32 hotKeySignature = platform::fourCharCode("QKmp");
    static constexpr double permissionRetryInterval = ShortcutEventTap::permissionRetryInterval;

    /// Both managers are held weakly: either may be gone when queued work runs.
    KeymapHotkeyMonitor(SettingsStore& settings, KeymapOverlayControl* overlayManager,
                        OverlayManager* launchpadOverlayManager, GlobalInputSafety& safety,
                        platform::Platform& platform, Scheduler& scheduler, QObject* parent = nullptr);
    /// Stops.
    ~KeymapHotkeyMonitor() override;

    /// Follows the Keymap's switch, its shortcut and the recorders, and installs the channels
    /// they allow at once; a second call while started does nothing.
    void start();
    /// Ends following the settings and removes the hot key, the tap, the retry and a pending
    /// preparation. Leaves the Keymap as it is: the shell hides it itself.
    void stop();

    bool isStarted() const { return m_subscription.isActive(); }
    bool hasEventTap() const { return m_eventTap.isInstalled(); }
    platform::EventTaps::TapRef eventTap() const { return m_eventTap.tap(); }
    bool isHotKeyRegistered() const { return m_carbonHotKey && m_carbonHotKey->isRegistered(); }
    /// The shortcut's key is a registered hot key (the tap still watches it).
    bool usesCarbonHotKey() const { return m_usesCarbonHotKey; }
    bool isWaitingForPermission() const { return m_eventTap.isRetrying(); }
    bool hasPendingOverlayPreparation() const { return m_pendingOverlayPreparation.isValid(); }
    const HotKeyToggleState& hotkeyState() const { return m_hotkeyState; }

private:
    void resetShortcut();
    void setEnabled(bool enabled);
    void installHotkey();
    void installEventTap();
    void stopEventTap();
    void unregisterHotKey();
    bool gateIsOpen() const;
    /// The Keymap's switch is on and no shortcut is being recorded.
    bool acceptsInput() const;
    bool isOverlayVisible() const;
    platform::EventTaps::Verdict handleEvent(quint32 type, const platform::EventTaps::Event& event);
    void handleCarbonHotKey(HotKeyController::Phase phase);
    /// Carries `decision` out; the answer is for the tap's event (the hot key has none).
    platform::EventTaps::Verdict handle(HotKeyToggleState::Decision decision);
    void queueShow();
    void queueHide();
    void prepareOverlayForShow();
    void cancelPendingOverlayPreparation();
    HotKeyController& carbonHotKey();

    SettingsStore& m_settings;
    QPointer<KeymapOverlayControl> m_overlayManager;
    QPointer<OverlayManager> m_launchpadOverlayManager;
    GlobalInputSafety& m_safety;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;

    ShortcutSettingsSubscription m_subscription;
    ShortcutEventTap m_eventTap;
    ScheduledHandle m_pendingOverlayPreparation;
    qint64 m_overlayPreparationGeneration = 0;
    bool m_usesCarbonHotKey = false;
    /// Carbon mode: the tap saw the shortcut's key go down and not yet up.
    bool m_carbonPrimaryKeyIsDown = false;
    HotKeyToggleState m_hotkeyState;
    std::unique_ptr<HotKeyController> m_carbonHotKey;
};

} // namespace quillora
