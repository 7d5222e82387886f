#include "common/RoundedRectPath.h"

#include <algorithm>

namespace quillora {

QPainterPath roundedRectPath(const QRectF& rect, double cornerRadius)
{
    // QPainterPath would hold each direction at half its own side, which stretches the corners
    // of a long thin rectangle.
    const double r = std::max(0.0, std::min(cornerRadius, std::min(rect.width(), rect.height()) / 2));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace quillora
