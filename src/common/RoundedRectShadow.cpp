#include "common/RoundedRectShadow.h"

#include "common/RoundedRectPath.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

RoundedRectShadow::RoundedRectShadow(const DropShadow& shadow, double cornerRadius, double pixelRatio)
    : m_shadow(shadow),
      m_cornerRadius(cornerRadius),
      m_pixelRatio(pixelRatio)
{
    // Past the corner's curve and the blur's reach every row and column of the shadow is the
    // same, so one point of it can be stretched over any length. Whole points keep the pieces
    // on whole pixels.
    const double corner = std::isfinite(cornerRadius) ? std::max(cornerRadius, 0.0) : 0.0;
    const double blur = std::isfinite(shadow.radius) ? std::max(shadow.radius, 0.0) : 0.0;
    m_inset = std::ceil(corner + 1.5 * blur + 1);
    m_side = 2 * m_inset + 1;
    m_patch = shadow.render(roundedRectPath(QRectF(0, 0, m_side, m_side), cornerRadius), pixelRatio,
                            DropShadow::Sampling::full);
}

bool RoundedRectShadow::isFor(const DropShadow& shadow, double cornerRadius, double pixelRatio) const
{
    return m_shadow == shadow && m_cornerRadius == cornerRadius && m_pixelRatio == pixelRatio;
}

void RoundedRectShadow::paint(QPainter& p, const QRectF& rect) const
{
    if (rect.width() < m_side || rect.height() < m_side || m_patch.image.isNull()) {
        m_shadow.render(roundedRectPath(rect, m_cornerRadius), m_pixelRatio, DropShadow::Sampling::full).draw(p);
        return;
    }
    // The patch's image without the offset, in the patch's own points.
    const QRectF image = m_patch.rect.translated(-m_shadow.offset);
    const double sourceX[] = {image.left(), m_inset, m_side - m_inset, image.right()};
    const double sourceY[] = {image.top(), m_inset, m_side - m_inset, image.bottom()};
    const double targetX[] = {rect.left() + image.left(), rect.left() + m_inset, rect.right() - m_inset,
                              rect.right() + image.right() - m_side};
    const double targetY[] = {rect.top() + image.top(), rect.top() + m_inset, rect.bottom() - m_inset,
                              rect.bottom() + image.bottom() - m_side};
    const double ratio = m_patch.image.devicePixelRatio();

    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target =
                QRectF(QPointF(targetX[column], targetY[row]), QPointF(targetX[column + 1], targetY[row + 1]))
                    .translated(m_shadow.offset);
            if (row == 1 && column == 1) {
                p.fillRect(target, m_shadow.color); // the blur does not reach the middle
                continue;
            }
            const QRectF source(QPointF(sourceX[column] - image.left(), sourceY[row] - image.top()) * ratio,
                                QPointF(sourceX[column + 1] - image.left(), sourceY[row + 1] - image.top()) * ratio);
            p.drawImage(target, m_patch.image, source);
        }
    }
    p.restore();
}

} // namespace quillora
