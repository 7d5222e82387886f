#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillora {

/// A rounded rectangle with circular corners of `cornerRadius`, held at half the shorter side
/// (a larger radius gives a capsule, never stretched corners; a negative one square corners).
QPainterPath roundedRectPath(const QRectF& rect, double cornerRadius);

/// The largest rectangle of whole points inside `rect` that keeps `inset` clear of its edges
/// plus one point for antialiasing: what a rounded rectangle of a corner radius up to `inset`
/// covers fully, at any density. Empty when none fits.
QRect roundedRectInterior(const QRectF& rect, double inset);

} // namespace quillora
