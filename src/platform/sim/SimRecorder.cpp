/*
 * Collects desktop actions as strings under a mutex, so tests can read, filter, drain or reset
 * them from any thread.
 */
#include "platform/sim/SimRecorder.h"

namespace quillora::sim {

void SimRecorder::record(const QString& action)
{
    QMutexLocker lock(&m_mutex);
    m_actions.append(action);
}

QStringList SimRecorder::actions() const
{
    QMutexLocker lock(&m_mutex);
    return m_actions;
}

QStringList SimRecorder::take()
{
    QMutexLocker lock(&m_mutex);
    // Swapping under one lock empties the log and hands back its contents atomically, so no action
    // is lost or returned twice.
    QStringList out;
    out.swap(m_actions);
    return out;
}

void SimRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_actions.clear();
}

QStringList SimRecorder::actionsWithPrefix(const QString& prefix) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto& a : m_actions)
        if (a.startsWith(prefix))
            out.append(a);
    return out;
}

} // namespace quillora::sim
