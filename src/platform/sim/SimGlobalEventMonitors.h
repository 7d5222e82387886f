#pragma once

#include "platform/GlobalEventMonitors.h"
#include "platform/sim/SimMonitorList.h"

#include <QList>

namespace quillora::sim {

class SimRecorder;

/// Global event monitors of the simulated desktop. Records "add-global-monitor m<n> 0x<mask>"
/// (or "add-global-monitor refused") and "remove-global-monitor m<n>".
///
/// The scenario API stands for the user clicking in another application's window: the click is
/// handed to every installed monitor that asked for its type, in the order they were installed.
/// Clicks in the program's own windows never come this way (they are the program's own events).
/// Main thread only; handlers run on the calling thread.
class SimGlobalEventMonitors final : public platform::GlobalEventMonitors {
public:
    explicit SimGlobalEventMonitors(SimRecorder& recorder);

    MonitorRef addGlobalMonitor(quint64 mask, Handler handler) override;
    void removeMonitor(MonitorRef monitor) override;

    // Scenario API.

    /// Every monitor asked for from now on is refused (as when the system denies it).
    void setRefusesMonitors(bool refuses) { m_refuses = refuses; }
    /// The monitors installed, in installation order.
    QList<MonitorRef> monitors() const;
    /// The user presses a mouse button over another application at `location`. Returns how many
    /// monitors saw it.
    int mouseDownInOtherApplication(quint32 type, const QPointF& location);

private:
    SimRecorder& m_recorder;
    SimMonitorList<Event> m_monitors;
    bool m_refuses = false;
};

} // namespace quillora::sim
