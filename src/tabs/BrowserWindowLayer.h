#pragma once

#include "platform/Types.h"

#include <QRectF>

namespace quillora {

/// One on-screen window of the window-server list, as far as occlusion needs it.
struct BrowserWindowLayer {
    quint32 id = 0;
    platform::ProcessID processID = 0;
    /// The window level; 0 for ordinary windows.
    int layer = 0;
    double alpha = 1.0;
    /// Top-left-origin screen coordinates.
    QRectF frame;

    bool operator==(const BrowserWindowLayer&) const = default;
};

} // namespace quillora
