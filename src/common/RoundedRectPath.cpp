#include "common/RoundedRectPath.h"

#include <algorithm>
#include <cmath>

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

QRect roundedRectInterior(const QRectF& rect, double inset)
{
    const double clear = std::max(inset, 0.0) + 1;
    const QRectF inner = rect.adjusted(clear, clear, -clear, -clear);
    if (inner.isEmpty() || !inner.isValid())
        return {};
    const int left = int(std::ceil(inner.left()));
    const int top = int(std::ceil(inner.top()));
    const int right = int(std::floor(inner.right()));
    const int bottom = int(std::floor(inner.bottom()));
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

} // namespace quillora
