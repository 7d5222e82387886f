#include "common/PaintDensity.h"

#include "common/DropShadow.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

} // namespace quillora
