/*
 * Captures one window through the window server and shrinks the result for previews. Each
 * capture's time and pixel count, or its failure, is recorded in the performance profile.
 */
#include "windows/WindowCapture.h"

#include "base/PixelMemory.h"
#include "base/Scheduler.h"
#include "common/PerformanceProfile.h"
#include "platform/Permissions.h"
#include "platform/WindowServer.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

WindowCapture::WindowCapture(const platform::Permissions& permissions, const platform::WindowServer& windowServer,
                             const Clock& clock, PerformanceProfile& performanceProfile)
    : m_permissions(permissions),
      m_windowServer(windowServer),
      m_clock(clock),
      m_performanceProfile(performanceProfile)
{ }

QImage WindowCapture::downsamplePreview(const QImage& image, const QSizeF& maximumSize)
{
    if (image.isNull())
        return image;
    // Per-axis factors: a 1600×1000 image into 400×400 gives 0.25 and 0.4, and the smaller, 0.25,
    // yields 400×250.
    const double horizontal = maximumSize.width() / image.width();
    const double vertical = maximumSize.height() / image.height();
    // An image that fits on both axes is returned as is, so it is never enlarged.
    if (horizontal >= 1 && vertical >= 1)
        return image;
    const double scale = std::min(horizontal, vertical);
    // A scale that is not a positive number (a maximum of zero, or not a number) gives the
    // smallest image rather than a size out of range.
    auto side = [scale](int length) {
        const double scaled = std::floor(double(length) * scale);
        // Each side is at least one pixel and never longer than it was.
        return scaled >= 1 ? int(std::min(scaled, double(length))) : 1;
    };
    const QSize size(side(image.width()), side(image.height()));

    // If the smaller buffer cannot be allocated, the original capture is returned rather than
    // nothing.
    QImage shrunk = PixelMemory::image(size, QImage::Format_ARGB32_Premultiplied);
    if (shrunk.isNull())
        return image;
    // The source's colour space is carried over, or sRGB when it has no valid one.
    shrunk.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb));
    shrunk.fill(Qt::transparent);
    QPainter painter(&shrunk);
    if (!painter.isActive())
        return image;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
    painter.end();
    return shrunk;
}

std::optional<QImage> WindowCapture::previewImage(quint32 windowID, const QSizeF& maximumSize) const
{
    // Timed from before the permission check, so the recorded duration includes it; failures
    // record no duration.
    const double started = m_clock.uptime();
    auto failed = [this]() -> std::optional<QImage> {
        m_performanceProfile.recordPreviewCaptureFailure();
        return std::nullopt;
    };
    if (!m_permissions.canCaptureScreen())
        return failed();
    // Asks for this one window alone, without its framing and at nominal resolution.
    const QImage captured = m_windowServer.createImage(
        QRectF(), platform::WindowServer::ListOptionIncludingWindow, windowID,
        platform::WindowServer::ImageBoundsIgnoreFraming | platform::WindowServer::ImageNominalResolution);
    if (captured.isNull())
        return failed();
    const QImage shrunk = downsamplePreview(captured, maximumSize);
    m_performanceProfile.recordPreviewCapture(m_clock.uptime() - started, double(shrunk.width()) * shrunk.height());
    return shrunk;
}

} // namespace quillora
