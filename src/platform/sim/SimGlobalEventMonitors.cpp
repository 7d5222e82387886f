#include "platform/sim/SimGlobalEventMonitors.h"

#include "platform/sim/SimRecorder.h"

namespace quillora::sim {

SimGlobalEventMonitors::SimGlobalEventMonitors(SimRecorder& recorder)
    : m_recorder(recorder)
{ }

platform::GlobalEventMonitors::MonitorRef SimGlobalEventMonitors::addGlobalMonitor(quint64 mask, Handler handler)
{
    if (m_refuses || mask == 0 || !handler) {
        m_recorder.record(QStringLiteral("add-global-monitor refused"));
        return 0;
    }
    const MonitorRef ref = m_monitors.add(mask, std::move(handler));
    m_recorder.record(QStringLiteral("add-global-monitor m%1 0x%2").arg(ref).arg(mask, 0, 16));
    return ref;
}

void SimGlobalEventMonitors::removeMonitor(MonitorRef monitor)
{
    if (m_monitors.remove(monitor))
        m_recorder.record(QStringLiteral("remove-global-monitor m%1").arg(monitor));
}

QList<platform::GlobalEventMonitors::MonitorRef> SimGlobalEventMonitors::monitors() const
{
    return m_monitors.refs();
}

int SimGlobalEventMonitors::mouseDownInOtherApplication(quint32 type, const QPointF& location)
{
    return m_monitors.deliver(Event{type, location}, maskBit(type));
}

} // namespace quillora::sim
