/*
 * Renders an image into the rounded-square icon shape. The source is scaled to cover the target
 * and centred, then clipped by a rounded rectangle whose two radii both come from the target
 * width.
 */
#include "common/Squircle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillora {

double squircleCornerRadius(const QSizeF& target)
{
    // Example: a target 100 wide gives a radius of 22.3; the height never enters.
    return 0.223 * target.width();
}

QRectF squircleSourceRect(const QSizeF& source, const QSizeF& target)
{
    // A zero or negative source size would divide by zero below, so the target rectangle is
    // returned.
    if (source.width() <= 0 || source.height() <= 0)
        return QRectF(QPointF(0, 0), target);
    // The larger factor makes both axes cover. Example: source 200×100 into 100×100 gives scale 1,
    // drawn 200×100 at x −50, cutting 50 off each side.
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF drawn(source.width() * scale, source.height() * scale);
    return QRectF(QPointF((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2), drawn);
}

QImage squircled(const QImage& source, const QSize& target)
{
    // Filled first so the area outside the clip, and the whole image on the early return, stays
    // transparent.
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (source.isNull() || target.isEmpty())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = squircleCornerRadius(QSizeF(target));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(target)), radius, radius);
    painter.setClipPath(clip);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(squircleSourceRect(QSizeF(source.size()), QSizeF(target)), source);
    return out;
}

} // namespace quillora
