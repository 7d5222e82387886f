#pragma once

#include "platform/GestureEvents.h"
#include "platform/sim/SimMonitorList.h"

#include <QEvent>
#include <QList>

#include <memory>

class QPointingDevice;
class QWidget;

namespace quillora::sim {

class SimDisplays;
class SimRecorder;

/// Trackpad gesture events of the simulated desktop. Records "add-gesture-monitor <local|global>
/// m<n> 0x<mask>" (or "add-gesture-monitor refused") and "remove-gesture-monitor m<n>".
///
/// The scenario API stands for the user's fingers on the trackpad: a gesture event handed to
/// this program goes to its local monitors, one handed to another application to its global
/// monitors, each to the monitors that asked for its type in the order they were installed.
/// Touches can also go, as Qt touch events of a touchpad device, to the program's view under the
/// pointer that accepts touches. Main thread only; handlers run on the calling thread.
class SimGestureEvents final : public platform::GestureEvents {
public:
    SimGestureEvents(SimRecorder& recorder, SimDisplays& displays);
    ~SimGestureEvents() override;

    MonitorRef addLocalMonitor(quint64 mask, Handler handler) override;
    MonitorRef addGlobalMonitor(quint64 mask, Handler handler) override;
    void removeMonitor(MonitorRef monitor) override;
    /// The touches as `touchViewUnderPointer` gave them; for a touch event from elsewhere, each
    /// point where Qt puts it on the touchpad.
    QList<Touch> touchesOf(const QTouchEvent& event) const override;

    // Scenario API.

    /// Every monitor asked for from now on is refused.
    void setRefusesMonitors(bool refuses) { m_refuses = refuses; }
    /// The monitors installed, in installation order.
    QList<MonitorRef> monitors() const;
    /// The event goes to the program (local monitors) or to another application (global
    /// monitors). Returns how many monitors saw it.
    int deliverToProgram(const Event& event) { return deliver(event, true); }
    int deliverToOtherApplication(const Event& event) { return deliver(event, false); }

    /// The touches go, as one Qt touch event (`type`: begin, update, end or cancel) at
    /// `timestamp` (seconds of uptime, kept to the millisecond), to the touch-accepting view of
    /// the program's topmost visible window under the pointer, every point at the pointer as a
    /// touchpad's are; their positions on the pad come with the event. Returns that view, or none
    /// when no such view is there.
    QWidget* touchViewUnderPointer(QEvent::Type type, const QList<Touch>& touches, double timestamp);
    /// The touchpad the touch events come from.
    const QPointingDevice& touchpad() const { return *m_touchpad; }

private:
    MonitorRef add(quint64 mask, Handler handler, bool local);
    int deliver(const Event& event, bool local);

    SimRecorder& m_recorder;
    SimDisplays& m_displays;
    std::unique_ptr<QPointingDevice> m_touchpad;
    // Local monitors are of sort 1, global ones of sort 0.
    SimMonitorList<Event> m_monitors;
    bool m_refuses = false;
};

} // namespace quillora::sim
