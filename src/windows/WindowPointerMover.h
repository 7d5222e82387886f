#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace quillora {

namespace platform {
class Displays;
}

/// Where the pointer goes when it is centred on a window. Rectangles and points are in global
/// display coordinates (top-left origin, y down), like window frames and pointer warping.
namespace WindowPointerMover {

/// The active displays' rectangles, in the order the system gives them; read afresh each time.
QList<QRectF> activeDisplayBounds(const platform::Displays& displays);

/// Whether `frame` shares an area (not only an edge) with an active display.
bool intersectsActiveDisplay(const QRectF& frame, const platform::Displays& displays);

/// The frame's centre, unless it lies on no display: then the centre pulled just inside the
/// display that overlaps the frame most (the first display when none does), never onto its
/// right or bottom edge, which belongs to the next display.
QPointF destination(const QRectF& frame, const QList<QRectF>& displayBounds);

} // namespace WindowPointerMover

} // namespace quillora
