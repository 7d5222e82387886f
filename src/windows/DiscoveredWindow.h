#pragma once

#include "platform/Types.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace quillora {

/// One window of the window server's list, as the window service reads it.
struct DiscoveredWindow {
    /// The window-server window number.
    quint32 id = 0;
    /// The process that owns the window.
    platform::ProcessID processID = 0;
    /// The window's name in the list, trimmed; empty when the list gives none (as it does for
    /// every window while this program may not record the screen).
    QString title;
    /// Bounds in global display coordinates (top-left origin, y down), in points.
    QRectF frame;
    /// The list marks the window as on screen; false when it says nothing.
    bool isOnscreen = false;

    bool operator==(const DiscoveredWindow&) const = default;
};

} // namespace quillora
