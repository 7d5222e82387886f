#pragma once

#include <QImage>
#include <QSizeF>

#include <atomic>
#include <optional>

namespace quillora {

class Clock;
class PerformanceProfile;

namespace platform {
class Permissions;
class WindowServer;
} // namespace platform

/// Captures the image of one window for the previews. Re-entrant; any thread.
class WindowCapture {
public:
    /// Captures are recorded in `performanceProfile` (which keeps them only while a Keymap
    /// session is open).
    WindowCapture(const platform::Permissions& permissions, const platform::WindowServer& windowServer,
                  const Clock& clock, PerformanceProfile& performanceProfile);

    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    /// The image of one window without its shadow, shrunk to fit `maximumSize` (never enlarged).
    /// None without the Screen Recording permission (never asked for here) or when the window
    /// cannot be captured. Each capture is recorded in the performance profile with its
    /// duration (from before the permission check to after the shrinking) and pixel count, each
    /// failure as a failure.
    std::optional<QImage> previewImage(quint32 windowID, const QSizeF& maximumSize) const;

    /// Whether the Keymap has asked for Screen Recording access in this process (it asks once).
    bool didRequestScreenCaptureAccess() const { return m_didRequestScreenCaptureAccess; }
    void setDidRequestScreenCaptureAccess() { m_didRequestScreenCaptureAccess = true; }

    /// Shrinks `image` to fit `maximumSize`, keeping its aspect ratio up to whole pixels; an
    /// image that fits already comes back unchanged.
    static QImage downsamplePreview(const QImage& image, const QSizeF& maximumSize);

private:
    const platform::Permissions& m_permissions;
    const platform::WindowServer& m_windowServer;
    const Clock& m_clock;
    PerformanceProfile& m_performanceProfile;
    std::atomic<bool> m_didRequestScreenCaptureAccess{false};
};

} // namespace quillora
