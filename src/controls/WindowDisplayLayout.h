#pragma once

#include "controls/WindowGrid.h"

#include <QList>
#include <QRectF>

#include <optional>

namespace quillora {

/// Sending a window to the neighbouring display. Every rectangle is a display's visible frame or a
/// window frame in the global top-left space.
namespace WindowDisplayLayout {

/// The visible frame of the display next to `source` in `direction`: among the others in
/// `visibleFrames` whose centre lies beyond the source's centre on the direction's axis (the
/// other axis is not looked at), the one whose centre is nearest; the earlier one on ties. None
/// when no display lies that way.
std::optional<QRectF> destination(const QRectF& source, const QList<QRectF>& visibleFrames,
                                  WindowGrid::Direction direction);

/// Where `window` lands on `destination`, keeping its relative position on `source`: the free
/// space beside it is shared out in the same fractions (a window as wide or as tall as the source
/// is centred on that axis). The size is kept, even when it does not fit.
QRectF frame(const QRectF& window, const QRectF& source, const QRectF& destination);

} // namespace WindowDisplayLayout

} // namespace quillora
