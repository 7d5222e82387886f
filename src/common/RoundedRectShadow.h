#pragma once

#include "common/DropShadow.h"

class QPainter;

namespace quillora {

/// The shadow of a rounded rectangle of any size, drawn in nine pieces from one small rendering
/// of a rectangle with the same corners: the corners are copied, the edges stretched along their
/// length and the middle filled. A large shadow then costs little more than filling its area,
/// where blurring or resampling all of it would take far longer; the rendering stays valid for
/// as long as the shadow, the corner radius and the resolution do.
class RoundedRectShadow {
public:
    /// Renders the corners for `pixelRatio` pixels per point.
    RoundedRectShadow(const DropShadow& shadow, double cornerRadius, double pixelRatio);

    /// Whether this rendering serves that shadow.
    bool isFor(const DropShadow& shadow, double cornerRadius, double pixelRatio) const;

    /// Paints the shadow of the rounded rectangle `rect` (corner radius as given; held at half
    /// the shorter side like any rounded rectangle's). A rectangle too small to have straight
    /// edges between its corners has its shadow rendered whole.
    void paint(QPainter& p, const QRectF& rect) const;

private:
    DropShadow m_shadow;
    double m_cornerRadius = 0;
    double m_pixelRatio = 1;
    // The corner pieces reach this far into the rectangle from each edge, in points.
    double m_inset = 0;
    // The rendered rectangle: square, two corner pieces and a one-point strip across.
    double m_side = 0;
    DropShadow::Image m_patch;
};

} // namespace quillora
