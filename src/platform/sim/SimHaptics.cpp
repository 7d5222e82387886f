#include "platform/sim/SimHaptics.h"

#include "base/Scheduler.h"
#include "platform/sim/SimRecorder.h"

#include <QThread>

#include <chrono>

namespace quillora::sim {

void SimHaptics::perform(platform::HapticPattern pattern)
{
    {
        const QMutexLocker locker(&m_mutex);
        const double uptime = m_clock
            ? m_clock->uptime()
            : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        m_pulses.append({pattern, uptime, QThread::currentThread()});
    }
    m_recorder.record(QStringLiteral("haptic ") + platform::toString(pattern));
}

void SimHaptics::setClock(const Clock* clock)
{
    const QMutexLocker locker(&m_mutex);
    m_clock = clock;
}

QList<SimHaptics::Pulse> SimHaptics::pulses() const
{
    const QMutexLocker locker(&m_mutex);
    return m_pulses;
}

void SimHaptics::clearPulses()
{
    const QMutexLocker locker(&m_mutex);
    m_pulses.clear();
}

} // namespace quillora::sim
