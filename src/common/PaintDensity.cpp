#include "common/PaintDensity.h"

#include "common/DropShadow.h"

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

} // namespace quillora
