#pragma once

#include <QRectF>

namespace quillora {

/// The easing of a window's move or resize.
namespace WindowFrameTransition {

/// The frame at `progress` (limited to 0...1) of the way from `from` to `to`, eased out
/// (1 - (1 - p)^3): fast at first, settling gently on the target. Each of x, y, width and height
/// follows the same curve.
QRectF frame(const QRectF& from, const QRectF& to, double progress);

} // namespace WindowFrameTransition

} // namespace quillora
