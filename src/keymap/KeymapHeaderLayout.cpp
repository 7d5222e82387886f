/*
 * Places the header's pill at the top left and, when there is a second size, a square toggle as
 * tall as the pill to its right. Sizes after the second get no frame.
 */
#include "keymap/KeymapHeaderLayout.h"

namespace quillora {

QSizeF KeymapHeaderLayout::sizeThatFits(const QList<QSizeF>& idealSizes) const
{
    if (idealSizes.isEmpty())
        return {0, 0};
    const QSizeF pill = idealSizes.first();
    if (idealSizes.size() == 1)
        return pill;
    // With a 200 by 32 pill and a spacing of 8, the pair needs 240 by 32; the toggle's own size is
    // ignored.
    return {pill.width() + spacing + pill.height(), pill.height()};
}

QList<std::optional<QRectF>> KeymapHeaderLayout::placeSubviews(const QRectF& bounds,
                                                               const QList<QSizeF>& idealSizes) const
{
    // Every frame starts as none, so frames past the second stay none.
    QList<std::optional<QRectF>> frames(idealSizes.size());
    if (idealSizes.isEmpty())
        return frames;
    const QSizeF pill = idealSizes.first();
    frames[0] = QRectF(bounds.topLeft(), pill);
    if (idealSizes.size() >= 2)
        frames[1] = QRectF(bounds.left() + pill.width() + spacing, bounds.top(), pill.height(), pill.height());
    return frames;
}

} // namespace quillora
