#include "keymap/KeyboardKeycapShape.h"

#include "common/RoundedRectPath.h"

#include <algorithm>

namespace quillora {

QPainterPath KeyboardKeycapShape::path(const QRectF& rect) const
{
    if (!isISOReversedReturn)
        return roundedRectPath(rect, cornerRadius);
    QPainterPath path;
    const double minX = rect.left();
    const double minY = rect.top();
    const double maxX = rect.right();
    const double maxY = rect.bottom();
    const double nw = rect.width() * isoNotchWidthFraction;
    const double nh = rect.height() * isoNotchHeightFraction;
    // No corner takes more than half of the side it sits on, like a rounded rectangle's; on the
    // L the narrow sides are the upper part's left end and the lower part's bottom.
    const double r = std::max(0.0, std::min(cornerRadius, std::min(rect.width() - nw, nh) / 2));
    path.moveTo(minX + r, minY);
    path.lineTo(maxX - r, minY);
    path.quadTo(maxX, minY, maxX, minY + r);
    path.lineTo(maxX, maxY - r);
    path.quadTo(maxX, maxY, maxX - r, maxY);
    path.lineTo(minX + nw + r, maxY);
    path.quadTo(minX + nw, maxY, minX + nw, maxY - r);
    path.lineTo(minX + nw, minY + nh);
    path.lineTo(minX + r, minY + nh);
    path.quadTo(minX, minY + nh, minX, minY + nh - r);
    path.lineTo(minX, minY + r);
    path.quadTo(minX, minY, minX + r, minY);
    path.closeSubpath();
    return path;
}

} // namespace quillora
