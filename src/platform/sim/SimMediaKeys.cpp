/*
 * Simulates the HID tap for system-defined events. `makeEvent` hands the description back unless
 * its data1 was refused. `postToHIDTap` keeps each event with its posting thread, acts on key
 * presses, records the event and notes any level change. Volume and brightness are held as whole
 * sixteenths under one mutex: the scenario setters round to the nearest step and the getters
 * return fractions from 0 to 1.
 */
#include "platform/sim/SimMediaKeys.h"

#include "platform/sim/SimChangeLog.h"
#include "platform/sim/SimRecorder.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace quillora::sim {

namespace {

constexpr int steps = 16;
// The auxiliary control buttons' key types, and the key state of a press, in data1.
constexpr qint64 soundUp = 0;
constexpr qint64 soundDown = 1;
constexpr qint64 brightnessUp = 2;
constexpr qint64 brightnessDown = 3;
constexpr qint64 play = 16;
constexpr qint64 next = 17;
constexpr qint64 previous = 18;
// data1 holds the key type in bits 16 to 31 and the key state in bits 8 to 15, as `actOnLocked`
// unpacks them.
constexpr qint64 keyDown = 0x0A;

QString percent(int sixteenths)
{
    // Rounds to a whole percent: 3 sixteenths is 18.75, shown as "19%".
    return QStringLiteral("%1%").arg(std::lround(sixteenths * 100.0 / steps));
}

int sixteenthsOf(double level)
{
    // A non-finite level counts as 0, and any other is clamped to 0..1 before rounding to a step:
    // 0.53 gives 8.48, so 8 sixteenths.
    return int(std::lround(std::clamp(std::isfinite(level) ? level : 0.0, 0.0, 1.0) * steps));
}

} // namespace

std::optional<platform::MediaKeys::SystemDefinedEvent>
SimMediaKeys::makeEvent(const SystemDefinedEvent& description) const
{
    const QMutexLocker locker(&m_mutex);
    if (m_refused.contains(description.data1))
        return std::nullopt;
    return description;
}

void SimMediaKeys::postToHIDTap(const SystemDefinedEvent& event)
{
    QString change;
    {
        const QMutexLocker locker(&m_mutex);
        m_posted.append({event, QThread::currentThread()});
        change = actOnLocked(event);
    }
    // The change is worked out under the lock, but the recorder and change log are only called
    // after the lock is released.
    m_recorder.record(describe(event));
    if (!change.isEmpty())
        m_changeLog.note(change);
}

QString SimMediaKeys::actOnLocked(const SystemDefinedEvent& event)
{
    // Only presses of auxiliary control buttons act. For example, data1 0x00A00 is a press of
    // sound up (key type 0, state 0x0A). Releases and other events are still kept and recorded by
    // `postToHIDTap`, but change nothing.
    if (event.type != systemDefinedType || event.subtype != auxiliaryControlButtons
        || ((event.data1 >> 8) & 0xFF) != keyDown)
        return {};
    // At either end of the range the key changes nothing, so the log has nothing to tell (a key
    // held at full volume would otherwise repeat the same line).
    const auto step = [](int& level, int by, const QString& what) -> QString {
        const int stepped = std::clamp(level + by, 0, steps);
        if (stepped == level)
            return QString();
        level = stepped;
        return what + percent(level);
    };
    // Play, next and previous change no level and always log a line. Any other key type logs
    // nothing.
    switch ((event.data1 >> 16) & 0xFFFF) {
    case soundUp:
        return step(m_volume, 1, QStringLiteral("Volume up: "));
    case soundDown:
        return step(m_volume, -1, QStringLiteral("Volume down: "));
    case brightnessUp:
        return step(m_brightness, 1, QStringLiteral("Brightness up: "));
    case brightnessDown:
        return step(m_brightness, -1, QStringLiteral("Brightness down: "));
    case play:
        return QStringLiteral("Media key: play/pause");
    case next:
        return QStringLiteral("Media key: next track");
    case previous:
        return QStringLiteral("Media key: previous track");
    default:
        return {};
    }
}

double SimMediaKeys::volume() const
{
    const QMutexLocker locker(&m_mutex);
    // The starting volume of 8 sixteenths reads as 0.5.
    return double(m_volume) / steps;
}

double SimMediaKeys::brightness() const
{
    const QMutexLocker locker(&m_mutex);
    return double(m_brightness) / steps;
}

void SimMediaKeys::setVolume(double volume)
{
    const QMutexLocker locker(&m_mutex);
    m_volume = sixteenthsOf(volume);
}

void SimMediaKeys::setBrightness(double brightness)
{
    const QMutexLocker locker(&m_mutex);
    m_brightness = sixteenthsOf(brightness);
}

QString SimMediaKeys::describe(const SystemDefinedEvent& event)
{
    return QStringLiteral("media-key type=%1 subtype=%2 data1=0x%3 data2=%4 flags=0x%5")
        .arg(event.type)
        .arg(event.subtype)
        .arg(event.data1, 0, 16)
        .arg(event.data2)
        .arg(event.modifierFlags, 0, 16);
}

void SimMediaKeys::refuseMaking(qint64 data1, bool refuse)
{
    const QMutexLocker locker(&m_mutex);
    // Refusing the same data1 twice, or lifting a refusal never made, leaves the set as it was.
    if (refuse)
        m_refused.insert(data1);
    else
        m_refused.remove(data1);
}

QList<SimMediaKeys::Posted> SimMediaKeys::posted() const
{
    const QMutexLocker locker(&m_mutex);
    // Returns a copy, so the caller can read it while other threads keep posting.
    return m_posted;
}

void SimMediaKeys::clearPosted()
{
    const QMutexLocker locker(&m_mutex);
    m_posted.clear();
}

} // namespace quillora::sim
