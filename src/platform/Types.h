#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

namespace quillora::platform {

using ProcessID = qint32;

/// How a running application takes part in the desktop.
enum class ActivationPolicy { Regular, Accessory, Prohibited };

/// One running application as the workspace reports it.
struct RunningApplication {
    ProcessID processID = 0;
    QString bundleIdentifier; ///< Empty when the application has none.
    QString localizedName;
    QString bundlePath;       ///< Empty when the application has no bundle.
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    bool isHidden = false;
    bool isTerminated = false;

    bool operator==(const RunningApplication&) const = default;
};

/// One display. Frames are in global display coordinates: origin at the top-left corner of the
/// main display, y growing downwards.
struct Screen {
    quint32 displayID = 0;
    QString name;
    QRectF frame;
    QRectF visibleFrame;
    double backingScaleFactor = 2.0;
    /// Highest refresh rate the display supports; 0 when unknown.
    double maximumFramesPerSecond = 60.0;
    bool isBuiltIn = false;

    bool operator==(const Screen&) const = default;
};

} // namespace quillora::platform
