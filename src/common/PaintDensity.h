#pragma once

class QPainter;

namespace quillora {

/// Device pixels per point of wherever `painter` draws now: a Retina backing store, an image
/// made at twice the size, a picture taken for an animation. Read from the painter's transform,
/// since a widget drawn through `QWidget::render` reports its own screen's density, not its
/// target's. Between 1 and 8.
double paintPixelRatio(const QPainter& painter);

} // namespace quillora
