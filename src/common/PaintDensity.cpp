#include "common/PaintDensity.h"

#include "common/DropShadow.h"

#include <algorithm>
#include <cmath>

namespace quillora {

double paintPixelRatio(const QPainter& painter)
{
    const double ratio = DropShadow::pixelRatio(painter);
    return std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0;
}

} // namespace quillora
