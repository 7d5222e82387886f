#pragma once

#include <QImage>
#include <QRectF>
#include <QVariant>

#include <optional>

namespace quillora::platform {

/// The window server: its list of every window on the desktop, single-window captures and the
/// request for screen-capture access. All calls may be made from any thread.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    /// Options of `copyWindowInfo` and `createImage`, with the system's values.
    enum ListOption : quint32 {
        ListOptionAll = 0,
        ListOptionOnScreenOnly = 1,
        ListOptionOnScreenAboveWindow = 2,
        ListOptionOnScreenBelowWindow = 4,
        ListOptionIncludingWindow = 8,
        ListExcludeDesktopElements = 16,
    };
    enum ImageOption : quint32 {
        ImageDefault = 0,
        ImageBoundsIgnoreFraming = 1, ///< the window alone, without its shadow
        ImageShouldBeOpaque = 2,
        ImageOnlyShadows = 4,
        ImageBestResolution = 8,
        ImageNominalResolution = 16, ///< one pixel per point
    };

    /// CGWindowListCopyWindowInfo: the window list, front to back, relative to window
    /// `relativeToWindow` (0: none). Nothing when the call fails. Normally a QVariantList of
    /// QVariantMap, one per window, with the system's keys ("kCGWindowNumber", "kCGWindowOwnerPID",
    /// "kCGWindowLayer", "kCGWindowBounds" as a map of "X", "Y", "Width", "Height",
    /// "kCGWindowAlpha", "kCGWindowName", "kCGWindowIsOnscreen", ...). The contents are the window
    /// server's and other applications': any key may be missing or hold another type.
    virtual std::optional<QVariant> copyWindowInfo(quint32 listOptions, quint32 relativeToWindow) const = 0;

    /// CGWindowListCreateImage: an image of the windows the options select; a null rectangle
    /// means the selected windows' own bounds. A null image when nothing could be captured
    /// (also when this process may not record the screen).
    virtual QImage createImage(const QRectF& screenBounds, quint32 listOption, quint32 windowID,
                               quint32 imageOptions) const = 0;

    /// CGRequestScreenCaptureAccess: asks the user for Screen Recording access; the system shows
    /// its prompt when the user has not answered yet. Whether access is granted now (an answer
    /// given in the prompt counts only later). The pre-flight check, which never prompts, is
    /// `Permissions::canCaptureScreen`.
    virtual bool requestScreenCaptureAccess() = 0;
};

} // namespace quillora::platform
