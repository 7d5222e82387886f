/*
 * Simulates the window server's event taps. createTap fills an ordered list of taps, putting
 * head-inserted taps at the front. post runs each scenario event through a snapshot of that list,
 * calling each enabled tap whose mask holds the event's bit until a default tap swallows it. Every
 * change to a tap is recorded and reported to the optional taps observer. The time of the last
 * event of each type sits behind a mutex so it can be read from other threads, while the taps,
 * posted keys and modifier flags are not guarded.
 */
#include "platform/sim/SimEventTaps.h"

#include "base/Scheduler.h"
#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimRecorder.h"

#include <chrono>
#include <limits>
#include <utility>

namespace quillora::sim {

namespace {

// Names a tap in the record as "t" followed by its ref; ref 3 gives "t3".
QString tapName(platform::EventTaps::TapRef tap)
{
    return QStringLiteral("t") + QString::number(tap);
}

QString locationText(platform::EventTaps::Location location)
{
    switch (location) {
    case platform::EventTaps::Location::hid:
        return QStringLiteral("hid");
    case platform::EventTaps::Location::session:
        return QStringLiteral("session");
    case platform::EventTaps::Location::annotatedSession:
        return QStringLiteral("annotated-session");
    }
    // Reached only for a value outside the enumerators, which leaves that field of the record
    // empty.
    return {};
}

QString stateText(platform::EventTaps::SourceState state)
{
    switch (state) {
    case platform::EventTaps::SourceState::privateState:
        return QStringLiteral("private");
    case platform::EventTaps::SourceState::combinedSession:
        return QStringLiteral("combined-session");
    case platform::EventTaps::SourceState::hidSystem:
        return QStringLiteral("hid-system");
    }
    return {};
}

} // namespace

SimEventTaps::SimEventTaps(SimRecorder& recorder, const SimPermissions& permissions)
    : m_recorder(recorder),
      m_permissions(permissions)
{ }

SimEventTaps::Tap* SimEventTaps::find(TapRef tap)
{
    for (Tap& t : m_taps)
        if (t.ref == tap)
            return &t;
    return nullptr;
}

const SimEventTaps::Tap* SimEventTaps::find(TapRef tap) const
{
    for (const Tap& t : m_taps)
        if (t.ref == tap)
            return &t;
    return nullptr;
}

platform::EventTaps::TapRef SimEventTaps::createTap(Location location, Placement placement, Options options,
                                                    quint64 eventsOfInterest, Callback callback, void* userInfo)
{
    // A refused tap answers ref 0, which no created tap gets because refs start at 1.
    if (!callback || !m_permissions.canListenToEvents()) {
        m_recorder.record(QStringLiteral("create-tap refused"));
        return 0;
    }
    // A new tap starts disabled, since Tap::enabled defaults to false, so no event reaches it
    // until enableTap.
    Tap tap;
    tap.ref = m_nextRef++;
    tap.location = location;
    tap.options = options;
    tap.mask = eventsOfInterest;
    tap.callback = callback;
    tap.userInfo = userInfo;
    // Head insertion puts the newest tap first: creating t1 and then t2, both at the head, gives
    // the order t2, t1.
    if (placement == Placement::headInsert)
        m_taps.prepend(tap);
    else
        m_taps.append(tap);
    // The mask is written in hex, so a mask of 1024 records "0x400".
    m_recorder.record(QStringLiteral("create-tap %1 %2 %3 %4 0x%5")
                          .arg(tapName(tap.ref), locationText(location),
                               placement == Placement::headInsert ? QStringLiteral("head") : QStringLiteral("tail"),
                               options == Options::defaultTap ? QStringLiteral("default") : QStringLiteral("listen"),
                               QString::number(eventsOfInterest, 16)));
    tapsChanged();
    return tap.ref;
}

void SimEventTaps::enableTap(TapRef tap)
{
    // An unknown ref is ignored: nothing is recorded and the observer is not called.
    if (Tap* t = find(tap)) {
        t->enabled = true;
        m_recorder.record(QStringLiteral("enable-tap ") + tapName(tap));
        tapsChanged();
    }
}

void SimEventTaps::disableTap(TapRef tap)
{
    if (Tap* t = find(tap)) {
        t->enabled = false;
        m_recorder.record(QStringLiteral("disable-tap ") + tapName(tap));
        tapsChanged();
    }
}

bool SimEventTaps::isTapEnabled(TapRef tap) const
{
    const Tap* t = find(tap);
    return t && t->enabled;
}

void SimEventTaps::removeTap(TapRef tap)
{
    // Only the first tap with this ref is removed; an unknown ref does nothing.
    for (qsizetype i = 0; i < m_taps.size(); ++i) {
        if (m_taps[i].ref == tap) {
            m_taps.removeAt(i);
            m_recorder.record(QStringLiteral("remove-tap ") + tapName(tap));
            tapsChanged();
            return;
        }
    }
}

QList<platform::EventTaps::TapRef> SimEventTaps::taps() const
{
    QList<TapRef> refs;
    for (const Tap& t : m_taps)
        refs.append(t.ref);
    return refs;
}

bool SimEventTaps::canSwallow(TapRef tap) const
{
    const Tap* t = find(tap);
    return t && t->options == Options::defaultTap;
}

void SimEventTaps::tapsChanged() const
{
    if (m_tapsObserver)
        m_tapsObserver();
}

quint64 SimEventTaps::eventsOfInterest(TapRef tap) const
{
    const Tap* t = find(tap);
    return t ? t->mask : 0;
}

platform::EventTaps::TapRef SimEventTaps::type(quint32 type, quint16 keyCode, quint64 flags, bool isAutorepeat)
{
    // The session's state changes as the event is posted, before any tap sees it.
    m_currentModifierFlags = flags;
    return post(type, Event{keyCode, flags, isAutorepeat, {}});
}

void SimEventTaps::setClock(const Clock* clock)
{
    const std::lock_guard lock(m_timesMutex);
    m_clock = clock;
}

// Falls back to the steady clock's seconds when no test clock is set. Callers hold m_timesMutex,
// which guards m_clock.
double SimEventTaps::now() const
{
    return m_clock ? m_clock->uptime()
                   : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The source state is ignored. A type never posted answers infinity, which is larger than any
// finite threshold.
double SimEventTaps::secondsSinceLastEventType(SourceState, quint32 eventType) const
{
    const std::lock_guard lock(m_timesMutex);
    const auto last = m_lastEventTimes.constFind(eventType);
    if (last == m_lastEventTimes.constEnd())
        return std::numeric_limits<double>::infinity();
    return now() - *last;
}

platform::EventTaps::TapRef SimEventTaps::post(quint32 type, const Event& event)
{
    {
        const std::lock_guard lock(m_timesMutex);
        // Stored before any tap runs, so even a swallowed event counts as the latest of its type.
        m_lastEventTimes.insert(type, now());
    }
    // A callback may install or remove taps; the event goes through the taps as they were.
    const QList<Tap> taps = m_taps;
    for (const Tap& tap : taps) {
        // Looked up without detaching the shared list: posting an event allocates nothing.
        const Tap* current = std::as_const(*this).find(tap.ref);
        // The live entry is checked rather than the snapshot, so a tap that an earlier callback in
        // this post disabled or removed is skipped.
        if (!current || !current->enabled || !(current->mask & maskBit(type)))
            continue;
        const Verdict verdict = current->callback(tap.ref, type, event, current->userInfo);
        // A listen-only tap that asks to swallow is ignored and the event carries on to later
        // taps.
        if (verdict == Verdict::swallow && tap.options == Options::defaultTap)
            return tap.ref;
    }
    return 0;
}

platform::EventTaps::Verdict SimEventTaps::switchOff(TapRef tap, quint32 notice)
{
    Tap* t = find(tap);
    if (!t)
        return Verdict::pass;
    // The tap is switched off and the observer told before its callback runs, so the callback
    // already finds itself disabled.
    t->enabled = false;
    m_recorder.record(QStringLiteral("tap-disabled ") + tapName(tap)
                      + (notice == tapDisabledByTimeout ? QStringLiteral(" timeout") : QStringLiteral(" user-input")));
    // The callback and userInfo are copied out first, because the observer or the callback may
    // change the tap list and leave t dangling.
    const Callback callback = t->callback;
    void* userInfo = t->userInfo;
    tapsChanged();
    // The notice goes in place of the event type, with an empty event.
    return callback(tap, notice, Event{}, userInfo);
}

platform::EventTaps::Verdict SimEventTaps::timeOut(TapRef tap)
{
    return switchOff(tap, tapDisabledByTimeout);
}

platform::EventTaps::Verdict SimEventTaps::disableByUserInput(TapRef tap)
{
    return switchOff(tap, tapDisabledByUserInput);
}

bool SimEventTaps::postKeyboardEvent(SourceState state, Location location, quint16 keyCode, bool keyDown)
{
    const QString direction = keyDown ? QStringLiteral("down") : QStringLiteral("up");
    // A refused key is recorded but is not added to postedKeys.
    if (m_refusesKeyboardEvent && m_refusesKeyboardEvent(keyCode, keyDown)) {
        m_recorder.record(QStringLiteral("post-key refused %1 %2").arg(direction).arg(keyCode));
        return false;
    }
    m_postedKeys.append({state, location, keyCode, keyDown});
    m_recorder.record(
        QStringLiteral("post-key %1 %2 %3 %4").arg(locationText(location), stateText(state), direction).arg(keyCode));
    return true;
}

} // namespace quillora::sim
