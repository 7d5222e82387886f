#pragma once

class QPainter;

namespace quillora {

/// Device pixels per point of wherever `painter` draws now: a Retina backing store, an image
/// made at twice the size, a picture taken for an animation. Read from the painter's transform,
/// since a widget drawn through `QWidget::render` reports its own screen's density, not its
/// target's. Between 1 and 8.
double paintPixelRatio(const QPainter& painter);

/// Whether `painter` maps points to device pixels by a plain scale of one or two, so that a
/// rectangle of whole points covers whole pixels and an image made at that density copies
/// pixel for pixel.
bool paintsWholePixels(const QPainter& painter);

} // namespace quillora
