#pragma once

#include <QPointF>
#include <QtGlobal>

namespace quillora::platform {

/// The mouse pointer, in global display coordinates (top-left origin, y down).
class Pointer {
public:
    virtual ~Pointer() = default;
    virtual QPointF location() const = 0;

    /// Moves the pointer without posting an event (CGWarpMouseCursorPosition). Main thread.
    virtual void warp(const QPointF& location) = 0;

    /// Creates a mouse-moved event at `location` (no event source, left button) and posts it at
    /// the HID event tap, so that the system and the applications see the pointer there.
    /// Returns false when the event could not be created (nothing is posted). Main thread.
    virtual bool postMouseMoved(const QPointF& location) = 0;

    /// Connects (true) or disconnects (false) mouse movement and the cursor position
    /// (CGAssociateMouseAndMouseCursorPosition). While disconnected the mouse and the trackpad
    /// no longer move the cursor. Returns the error status, 0 on success. Any thread.
    virtual qint32 associateMouseAndCursorPosition(bool connected) = 0;
};

} // namespace quillora::platform
