#pragma once

#include <QPointF>
#include <QtGlobal>

#include <functional>

namespace quillora::platform {

/// Global event monitors: a monitor sees copies of the mouse and key events that the window
/// server delivers to other applications (never this program's own events) and cannot change
/// or swallow them. A monitor is installed for a set of event types and stays until its owner
/// removes it. The system may refuse a monitor (then there is none to remove).
///
/// Handlers run on the main thread.
class GlobalEventMonitors {
public:
    /// An installed monitor; 0 is none.
    using MonitorRef = quint64;

    /// Event types a monitor can ask for (the window server's numbering).
    static constexpr quint32 leftMouseDown = 1;
    static constexpr quint32 rightMouseDown = 3;
    static constexpr quint32 otherMouseDown = 25;

    /// The bit of an event type in a monitor's mask.
    static constexpr quint64 maskBit(quint32 type) { return type < 64 ? quint64(1) << type : 0; }
    /// Left, right and other mouse down: 0x200000A.
    static constexpr quint64 mouseDownMask =
        (quint64(1) << leftMouseDown) | (quint64(1) << rightMouseDown) | (quint64(1) << otherMouseDown);

    /// What a handler learns of one event.
    struct Event {
        quint32 type = 0;
        /// Where it happened, in global display coordinates.
        QPointF location;

        bool operator==(const Event&) const = default;
    };

    using Handler = std::function<void(const Event& event)>;

    virtual ~GlobalEventMonitors() = default;

    /// Installs a monitor for the event types in `mask` (see `maskBit`). Returns 0 when the
    /// system refuses it or the arguments are unusable (empty mask, no handler).
    virtual MonitorRef addGlobalMonitor(quint64 mask, Handler handler) = 0;
    /// Removes the monitor; its handler is not called again. Unknown monitors are ignored.
    virtual void removeMonitor(MonitorRef monitor) = 0;
};

} // namespace quillora::platform
