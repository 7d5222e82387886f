#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

#include <functional>

class QTouchEvent;

namespace quillora::platform {

/// The window system's trackpad gesture events (begin and end of a gesture, gesture, magnify)
/// with the touches they carry. A local monitor sees those the window server hands to this
/// program and passes each on unchanged; a global monitor sees copies of those handed to other
/// applications. A monitor stays until its owner removes it; the system may refuse one (then
/// there is none to remove).
///
/// Views that accept touches get the trackpad's fingers as Qt touch events of a touchpad
/// device, placed where the pointer is. Qt 6 keeps no position on the pad for such an indirect
/// device (`QEventPoint::normalizedPosition` only maps the global position over the device's
/// screen geometry), so the fingers' positions on the pad are read through `touchesOf`.
///
/// Handlers run on the main thread.
class GestureEvents {
public:
    /// An installed monitor; 0 is none.
    using MonitorRef = quint64;

    /// Event types (the window server's numbering).
    static constexpr quint32 magnify = 30;
    static constexpr quint32 gesture = 29;
    static constexpr quint32 beginGesture = 19;
    static constexpr quint32 endGesture = 20;

    /// The bit of an event type in a monitor's mask.
    static constexpr quint64 maskBit(quint32 type) { return type < 64 ? quint64(1) << type : 0; }
    /// Begin-gesture, end-gesture, gesture and magnify events: 0x60180000.
    static constexpr quint64 gestureMask =
        (quint64(1) << beginGesture) | (quint64(1) << endGesture) | (quint64(1) << gesture) | (quint64(1) << magnify);

    /// A touch's phase; the values are bits so that a mask picks several.
    enum class TouchPhase : quint32 { began = 1, moved = 2, stationary = 4, ended = 8, cancelled = 16 };
    /// Began, moved and stationary: the fingers on the trackpad, resting ones included.
    static constexpr quint32 touchingPhases = 7;

    /// One finger on the trackpad.
    struct Touch {
        /// Stable while the finger stays on the trackpad.
        quint64 identity = 0;
        /// Both coordinates from 0 to 1 across the trackpad.
        QPointF normalizedPosition;
        TouchPhase phase = TouchPhase::began;

        bool operator==(const Touch&) const = default;
    };

    struct Event {
        quint32 type = 0;
        /// Every touch of the event, in any phase.
        QList<Touch> touches;
        /// Seconds of system uptime.
        double timestamp = 0;
        /// The magnification of a magnify event; 0 for the others.
        double magnification = 0;

        bool operator==(const Event&) const = default;
    };

    using Handler = std::function<void(const Event& event)>;

    virtual ~GestureEvents() = default;

    /// Installs a monitor of this program's own events of the types in `mask`. Returns 0 when
    /// the system refuses it or the arguments are unusable (empty mask, no handler).
    virtual MonitorRef addLocalMonitor(quint64 mask, Handler handler) = 0;
    /// Installs a monitor of other applications' events of the types in `mask`. Returns 0 as
    /// `addLocalMonitor` does.
    virtual MonitorRef addGlobalMonitor(quint64 mask, Handler handler) = 0;
    /// Removes the monitor; its handler is not called again. Unknown monitors are ignored.
    virtual void removeMonitor(MonitorRef monitor) = 0;

    /// The fingers of a touch event the window system delivered to one of the program's views,
    /// in the event's order: each with its identity, its phase and its position on the pad as
    /// the system measured it. Main thread, while the event is being delivered.
    virtual QList<Touch> touchesOf(const QTouchEvent& event) const = 0;
};

} // namespace quillora::platform
