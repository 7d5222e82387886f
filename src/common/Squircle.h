#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

namespace quillora {

/// The application icon's rounded square: corner radius 0.223 of the target's width (for both
/// radii, also on a non-square target).
double squircleCornerRadius(const QSizeF& target);

/// Where the whole source lands in the target: scaled to fill (aspect-fill) and centred, so a
/// source of another shape is cut at two edges.
QRectF squircleSourceRect(const QSizeF& source, const QSizeF& target);

/// A new image of `target` pixels: `source` aspect-filled and centred, clipped to the rounded
/// square. The source is not changed. A null source gives a transparent image.
QImage squircled(const QImage& source, const QSize& target);

} // namespace quillora
