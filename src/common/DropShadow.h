#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillora {

/// Soft shadows for views drawn with QPainter, which has no shadow of its own. Pure functions;
/// any thread.
namespace DropShadow {

/// Blurs an 8-bit alpha image in place by three box blurs of `radius` pixels each way, which
/// comes close to a Gaussian with a standard deviation of about `radius` + 0.5. Radius below 1:
/// unchanged. Each pass costs the same whatever the radius.
void blurAlpha(QImage& alpha, int radius);

/// The shadow `art` casts: an image of its size, black, with its alpha times `opacity`, blurred
/// by `blurRadius` (as `blurAlpha`). Leave room around the art for the blur to spread into.
QImage of(const QImage& art, double opacity, int blurRadius);

/// Draws the shadow an opaque rounded rectangle casts: black at `opacity`, blurred by `radius`
/// points (spreading about 1.5 × `radius` beyond the edge), moved by `offset`, at the painter's
/// density. A large rectangle costs no more than a small one: a small blurred shadow is cut into
/// corners and edges and the edges are stretched. The middle, which the rectangle itself covers,
/// is left out, so `offset` must stay within the corner radius plus the spread.
void drawRoundedRectShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double radius,
                           const QPointF& offset, double opacity);

} // namespace DropShadow

} // namespace quillora
