#pragma once

#include "platform/EventTaps.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>

namespace quillora {
class Clock;
}

namespace quillora::sim {

class SimPermissions;
class SimRecorder;

/// Event taps of the simulated desktop. Creating a tap is refused without Input Monitoring.
/// Records "create-tap t<n> <location> <head|tail> <default|listen> 0x<mask>" (or
/// "create-tap refused"), "enable-tap t<n>", "disable-tap t<n>", "remove-tap t<n>" and
/// "post-key <location> <state> <down|up> <code>" (or "post-key refused <down|up> <code>").
///
/// The scenario API types keyboard events, and moves, drags, clicks and scrolls the pointer,
/// through the enabled taps in order (the latest head-inserted tap first), as the window server
/// does; a tap sees only the types in its mask: a tap that swallows an event keeps it
/// from every later tap and from the front application. Main thread only; callbacks run on the
/// calling thread.
class SimEventTaps final : public platform::EventTaps {
public:
    SimEventTaps(SimRecorder& recorder, const SimPermissions& permissions);

    TapRef createTap(Location location, Placement placement, Options options, quint64 eventsOfInterest,
                     Callback callback, void* userInfo) override;
    void enableTap(TapRef tap) override;
    void disableTap(TapRef tap) override;
    bool isTapEnabled(TapRef tap) const override;
    void removeTap(TapRef tap) override;
    /// The flags of the last event typed (`type`), or those a test set since.
    quint64 currentModifierFlags() const override { return m_currentModifierFlags; }
    bool postKeyboardEvent(SourceState state, Location location, quint16 keyCode, bool keyDown) override;
    /// From the time the scenario last typed or posted an event of the type (`type`, `post`),
    /// whatever the state asked for; events the program posts do not count.
    double secondsSinceLastEventType(SourceState state, quint32 eventType) const override;

    // Scenario API.

    /// The clock events are timed with (a test's manual clock); none: the system's.
    void setClock(const Clock* clock);

    /// One keyboard event the program posted.
    struct PostedKey {
        SourceState state = SourceState::hidSystem;
        Location location = Location::hid;
        quint16 keyCode = 0;
        bool keyDown = false;

        bool operator==(const PostedKey&) const = default;
    };
    /// The keyboard events posted, in order.
    const QList<PostedKey>& postedKeys() const { return m_postedKeys; }
    /// The system cannot make the events for which `refuses(keyCode, keyDown)` is true (none
    /// by default); an empty function makes every event again.
    void setKeyboardEventRefusal(std::function<bool(quint16 keyCode, bool keyDown)> refuses)
    {
        m_refusesKeyboardEvent = std::move(refuses);
    }

    /// The taps installed, in the order events pass through them.
    QList<TapRef> taps() const;
    /// Whether the tap swallows what its callback asks it to (made without the listen-only option).
    bool canSwallow(TapRef tap) const;
    /// Runs after a tap is made, switched on or off (by its owner or by the system) or removed;
    /// an empty function stops it.
    void setTapsObserver(std::function<void()> observer) { m_tapsObserver = std::move(observer); }
    /// The mask a tap was created with; 0 for unknown taps.
    quint64 eventsOfInterest(TapRef tap) const;

    /// The user presses or releases a key, or changes the modifiers. Returns the tap that
    /// swallowed the event, or 0 when it reached the front application.
    TapRef type(quint32 type, quint16 keyCode, quint64 flags, bool isAutorepeat = false);
    TapRef keyDown(quint16 keyCode, quint64 flags = 0, bool isAutorepeat = false)
    {
        return type(platform::EventTaps::keyDown, keyCode, flags, isAutorepeat);
    }
    TapRef keyUp(quint16 keyCode, quint64 flags = 0) { return type(platform::EventTaps::keyUp, keyCode, flags); }
    TapRef flagsChanged(quint64 flags, quint16 keyCode = 0)
    {
        return type(platform::EventTaps::flagsChanged, keyCode, flags);
    }

    /// Any event, posted through the taps. Returns the tap that swallowed it, or 0 when it reached
    /// the application under the pointer.
    TapRef post(quint32 type, const Event& event = {});
    /// The user scrolls (a wheel or two fingers on the trackpad).
    TapRef scroll(const ScrollDeltas& deltas)
    {
        Event event;
        event.scroll = deltas;
        return post(platform::EventTaps::scrollWheel, event);
    }

    /// The session's modifier state changes without an event (Caps Lock engaged before the
    /// program started, for instance).
    void setCurrentModifierFlags(quint64 flags) { m_currentModifierFlags = flags; }

    /// The system switches the tap off because its callback was too slow (or because of user
    /// input) and tells the callback so. Returns what the callback answered (the system lets
    /// the notice go on whatever it is).
    platform::EventTaps::Verdict timeOut(TapRef tap);
    platform::EventTaps::Verdict disableByUserInput(TapRef tap);

private:
    struct Tap {
        TapRef ref = 0;
        Location location = Location::session;
        Options options = Options::defaultTap;
        quint64 mask = 0;
        Callback callback = nullptr;
        void* userInfo = nullptr;
        bool enabled = false;
    };

    Tap* find(TapRef tap);
    const Tap* find(TapRef tap) const;
    platform::EventTaps::Verdict switchOff(TapRef tap, quint32 notice);
    void tapsChanged() const;

    SimRecorder& m_recorder;
    const SimPermissions& m_permissions;
    QList<Tap> m_taps;
    TapRef m_nextRef = 1;
    quint64 m_currentModifierFlags = 0;
    QList<PostedKey> m_postedKeys;
    std::function<bool(quint16, bool)> m_refusesKeyboardEvent;
    std::function<void()> m_tapsObserver;

    double now() const;
    // Read from any thread, unlike the rest.
    mutable std::mutex m_timesMutex;
    const Clock* m_clock = nullptr;
    QHash<quint32, double> m_lastEventTimes;
};

} // namespace quillora::sim
