#include "common/PaintDensity.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

double paintPixelRatio(const QPainter& painter)
{
    const double ratio = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    return std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0;
}

} // namespace quillora
