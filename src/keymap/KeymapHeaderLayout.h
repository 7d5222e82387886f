#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quillora {

/// Puts the Keymap header's circular toggle beside its pill: the pill at its ideal size, the
/// toggle a square as tall as the pill, `spacing` after it. The root view never gives more than
/// the two (the toggles exclude each other by mode); a third child is left unplaced.
struct KeymapHeaderLayout {
    double spacing = 8;

    /// The size of the whole header from the children's ideal sizes, pill first: zero without
    /// children; the pill alone; with a toggle, the pill's width + spacing + its height by its
    /// height.
    QSizeF sizeThatFits(const QList<QSizeF>& idealSizes) const;

    /// Where each child goes in `bounds`, one entry per child; none for children not placed.
    QList<std::optional<QRectF>> placeSubviews(const QRectF& bounds, const QList<QSizeF>& idealSizes) const;
};

} // namespace quillora
