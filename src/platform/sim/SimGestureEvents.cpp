/*
 * Simulates trackpad gesture monitors and touch delivery. Monitors live in a SimMonitorList under
 * sort 1 for local and 0 for global. Delivery passes the event's type bit and the sort, so each
 * deliver call reaches only one kind of monitor. Touches become a PadTouchEvent sent at once to
 * the touch-accepting widget under the simulated pointer. The event carries the original touches
 * so touchesOf can hand them back unchanged. Touch events from other sources are converted point
 * by point.
 */
#include "platform/sim/SimGestureEvents.h"

#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimRecorder.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quillora::sim {

// The device is owned here, with system id 1, up to 11 touch points and no buttons, and it
// outlives every event made from it.
SimGestureEvents::SimGestureEvents(SimRecorder& recorder, SimDisplays& displays)
    : m_recorder(recorder),
      m_displays(displays),
      m_touchpad(std::make_unique<QPointingDevice>(
          QStringLiteral("Simulated trackpad"), 1, QInputDevice::DeviceType::TouchPad,
          QPointingDevice::PointerType::Finger,
          QInputDevice::Capability::Position | QInputDevice::Capability::NormalizedPosition, 11, 0))
{ }

SimGestureEvents::~SimGestureEvents() = default;

platform::GestureEvents::MonitorRef SimGestureEvents::add(quint64 mask, Handler handler, bool local)
{
    // A zero mask or an empty handler is refused the same way as a scripted refusal: it is
    // recorded and answered with ref 0.
    if (m_refuses || mask == 0 || !handler) {
        m_recorder.record(QStringLiteral("add-gesture-monitor refused"));
        return 0;
    }
    const MonitorRef ref = m_monitors.add(mask, std::move(handler), local ? 1 : 0);
    m_recorder.record(QStringLiteral("add-gesture-monitor %1 m%2 0x%3")
                          .arg(local ? QStringLiteral("local") : QStringLiteral("global"))
                          .arg(ref)
                          .arg(mask, 0, 16));
    return ref;
}

platform::GestureEvents::MonitorRef SimGestureEvents::addLocalMonitor(quint64 mask, Handler handler)
{
    return add(mask, std::move(handler), true);
}

platform::GestureEvents::MonitorRef SimGestureEvents::addGlobalMonitor(quint64 mask, Handler handler)
{
    return add(mask, std::move(handler), false);
}

void SimGestureEvents::removeMonitor(MonitorRef monitor)
{
    // Only a monitor that was actually removed is recorded; an unknown ref leaves no trace.
    if (m_monitors.remove(monitor))
        m_recorder.record(QStringLiteral("remove-gesture-monitor m%1").arg(monitor));
}

QList<platform::GestureEvents::MonitorRef> SimGestureEvents::monitors() const
{
    return m_monitors.refs();
}

int SimGestureEvents::deliver(const Event& event, bool local)
{
    return m_monitors.deliver(event, maskBit(event.type), local ? 1 : 0);
}

namespace {

/// A touch event that carries its fingers' positions on the pad, as the system's own does.
class PadTouchEvent final : public QTouchEvent {
public:
    PadTouchEvent(QEvent::Type type, const QPointingDevice* device, const QList<QEventPoint>& points,
                  QList<platform::GestureEvents::Touch> touches)
        : QTouchEvent(type, device, Qt::NoModifier, points),
          touches(std::move(touches))
    { }
    const QList<platform::GestureEvents::Touch> touches;
};

// The Unknown state falls through to cancelled.
platform::GestureEvents::TouchPhase touchPhase(QEventPoint::State state)
{
    using Phase = platform::GestureEvents::TouchPhase;
    switch (state) {
    case QEventPoint::State::Pressed:
        return Phase::began;
    case QEventPoint::State::Updated:
        return Phase::moved;
    case QEventPoint::State::Stationary:
        return Phase::stationary;
    case QEventPoint::State::Released:
        return Phase::ended;
    case QEventPoint::State::Unknown:
        break;
    }
    return Phase::cancelled;
}

// Both ended and cancelled become Released, because QEventPoint has no cancelled point state.
QEventPoint::State pointState(platform::GestureEvents::TouchPhase phase)
{
    using Phase = platform::GestureEvents::TouchPhase;
    switch (phase) {
    case Phase::began:
        return QEventPoint::State::Pressed;
    case Phase::moved:
        return QEventPoint::State::Updated;
    case Phase::stationary:
        return QEventPoint::State::Stationary;
    case Phase::ended:
    case Phase::cancelled:
        break;
    }
    return QEventPoint::State::Released;
}

} // namespace

QWidget* SimGestureEvents::touchViewUnderPointer(QEvent::Type type, const QList<Touch>& touches, double timestamp)
{
    // toPoint rounds the pointer to whole pixels for the hit test.
    const QPoint pointer = m_displays.location().toPoint();
    // The topmost window is the one raised last; Qt lists top-level widgets in no stacking
    // order, so the panels that stay on top are preferred, then the last one found.
    QWidget* target = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->geometry().contains(pointer))
            continue;
        QWidget* view = window->childAt(window->mapFromGlobal(pointer));
        if (!view)
            view = window;
        // Climbs from the deepest child to the nearest ancestor that accepts touches, stopping at
        // the window. A plain child inside a touch-accepting view hands the touch to that view.
        while (view && !view->testAttribute(Qt::WA_AcceptTouchEvents))
            view = view == window ? nullptr : view->parentWidget();
        // Among ordinary windows, the first one found keeps the touch. A stays-on-top window found
        // later takes it over, and the last such window wins.
        if (view && (!target || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)))
            target = view;
    }
    if (!target)
        return nullptr;
    // A touchpad's points are where the pointer is; where the fingers are on the pad is told
    // apart from that.
    const QPointF inWindow = target->window()->mapFromGlobal(m_displays.location());
    QList<QEventPoint> points;
    for (const Touch& touch : touches)
        points.append(QEventPoint(int(touch.identity), pointState(touch.phase), inWindow, m_displays.location()));
    PadTouchEvent event(type, m_touchpad.get(), points, touches);
    // Negative times clamp to 0, and seconds become rounded milliseconds; 1.2346 s gives 1235.
    event.setTimestamp(quint64(std::llround(std::max(timestamp, 0.0) * 1000)));
    // sendEvent delivers synchronously, so the event on the stack outlives its handling.
    QApplication::sendEvent(target, &event);
    return target;
}

QList<platform::GestureEvents::Touch> SimGestureEvents::touchesOf(const QTouchEvent& event) const
{
    // An event made by touchViewUnderPointer returns the touches the scenario gave, pad positions
    // included. Any other event falls back to Qt's normalized positions.
    if (const auto* own = dynamic_cast<const PadTouchEvent*>(&event))
        return own->touches;
    QList<Touch> touches;
    for (const QEventPoint& point : event.points())
        touches.append({quint64(point.id()), point.normalizedPosition(), touchPhase(point.state())});
    return touches;
}

} // namespace quillora::sim
