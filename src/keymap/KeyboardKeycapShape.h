#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillora {

/// The outline of a key cap: a rounded rectangle, or for the tall ISO return key an inverted L
/// whose upper part spans the whole width and whose lower part is narrower on the left. Both the
/// key body and its rims follow it.
struct KeyboardKeycapShape {
    /// The ISO return's lower part starts this fraction of the width in from the left (52 of
    /// 243.5 board units, where the backslash key of the home row ends) ...
    static constexpr double isoNotchWidthFraction = 52.0 / 243.5;
    /// ... and its upper part is this fraction of the height high (one row, 219 of 461 units).
    static constexpr double isoNotchHeightFraction = 219.0 / 461.0;

    double cornerRadius = 0;
    bool isISOReversedReturn = false;

    /// The outline in `rect`. The L's five outer corners are rounded with quadratic curves whose
    /// control point is the sharp corner; its inner corner stays sharp.
    QPainterPath path(const QRectF& rect) const;

    bool operator==(const KeyboardKeycapShape&) const = default;
};

} // namespace quillora
