#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>

#include <optional>

namespace quillora::sim {

class SimHostGrabs;
class SimHotKeys;

/// The demo's way to press the simulated desktop's hot keys from the host keyboard: every key
/// combination this program registered with the simulated desktop is grabbed on the host's X
/// display too, and a host press or release of it reaches the simulated hot keys as the user's.
/// The host's Control, Alt, Super and Shift stand for Control, Option, Command and Shift, so
/// Control-Option-Tab is Ctrl+Alt+Tab on the host. A combination the host keeps for itself is left
/// out with a warning. Does nothing away from an X display (offscreen, Wayland).
///
/// Main thread only.
class SimHostHotKeys : public QAbstractNativeEventFilter {
public:
    /// A key combination as the host's X server knows it.
    struct HostCombination {
        quint32 keysym = 0;
        /// X modifier mask: ShiftMask 0x1, ControlMask 0x4, Mod1Mask (Alt) 0x8, Mod4Mask (Super) 0x40.
        quint16 modifiers = 0;
        bool operator==(const HostCombination&) const = default;
    };

    SimHostHotKeys(SimHotKeys& hotKeys, SimHostGrabs& grabs);
    ~SimHostHotKeys() override;

    SimHostHotKeys(const SimHostHotKeys&) = delete;
    SimHostHotKeys& operator=(const SimHostHotKeys&) = delete;

    /// The host combination of a virtual key code and its Carbon modifiers; none for a key the
    /// demo does not map (letters, digits, Return, Tab, Space, Delete, Escape, the arrows and F1
    /// to F20 are mapped).
    static std::optional<HostCombination> hostCombination(quint32 keyCode, quint32 carbonModifiers);

    /// Whether the host display is an X display the grabs work on.
    bool isActive() const;
    /// Grabs what this program has registered now, and releases the rest.
    void sync();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    /// A grabbed host combination and the simulated hot key it presses.
    struct Grab {
        quint8 hostKeyCode = 0;
        quint16 modifiers = 0;
        quint32 keyCode = 0;
        quint32 carbonModifiers = 0;
        /// Pressed and not yet released.
        bool isDown = false;
    };
    /// A host key event as the grabs see it.
    struct HostKeyEvent {
        bool isPress = true;
        quint8 hostKeyCode = 0;
        /// The X modifier state at the event.
        quint16 state = 0;
        /// Reported to the root window (another client has the focus) rather than to one of this
        /// program's own windows, where the X server sends a grabbed key while this program has
        /// the focus.
        bool onRoot = true;
    };
    /// What a host key event does: press or release `grabs[grab]` in the simulated hot keys, or
    /// nothing; and whether the event is kept from the program's windows.
    struct KeyDecision {
        enum class Action { none, press, release };
        Action action = Action::none;
        qsizetype grab = -1;
        bool consumed = false;
        bool operator==(const KeyDecision&) const = default;
    };
    /// Decides for `event` and marks the grab it concerns down or up. A press counts wherever it
    /// was reported, so the hot keys work while one of this program's windows has the focus; a
    /// press repeated while the key is held is consumed without pressing again. A release ends
    /// the press of its key whatever modifiers are still held.
    static KeyDecision decide(QList<Grab>& grabs, const HostKeyEvent& event);

private:
    SimHotKeys& m_hotKeys;
    SimHostGrabs& m_hostGrabs;
    QList<Grab> m_grabs;
};

} // namespace quillora::sim
