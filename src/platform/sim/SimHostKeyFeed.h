#pragma once

#include "base/Scheduler.h"
#include "platform/EventTaps.h"
#include "platform/sim/SimHostGrabs.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <bitset>
#include <functional>
#include <optional>

namespace quillora::sim {

class SimEventTaps;

/// The demo's host keyboard as the simulated desktop's event taps see it, the way the system's
/// taps see the Mac's keyboard: every key press and release and every modifier change on the
/// host's X display, read listen-only from XInput 2's raw key events on the root window, reaches
/// the taps as a key down, key up or flags-changed event. Keys are read by their place on the
/// keyboard (`keyPlaces`); the host's Control, Alt, Super and Shift keys are Control, Option,
/// Command and Shift, and Caps Lock locks.
///
/// A key held down repeats as the system's repeat does: key downs marked as repeats at the
/// host's own pace, and one key up when it comes up. Raw events carry no repeats on most X
/// servers, so the feed repeats the last key pressed itself, at the host's repeat rate; a
/// host that reports repeats is followed instead.
///
/// What a tap swallows is kept from the program's own windows, and from the host too once the
/// feed knows: a key combination (key and modifiers) whose key down a tap swallowed is grabbed
/// on the host for as long as that tap is on and keeps swallowing it. A grabbed combination that
/// the taps let pass goes back to the host: the grab goes, and the key reaches the window with
/// the focus. The grabs are made on a later turn, never in the middle of a key. While a grab of
/// this program's holds the keyboard, the X server reports the keys to it as key events instead
/// of raw events: the feed reads those then, and sends on to the client with the focus what no
/// tap swallowed and no hot key takes.
///
/// Away from an X display (offscreen, Wayland) the feed is off and says so once in the log.
/// Main thread only.
class SimHostKeyFeed : public QAbstractNativeEventFilter {
public:
    /// The virtual key code of the key at a host key code (the X key code: the Linux input code
    /// plus 8); none for keys the Mac keyboard has no code for.
    using KeyPlaces = std::function<std::optional<quint16>(quint8 hostKeyCode)>;

    /// How the host repeats a held key: after `delay` seconds, every `interval` seconds, for the
    /// keys (by host key code) in `keys`.
    struct Repeat {
        bool enabled = true;
        double delay = 0.66;
        double interval = 0.04;
        std::bitset<256> keys = std::bitset<256>().set();
    };

    /// Starts reading the host keyboard when the application is on an X display with XInput 2.
    SimHostKeyFeed(SimEventTaps& taps, SimHostGrabs& grabs, Scheduler& scheduler, KeyPlaces keyPlaces);
    /// Stops reading and lets go of its grabs.
    ~SimHostKeyFeed() override;

    SimHostKeyFeed(const SimHostKeyFeed&) = delete;
    SimHostKeyFeed& operator=(const SimHostKeyFeed&) = delete;

    /// Whether the host keyboard reaches the taps.
    bool isActive() const { return m_isActive; }

    /// A host key goes down (again while it is down: a repeat of the host's own) or comes up, as
    /// the raw events report it.
    void press(quint8 hostKeyCode);
    void release(quint8 hostKeyCode);

    const Repeat& repeat() const { return m_repeat; }
    void setRepeat(const Repeat& repeat);

    /// Whether the taps swallowed the key's last press (or repeat), or its last release: the
    /// key's own event is then kept from the program's windows.
    bool swallowedPress(quint8 hostKeyCode) const { return m_swallowedPress.test(hostKeyCode); }
    bool swallowedRelease(quint8 hostKeyCode) const { return m_swallowedRelease.test(hostKeyCode); }

    /// The combinations the taps swallow, each with the tap that swallowed it last.
    const QHash<SimHostGrabs::Combination, platform::EventTaps::TapRef>& claims() const { return m_claims; }
    /// The combinations grabbed for the taps on the host now.
    const QSet<SimHostGrabs::Combination>& grabbed() const { return m_grabbed; }

    /// How many raw key events reached the feed.
    quint64 hostEventCount() const { return m_hostEventCount; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    /// A raw key event as the X connection hands it over.
    struct RawKey {
        bool isPress = true;
        quint8 hostKeyCode = 0;
        /// The X server's time of the event, in milliseconds; the key event of the same key
        /// press or release carries the same.
        quint32 time = 0;
        bool operator==(const RawKey&) const = default;
    };
    /// The key of `event` (an event of the X connection) when it is a raw key press or release of
    /// the XInput extension whose major opcode is `xinputOpcode`; none for any other event.
    static std::optional<RawKey> rawKey(const void* event, quint8 xinputOpcode);

private:
    void keyDown(quint8 hostKeyCode, quint16 keyCode, bool isAutorepeat);
    void modifierChanged(quint8 hostKeyCode, quint16 keyCode, quint64 flag, bool isDown);
    void startRepeating(quint8 hostKeyCode);
    void stopRepeating();
    void dropClaimsOfStoppedTaps();
    void scheduleGrabSync();
    void syncGrabs();
    void releaseGrabs();
    /// Whether the X key event of a host key is kept from the program's windows and from the
    /// host: `onRoot` when it came through a grab of the demo's while another client has the focus.
    bool keepFromOthers(bool isPress, quint8 hostKeyCode, SimHostGrabs::Combination combination, bool onRoot,
                        void* keyEvent);
    /// Sends the key event on to the client with the focus; true.
    bool forward(void* keyEvent) const;

    SimEventTaps& m_taps;
    SimHostGrabs& m_grabs;
    Scheduler& m_scheduler;
    const KeyPlaces m_keyPlaces;
    bool m_isActive = false;
    quint8 m_xinputOpcode = 0;

    Repeat m_repeat;
    /// The key repeating now, and its timer.
    std::optional<quint8> m_repeatingKey;
    ScheduledHandle m_repeatTimer;

    std::bitset<256> m_down;
    /// The modifier flag each held modifier key holds down.
    QHash<quint8, quint64> m_heldModifiers;
    bool m_capsLock = false;
    quint64 m_flags = 0;

    std::bitset<256> m_swallowedPress;
    std::bitset<256> m_swallowedRelease;
    /// Keys whose press went on to the host, and keys pressed as a hot key.
    std::bitset<256> m_forwardRelease;
    std::bitset<256> m_hotKeyDown;
    /// The last raw event, until the key event that is its twin comes.
    std::optional<RawKey> m_lastRawKey;

    QHash<SimHostGrabs::Combination, platform::EventTaps::TapRef> m_claims;
    QSet<SimHostGrabs::Combination> m_grabbed;
    ScheduledHandle m_grabSync;

    quint64 m_hostEventCount = 0;
};

} // namespace quillora::sim
