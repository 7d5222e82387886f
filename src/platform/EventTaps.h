#pragma once

#include <QtGlobal>

namespace quillora::platform {

/// Event taps of the window server: a tap sees the keyboard, pointer-motion or scroll events of
/// the whole session before any application does and may swallow them. Taps are created with the events they want, are
/// enabled once installed, can be switched off by the system (a callback that took too long, or
/// user input), and are removed by their owner.
///
/// Creation fails without the Input Monitoring permission. Callbacks run on the main thread (the
/// tap's source lives on the main run loop) and must decide at once.
class EventTaps {
public:
    /// An installed tap; 0 is none.
    using TapRef = quint64;

    enum class Location { hid, session, annotatedSession };
    enum class Placement { headInsert, tailAppend };
    enum class Options { defaultTap, listenOnly };

    /// Event types a callback sees: key down 10, key up 11, flags changed 12, and the two
    /// notices that the system switched the tap off.
    static constexpr quint32 keyDown = 10;
    static constexpr quint32 keyUp = 11;
    static constexpr quint32 flagsChanged = 12;
    /// Pointer motion without a button (5) and with the left (6), right (7) or any other (27)
    /// button held, and the scroll wheel or trackpad scrolling (22).
    static constexpr quint32 mouseMoved = 5;
    static constexpr quint32 leftMouseDragged = 6;
    static constexpr quint32 rightMouseDragged = 7;
    static constexpr quint32 otherMouseDragged = 27;
    static constexpr quint32 scrollWheel = 22;
    /// Button presses and releases: left 1 and 2, right 3 and 4, other 25 and 26.
    static constexpr quint32 leftMouseDown = 1;
    static constexpr quint32 leftMouseUp = 2;
    static constexpr quint32 rightMouseDown = 3;
    static constexpr quint32 rightMouseUp = 4;
    static constexpr quint32 otherMouseDown = 25;
    static constexpr quint32 otherMouseUp = 26;
    static constexpr quint32 tapDisabledByTimeout = 0xFFFFFFFE;
    static constexpr quint32 tapDisabledByUserInput = 0xFFFFFFFF;

    /// The bit of an event type in a tap's mask of events of interest.
    static constexpr quint64 maskBit(quint32 type) { return type < 64 ? quint64(1) << type : 0; }
    /// Key down, key up and flags changed: 0x1C00.
    static constexpr quint64 keyboardMask =
        (quint64(1) << keyDown) | (quint64(1) << keyUp) | (quint64(1) << flagsChanged);

    /// The scroll fields of a scroll-wheel event, as the event's double values: the line deltas
    /// (fields 11 and 12), the fixed-point deltas (93 and 94) and the point deltas (96 and 97).
    /// Axis 1 is vertical, axis 2 horizontal. A device may fill only some of them.
    struct ScrollDeltas {
        double lineAxis1 = 0;
        double lineAxis2 = 0;
        double fixedPtAxis1 = 0;
        double fixedPtAxis2 = 0;
        double pointAxis1 = 0;
        double pointAxis2 = 0;

        bool operator==(const ScrollDeltas&) const = default;
    };

    /// The fields of one event a callback reads: the key fields for keyboard events, the scroll
    /// fields for scroll-wheel events. For the two tap-disabled notices every field is empty.
    struct Event {
        /// Virtual key code (the keyboard key-code field).
        quint16 keyCode = 0;
        /// Event flags: the modifier-flag bits and the others the window server sets.
        quint64 flags = 0;
        bool isAutorepeat = false;
        ScrollDeltas scroll;

        bool operator==(const Event&) const = default;
    };

    /// What a callback answers: let the event go on, or swallow it. A listen-only tap, and every
    /// tap-disabled notice, lets everything go on whatever the answer.
    enum class Verdict { pass, swallow };

    /// A tap callback: the tap, the event type, the event and the user information given at
    /// creation (not retained).
    using Callback = Verdict (*)(TapRef tap, quint32 type, const Event& event, void* userInfo);

    virtual ~EventTaps() = default;

    /// Creates a tap for the event types in `eventsOfInterest` (see `maskBit`), installs it on
    /// the main run loop and returns it, still disabled. Returns 0 when the system refuses (no
    /// Input Monitoring permission) or the arguments are unusable.
    virtual TapRef createTap(Location location, Placement placement, Options options, quint64 eventsOfInterest,
                             Callback callback, void* userInfo) = 0;
    /// Switches a tap on (also after the system switched it off) or off. Unknown taps are ignored.
    virtual void enableTap(TapRef tap) = 0;
    virtual void disableTap(TapRef tap) = 0;
    virtual bool isTapEnabled(TapRef tap) const = 0;
    /// Removes the tap from the run loop and invalidates it. Unknown taps are ignored.
    virtual void removeTap(TapRef tap) = 0;

    /// The state an event source draws its modifier and key state from: its own, the session's
    /// combined state, or the hardware's (the HID system).
    enum class SourceState { privateState, combinedSession, hidSystem };

    /// Makes a keyboard event for `keyCode` (a key down, or a key up), without modifier flags,
    /// from an event source with `state`, and posts it at once to the tap at `location`; the
    /// system then handles it like a key typed on a keyboard. False when the event could not be
    /// made: nothing was posted. Main thread.
    virtual bool postKeyboardEvent(SourceState state, Location location, quint16 keyCode, bool keyDown) = 0;

    /// The modifier flags the session holds now (the combined state of every keyboard, Caps
    /// Lock's bit 0x10000 among them), whether or not a tap is installed. Main thread.
    virtual quint64 currentModifierFlags() const = 0;

    /// Seconds since the last event of `eventType` (a type above, such as `keyDown`) reached the
    /// event source state `state`, whether or not a tap saw it; a very large number (infinity)
    /// when there was none. Any thread.
    virtual double secondsSinceLastEventType(SourceState state, quint32 eventType) const = 0;
};

} // namespace quillora::platform
