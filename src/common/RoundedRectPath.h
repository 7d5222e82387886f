#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillora {

/// A rounded rectangle with circular corners of `cornerRadius`, held at half the shorter side
/// (a larger radius gives a capsule, never stretched corners; a negative one square corners).
QPainterPath roundedRectPath(const QRectF& rect, double cornerRadius);

} // namespace quillora
