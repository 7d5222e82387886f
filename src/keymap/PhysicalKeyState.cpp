#include "keymap/PhysicalKeyState.h"

#include <QGuiApplication>

namespace quillora {

namespace {

// The X server sends the release and the press of a repeat together; this covers their way to
// the main thread while it is busy, and stays below the time anyone takes to let go of a key and
// press it again.
constexpr double x11SettleTime = 0.05;

} // namespace

double PhysicalKeyState::hostSettleTime()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") ? x11SettleTime : 0.0;
}

PhysicalKeyState::PhysicalKeyState(Scheduler& scheduler, double settleTime)
    : m_scheduler(scheduler)
{
    setSettleTime(settleTime);
}

PhysicalKeyState::~PhysicalKeyState()
{
    reset();
}

PhysicalKeyState::Press PhysicalKeyState::press(quint16 keyCode, bool markedRepeat, quint64 timestamp)
{
    settleOthers(keyCode);
    const auto pending = m_pending.constFind(keyCode);
    if (pending != m_pending.cend()) {
        // A press stamped well after the release was not its other half: the key went up and
        // down again while the main thread was busy.
        const bool later = !markedRepeat && timestamp != 0 && pending->timestamp != 0
            && timestamp > pending->timestamp + quint64(m_settleTime * 1000);
        if (later) {
            settle(keyCode);
            m_down.insert(keyCode);
            return Press::first;
        }
        pending->timer.cancel();
        m_pending.remove(keyCode);
        return Press::repeat;
    }
    if (markedRepeat || m_down.contains(keyCode)) {
        // A repeat of a key that went down before we looked is still a key held down.
        m_down.insert(keyCode);
        return Press::repeat;
    }
    m_down.insert(keyCode);
    return Press::first;
}

PhysicalKeyState::Release PhysicalKeyState::release(quint16 keyCode, bool markedRepeat, quint64 timestamp)
{
    settleOthers(keyCode);
    if (markedRepeat)
        return Release::repeat;
    if (m_pending.contains(keyCode))
        return Release::pending; // a second release without a press between: still the one
    if (m_settleTime <= 0 || !m_down.contains(keyCode)) {
        m_down.remove(keyCode);
        return Release::now;
    }
    PendingRelease pending;
    pending.timestamp = timestamp;
    pending.timer = m_scheduler.postAfter(m_settleTime, [this, keyCode] { settle(keyCode); });
    m_pending.insert(keyCode, pending);
    return Release::pending;
}

void PhysicalKeyState::settle(quint16 keyCode)
{
    const auto pending = m_pending.find(keyCode);
    if (pending == m_pending.end())
        return;
    pending->timer.cancel();
    m_pending.erase(pending);
    m_down.remove(keyCode);
    // Last: the report may reset this state.
    if (onRelease)
        onRelease(keyCode);
}

void PhysicalKeyState::settleOthers(quint16 keyCode)
{
    if (m_pending.isEmpty() || (m_pending.size() == 1 && m_pending.contains(keyCode)))
        return;
    const QList<quint16> waiting = m_pending.keys();
    for (const quint16 other : waiting)
        if (other != keyCode)
            settle(other);
}

void PhysicalKeyState::reset()
{
    for (const PendingRelease& pending : std::as_const(m_pending))
        pending.timer.cancel();
    m_pending.clear();
    m_down.clear();
}

} // namespace quillora
