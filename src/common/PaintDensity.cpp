#include "common/PaintDensity.h"

#include "common/DropShadow.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillora {

double paintPixelRatio(const QPainter& painter)
{
    const double ratio = DropShadow::pixelRatio(painter);
    return std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0;
}

bool paintsWholePixels(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() == device.m22()
        && (device.m11() == 1 || device.m11() == 2) && device.dx() == std::round(device.dx())
        && device.dy() == std::round(device.dy());
}

void drawImagePixels(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source)
{
    if (image.isNull() || source.isEmpty())
        return;
    const QTransform device = painter.deviceTransform();
    const double ratio = image.devicePixelRatio();
    if (device.type() <= QTransform::TxScale && device.m11() == device.m22() && std::abs(device.m11() - ratio) < 1e-9) {
        const QPointF pixel = device.map(at);
        const QPoint snapped(int(std::lround(pixel.x())), int(std::lround(pixel.y())));
        painter.save();
        // Device pixels straight: no transform left for the copy to go through.
        painter.setWorldTransform(device.inverted(), true);
        painter.drawImage(QRectF(QPointF(snapped), QSizeF(source.size())), image, QRectF(source));
        painter.restore();
        return;
    }
    const QRectF target(at, QSizeF(source.size()) / ratio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, QRectF(source));
    painter.restore();
}

QRect visiblePixels(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage argb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image;
    if (!argb.hasAlphaChannel())
        return argb.rect();
    int left = argb.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int first = 0;
        while (first < argb.width() && qAlpha(row[first]) == 0)
            ++first;
        if (first == argb.width())
            continue;
        int last = argb.width() - 1;
        while (qAlpha(row[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

int clearImageRows(QImage& image, int from, qsizetype bytes)
{
    if (from >= image.height())
        return image.height();
    const qsizetype line = image.bytesPerLine();
    const int rows = bytes < 0 ? image.height() : int(std::max<qsizetype>(1, bytes / line));
    const int end = std::min(image.height(), from + rows);
    // Transparent is all zeros; the lines of an image follow one another.
    std::memset(image.scanLine(from), 0, size_t(line) * size_t(end - from));
    return end;
}

} // namespace quillora
