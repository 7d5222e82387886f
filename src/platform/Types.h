#pragma once

#include <QFlags>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace quillora::platform {

using ProcessID = qint32;

/// How a running application takes part in the desktop.
enum class ActivationPolicy { Regular, Accessory, Prohibited };

/// "regular", "accessory" or "prohibited" (for logs and the recorder).
QString toString(ActivationPolicy policy);

/// One running application as the workspace reports it.
struct RunningApplication {
    ProcessID processID = 0;
    QString bundleIdentifier; ///< Empty when the application has none.
    QString localizedName;
    QString bundlePath; ///< Empty when the application has no bundle.
    ActivationPolicy activationPolicy = ActivationPolicy::Regular;
    bool isHidden = false;
    bool isTerminated = false;
    QString executablePath; ///< Empty when unknown.

    bool operator==(const RunningApplication&) const = default;
};

/// How an application is asked to come forward (the AppKit activation option bits).
enum class ActivationOption : unsigned {
    AllWindows = 1, ///< bring all of its windows forward, not only the key window
    IgnoringOtherApps = 2, ///< come forward even when the asking program is not active
};
Q_DECLARE_FLAGS(ActivationOptions, ActivationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ActivationOptions)

/// "all-windows", "all-windows,ignoring-other-apps" or "none" (for logs and the recorder).
QString toString(ActivationOptions options);

/// How the workspace opens an application bundle.
struct OpenConfiguration {
    bool activates = true;
    bool addsToRecentItems = true;
    bool createsNewApplicationInstance = false;
    bool allowsRunningApplicationSubstitution = true;
    bool promptsUserIfNeeded = true;

    bool operator==(const OpenConfiguration&) const = default;
};

/// The options that are on, comma-separated ("activates,adds-to-recents"), or "none".
QString toString(const OpenConfiguration& configuration);

/// A failed file or workspace operation: the system's error code and its message.
struct FileError {
    int code = 0;
    QString message;

    bool operator==(const FileError&) const = default;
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

/// The first of `screens` whose frame holds `point`; none when no frame does. Frames hold their
/// left and top edges but not their right and bottom ones, so a point on the seam between two
/// displays belongs to exactly one of them.
std::optional<Screen> screenContaining(const QList<Screen>& screens, const QPointF& point);

/// Whether a value that came through the layer (a window-list entry, an Accessibility attribute)
/// is what the system calls a number: a Boolean or any integer or floating-point type, as the
/// system's number objects hold Booleans too. Text that looks like a number is not one.
bool isNumberValue(const QVariant& value);

} // namespace quillora::platform
