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
    const MonitorRef ref = m_nextRef++;
    m_monitors.append(Monitor{ref, mask, std::move(handler)});
    m_recorder.record(QStringLiteral("add-global-monitor m%1 0x%2").arg(ref).arg(mask, 0, 16));
    return ref;
}

void SimGlobalEventMonitors::removeMonitor(MonitorRef monitor)
{
    for (qsizetype i = 0; i < m_monitors.size(); ++i) {
        if (m_monitors[i].ref == monitor) {
            m_monitors.removeAt(i);
            m_recorder.record(QStringLiteral("remove-global-monitor m%1").arg(monitor));
            return;
        }
    }
}

QList<platform::GlobalEventMonitors::MonitorRef> SimGlobalEventMonitors::monitors() const
{
    QList<MonitorRef> refs;
    for (const Monitor& m : m_monitors)
        refs.append(m.ref);
    return refs;
}

int SimGlobalEventMonitors::mouseDownInOtherApplication(quint32 type, const QPointF& location)
{
    const Event event{type, location};
    // A handler may remove monitors (its own included), so each is looked up again before its turn.
    int seen = 0;
    for (const MonitorRef ref : monitors()) {
        Handler handler;
        for (const Monitor& m : m_monitors)
            if (m.ref == ref && (m.mask & maskBit(type)))
                handler = m.handler;
        if (!handler)
            continue;
        ++seen;
        handler(event);
    }
    return seen;
}

} // namespace quillora::sim
