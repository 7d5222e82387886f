#pragma once

#include "input/HotKeyShortcut.h"
#include "platform/FourCharCode.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillora {

class BrowserTabSwitcherOverlayManager;
class GlobalInputSafety;
class HotKeyController;
class Scheduler;
class SettingsStore;

namespace platform {
struct Platform;
}

/// Turns the tab switcher's shortcut into showing and hiding the tab switcher: a system-wide hot
/// key, registered while the shortcut is usable and no shortcut recorder runs, toggles the panel
/// on each press. While the shortcut is usable the manager monitors: the store follows the
/// browsers in the background (the tab recency order) and the panel is built ahead and kept; an
/// unusable shortcut, or a closed input safety gate, unregisters the key, hides the panel and
/// stops that, letting the panel go.
///
/// The shortcut and the four recorder flags are followed together and applied on a later turn of
/// the main queue; starting applies the current values. Main thread only.
class BrowserTabSwitcherHotkeyMonitor : public QObject {
    Q_OBJECT
public:
    /// The tab switcher's own hot-key signature (the launcher's is "QLpd").
    static constexpr quint32 hotKeySignature = platform::fourCharCode("QTab");

    /// `onWillShow` runs inside a press that shows the panel, before it shows; it makes the other
    /// overlays give way.
    BrowserTabSwitcherHotkeyMonitor(SettingsStore& settings, BrowserTabSwitcherOverlayManager* overlayManager,
                                    std::function<void()> onWillShow, GlobalInputSafety& safety,
                                    platform::Platform& platform, Scheduler& scheduler, QObject* parent = nullptr);
    /// Stops.
    ~BrowserTabSwitcherHotkeyMonitor() override;

    /// Follows the settings, the current values first; a second call does nothing.
    void start();
    /// Ends following the settings, unregisters the key, hides the panel and stops the manager's
    /// monitoring.
    void stop();

    bool isStarted() const { return m_started; }
    bool isHotKeyRegistered() const;
    /// The hot key's controller, once made; kept from then on.
    const HotKeyController* hotKeyController() const { return m_carbonHotKey.get(); }

    /// Whether `shortcut` may be the tab switcher's hot key: a key (not modifiers alone) with
    /// Control, Option or Command, or one of F1 to F20 alone; and the gate is open.
    static bool isUsable(const std::optional<HotKeyShortcut>& shortcut, bool gateIsOpen);

private:
    void scheduleDelivery();
    void update(const std::optional<HotKeyShortcut>& shortcut, bool isRecording);
    void handleHotKey();
    void unregisterHotKey();
    HotKeyController& carbonHotKey();

    SettingsStore& m_settings;
    QPointer<BrowserTabSwitcherOverlayManager> m_overlayManager;
    std::function<void()> m_onWillShow;
    GlobalInputSafety& m_safety;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;

    bool m_started = false;
    bool m_deliveryPending = false;
    std::vector<QMetaObject::Connection> m_settingsConnections;
    std::unique_ptr<HotKeyController> m_carbonHotKey;
};

} // namespace quillora
