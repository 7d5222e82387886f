#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace quillora::sim {

/// The key combinations the demo takes from the host's X display: a passive grab on the root
/// window keeps a combination from every other client and reports it to this program alone. The
/// hot keys and the event-tap feed share one record, so that a combination both want stays
/// grabbed until neither does. Caps Lock and Num Lock never hide a combination. A combination the
/// host keeps for itself (another client grabbed it first) is logged once
/// ("Quillora.Demo.Keyboard") and counted as held all the same.
///
/// Away from an X display (offscreen, Wayland) nothing is grabbed; the record is kept all the
/// same. Main thread only.
class SimHostGrabs {
public:
    /// A host key and the X modifiers held with it.
    struct Combination {
        /// The X key code (the Linux input code plus 8).
        quint8 hostKeyCode = 0;
        /// X modifier mask: ShiftMask 0x1, ControlMask 0x4, Mod1Mask (Alt) 0x8, Mod4Mask (Super) 0x40.
        quint16 modifiers = 0;
        bool operator==(const Combination&) const = default;
    };

    /// On the application's X display, when it has one.
    SimHostGrabs();
    /// Lets go of every grab left.
    ~SimHostGrabs();

    SimHostGrabs(const SimHostGrabs&) = delete;
    SimHostGrabs& operator=(const SimHostGrabs&) = delete;

    /// Whether the host display is an X display the grabs work on.
    bool isActive() const { return m_connection != nullptr; }
    /// The X connection (`xcb_connection_t`), its Xlib display and root window; null and 0 when
    /// inactive.
    void* connection() const { return m_connection; }
    void* display() const { return m_display; }
    quint32 root() const { return m_root; }

    /// Grabs `combination` unless it is held already, and counts one more holder.
    void hold(Combination combination);
    /// Counts one holder less; the last one lets go of the grab. Unknown combinations are ignored.
    void release(Combination combination);
    /// How many holders `combination` has.
    int holders(Combination combination) const { return m_holders.value(combination); }

    /// The X modifier mask of the Mac's modifiers: Shift, Control, Alt for Option and Super for
    /// Command.
    static constexpr quint16 hostModifiers(bool shift, bool control, bool option, bool command)
    {
        return (shift ? 0x01 : 0) | (control ? 0x04 : 0) | (option ? 0x08 : 0) | (command ? 0x40 : 0);
    }

    /// "Ctrl+Alt+Tab": the combination as the host's keyboard names it (a key without a name by
    /// its key code).
    QString describe(Combination combination) const;

private:
    void grab(Combination combination);
    void ungrab(Combination combination);

    void* m_connection = nullptr;
    void* m_display = nullptr;
    quint32 m_root = 0;
    QHash<Combination, int> m_holders;
    QSet<Combination> m_reportedRefusals;
};

inline size_t qHash(SimHostGrabs::Combination combination, size_t seed = 0)
{
    return ::qHash((uint(combination.hostKeyCode) << 16) | combination.modifiers, seed);
}

} // namespace quillora::sim
