#include "platform/sim/SimMediaKeys.h"

#include "platform/sim/SimRecorder.h"

#include <QThread>

namespace quillora::sim {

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
    {
        const QMutexLocker locker(&m_mutex);
        m_posted.append({event, QThread::currentThread()});
    }
    m_recorder.record(describe(event));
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
    if (refuse)
        m_refused.insert(data1);
    else
        m_refused.remove(data1);
}

QList<SimMediaKeys::Posted> SimMediaKeys::posted() const
{
    const QMutexLocker locker(&m_mutex);
    return m_posted;
}

void SimMediaKeys::clearPosted()
{
    const QMutexLocker locker(&m_mutex);
    m_posted.clear();
}

} // namespace quillora::sim
