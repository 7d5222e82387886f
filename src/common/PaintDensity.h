#pragma once

#include <QtGlobal>

class QImage;
class QPainter;
class QPointF;
class QRect;
class QRegion;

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

/// Draws the pixels `source` of `image`, a picture made for `painter`'s density (its device pixel
/// ratio says which), with their top-left corner at `at` in the painter's coordinates. Where the
/// painter maps points to device pixels by that plain scale, the pixels are copied one for one
/// onto the nearest whole pixels, in the painter's composition mode: the cheapest way to draw a
/// picture kept for the screen (a scaled drawing of the same image costs about twice as much).
/// Otherwise they are drawn scaled, smoothly.
void drawImagePixels(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source);

/// Draws `over` at `opacity` (0 to 1) on `under`, two pictures of the same size and density placed
/// with their top-left corner at `at`, within `area` (whole points, in the painter's coordinates),
/// where `under` is opaque: pixel for pixel what copying `under` there and drawing `over` on it
/// with that opacity gives (each rectangle's pixels rounded as `drawImagePixels` rounds them), but
/// written in one pass straight into the image the painter draws on, within its clip. A frame of
/// a cross-fade costs about half as much this way. Returns false, having drawn nothing, where the
/// painter does not draw into image memory pixel for pixel at the pictures' density (a printer, a
/// scaled or rotated painter, an opacity of its own) or `area` reaches beyond the pictures: the
/// caller then draws the two itself.
bool drawCrossFadePixels(QPainter& painter, const QRegion& area, const QPointF& at, const QImage& under,
                         const QImage& over, double opacity);

/// Writes into `out` the pixels of `from` and `to` mixed channel by channel, `to` weighted by
/// `weight` / 256 (0 to 256) and `from` by the rest: what copying `to` at that opacity onto
/// `from` gives, a look part way between the two whatever it is later drawn over. The three are
/// premultiplied pictures of one size; false, leaving `out` as it was, where they are not.
bool mixPixels(QImage& out, const QImage& from, const QImage& to, int weight);

/// The smallest rectangle of `image`'s pixels that holds every pixel not wholly transparent;
/// empty when there is none. A picture kept for the screen is copied only there: the rest would
/// leave what is under it as it is, at the cost of blending every pixel.
QRect visiblePixels(const QImage& image);

/// Clears `image` to transparent from row `from` on, at most `bytes` of it (at least one row; all
/// that is left when negative); the row it stopped before. A large picture made ahead is cleared
/// over several turns this way: writing fresh memory the first time is what takes long.
int clearImageRows(QImage& image, int from, qsizetype bytes);

} // namespace quillora
