#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;
class QPainterPath;

namespace quillora {

/// Blurs an 8-bit alpha image in place with three box blurs of `radius` pixels, close enough to
/// a Gaussian (standard deviation about `radius`) for soft shadows. Near the edges each pixel
/// averages only the pixels inside the image. A radius below 1 leaves the image as it is.
void blurAlpha(QImage& alpha, int radius);

/// A soft shadow given the way designs give one: a colour (whose alpha is the shadow's opacity),
/// a blur radius and an offset, in points. The blur is a Gaussian of standard deviation
/// radius / 2, so the shadow fades out about 1.5 × radius beyond the edge that casts it.
struct DropShadow {
    QColor color;
    double radius = 0;
    QPointF offset;

    bool operator==(const DropShadow&) const = default;

    /// How far the shadow reaches beyond what casts it on each side, offset included, in points.
    QMarginsF margins() const;

    /// A rendered shadow and where it goes, in the coordinates of what cast it.
    struct Image {
        QImage image;
        QRectF rect;

        /// Draws the shadow moved by `by`. Where the painter maps points to device pixels by a
        /// plain scale that matches the image, the image is copied onto whole pixels (a shift of
        /// under half a pixel does not show in a blur, and a copy is far cheaper than resampling;
        /// see `drawImagePixels`).
        void draw(QPainter& p, QPointF by = {}) const;
    };

    /// How closely a shadow follows the resolution asked for: `adaptive` renders a wide blur at
    /// a lower resolution (it is smooth anyway, and stays cheap on a large shape); `full` keeps
    /// the resolution, for a small rendering that is copied onto the pixels it was made for.
    enum class Sampling { adaptive, full };

    /// The shadow cast by what `cast` paints inside `bounds` (points; only its coverage counts,
    /// not its colours), rendered at about `pixelRatio` pixels per point (the image's device
    /// pixel ratio says at what). A null image when there is nothing to render (empty bounds, a
    /// transparent colour, or a size no image could have).
    Image render(const QRectF& bounds, double pixelRatio, const std::function<void(QPainter&)>& cast,
                 Sampling sampling = Sampling::adaptive) const;

    /// The shadow of `shape` filled opaque.
    Image render(const QPainterPath& shape, double pixelRatio, Sampling sampling = Sampling::adaptive) const;

    /// The shadow `art` casts, at the art's own pixels: black with the art's alpha times `opacity`,
    /// blurred by `blurRadius` pixels as `blurAlpha` does. Leave room around the art for the blur.
    static QImage of(const QImage& art, double opacity, int blurRadius);
    /// Draws the shadow of an opaque rounded rectangle: black at `opacity`, `radius` and `offset`
    /// as in a `DropShadow`, at the painter's density, from a small rendering cut into nine pieces.
    static void drawRoundedRectShadow(QPainter& p, const QRectF& rect, double cornerRadius, double radius,
                                      const QPointF& offset, double opacity);

    /// The pixels per point of wherever `p` paints (a Retina backing store, an image made at
    /// twice the size), for rendering a shadow at that density.
    static double pixelRatio(const QPainter& p);

private:
    // How a shadow is rendered for a target of some pixels per point: at `pixelRatio` (lower for
    // a wide blur), blurred by three boxes of `box` pixels, in a mask `margin` pixels larger on
    // every side than what casts it.
    struct Plan {
        double pixelRatio = 1;
        int box = 0;
        int margin = 1;
    };
    Plan plan(double pixelRatio, Sampling sampling) const;
};

} // namespace quillora
