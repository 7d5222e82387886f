/*
 * Renders soft drop shadows by blurring an alpha mask. `render` paints the caller's shape into a
 * coverage image at the ratio `plan` chooses, turns it into an Alpha8 mask with a margin, scaled
 * by the colour's opacity, blurs it in `blurAlpha` with three horizontal and vertical box passes,
 * then tints each alpha with the shadow colour. `Image::draw` places the result on whole pixels;
 * `of` and `drawRoundedRectShadow` are simpler entry points for a ready image and for rounded
 * rectangles.
 */
#include "common/DropShadow.h"

#include "common/PaintDensity.h"
#include "common/RoundedRectShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillora {

namespace {

// Above this many pixels of standard deviation the shadow is rendered at a lower resolution.
constexpr double MaximumSigmaPixels = 4;
// Images beyond this side are not made; the content is then drawn without a shadow.
constexpr double MaximumImageSide = 16384;

// Dividing by the window's pixel count is most of a blur's work; a multiplication by a
// reciprocal of 2^32 / count, rounded up, gives the same quotients for sums below 2^16.
class Divisors {
public:
    // Entry `count` holds the ceiling of 2^32 / count; entry 0 is unused and the largest count is
    // a full window of 2 × radius + 1.
    explicit Divisors(int radius)
    {
        m_reciprocals.resize(size_t(2 * radius + 2));
        for (size_t count = 1; count < m_reciprocals.size(); ++count)
            m_reciprocals[count] = ((quint64(1) << 32) + count - 1) / count;
    }
    // Truncates like integer division: for count 3 the reciprocal is 1431655766, and 255 ×
    // 1431655766 >> 32 gives 85.
    uchar divide(int sum, int count) const { return uchar((quint64(sum) * m_reciprocals[size_t(count)]) >> 32); }

private:
    std::vector<quint64> m_reciprocals;
};

void horizontalBoxBlur(QImage& alpha, int radius, const Divisors& divisors, std::vector<int>& sums)
{
    const int w = alpha.width();
    sums.resize(size_t(w) + 1);
    for (int y = 0; y < alpha.height(); ++y) {
        uchar* row = alpha.scanLine(y);
        // Prefix sums make each window's total one subtraction; at the edges the window is clipped
        // and divided by its real count, so with radius 2 pixel 0 averages three pixels.
        sums[0] = 0;
        for (int x = 0; x < w; ++x)
            sums[size_t(x) + 1] = sums[size_t(x)] + row[x];
        for (int x = 0; x < w; ++x) {
            const int from = std::max(0, x - radius);
            const int to = std::min(w - 1, x + radius);
            row[x] = divisors.divide(sums[size_t(to) + 1] - sums[size_t(from)], to - from + 1);
        }
    }
}

// Row by row with a sliding sum per column, which reads memory in order (a column at a time
// would jump a whole row between reads).
void verticalBoxBlur(QImage& alpha, int radius, const Divisors& divisors, std::vector<int>& sums)
{
    const int w = alpha.width();
    const int h = alpha.height();
    // Rows are overwritten as y advances, yet row y - radius is subtracted later, so the sums read
    // from this untouched copy.
    const QImage source = alpha.copy();
    sums.assign(size_t(w), 0);
    const auto add = [&](int y, int sign) {
        const uchar* row = source.constScanLine(y);
        for (int x = 0; x < w; ++x)
            sums[size_t(x)] += sign * row[x];
    };
    for (int y = 0; y <= std::min(h - 1, radius); ++y)
        add(y, 1);
    for (int y = 0; y < h; ++y) {
        const int count = std::min(h - 1, y + radius) - std::max(0, y - radius) + 1;
        uchar* row = alpha.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = divisors.divide(sums[size_t(x)], count);
        // Slides the window to y + 1: adds the row entering at the bottom, removes the one leaving
        // at the top.
        if (y + radius + 1 < h)
            add(y + radius + 1, 1);
        if (y - radius >= 0)
            add(y - radius, -1);
    }
}

double scaleOf(const QTransform& t)
{
    // The geometric mean of the two axis scales: scaling by 2 both ways gives determinant 4 and
    // scale 2.
    return std::sqrt(std::abs(t.determinant()));
}

// The coverage (alpha) of `image`, scaled by `opacity`, in an alpha image larger by `margin`
// pixels on every side.
QImage maskOf(const QImage& image, int margin, double opacity)
{
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(source.width() + 2 * margin, source.height() + 2 * margin, QImage::Format_Alpha8);
    mask.fill(0);
    // Opacity in 16.16 fixed point; the added 32768 rounds, so alpha 255 at opacity 0.5 gives (255
    // × 32768 + 32768) >> 16 = 128.
    const int scale = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 65536));
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* to = mask.scanLine(y + margin) + margin;
        for (int x = 0; x < w; ++x)
            to[x] = uchar((qAlpha(from[x]) * scale + 32768) >> 16);
    }
    return mask;
}

} // namespace

void blurAlpha(QImage& alpha, int radius)
{
    if (radius < 1 || alpha.isNull() || alpha.format() != QImage::Format_Alpha8)
        return;
    // Sums of up to 2 × radius + 1 bytes must stay below 2^16 for the reciprocals.
    radius = std::min(radius, 127);
    // With the cap a window holds at most 255 bytes of at most 255, so sums stay at 65025 or
    // below.
    const Divisors divisors(radius);
    std::vector<int> sums;
    for (int pass = 0; pass < 3; ++pass) {
        horizontalBoxBlur(alpha, radius, divisors, sums);
        verticalBoxBlur(alpha, radius, divisors, sums);
    }
}

QMarginsF DropShadow::margins() const
{
    // The shadow reaches 1.5 × radius around the content, moved by the offset: radius 4 with
    // offset (0, 2) gives margins 6, 4, 6 and 8.
    const double reach = 1.5 * std::max(radius, 0.0);
    return QMarginsF(std::max(0.0, reach - offset.x()), std::max(0.0, reach - offset.y()),
                     std::max(0.0, reach + offset.x()), std::max(0.0, reach + offset.y()));
}

DropShadow::Plan DropShadow::plan(double pixelRatio, Sampling sampling) const
{
    Plan r;
    r.pixelRatio = pixelRatio;
    // The standard deviation is half the radius, in device pixels; a negative or non-finite radius
    // gives none.
    double sigma = (std::isfinite(radius) ? std::max(radius, 0.0) : 0.0) / 2 * pixelRatio;
    // Adaptive sampling shrinks the ratio to keep the blur at 4 pixels: radius 20 at ratio 2 gives
    // sigma 20, so the ratio becomes 0.4, the box 4 and the margin 13.
    if (sampling == Sampling::adaptive && sigma > MaximumSigmaPixels) {
        r.pixelRatio *= MaximumSigmaPixels / sigma;
        sigma = MaximumSigmaPixels;
    }
    r.box = int(std::lround(sigma));
    // Each of the three passes spreads coverage by box pixels, so 3 × box + 1 leaves room for the
    // whole blur.
    r.margin = 3 * r.box + 1;
    return r;
}

DropShadow::Image DropShadow::render(const QRectF& bounds, double pixelRatio,
                                     const std::function<void(QPainter&)>& cast, Sampling sampling) const
{
    // An empty bounds, a ratio that is not positive (NaN included) or a fully transparent colour
    // gives an empty Image.
    if (bounds.isEmpty() || !(pixelRatio > 0) || color.alpha() == 0)
        return {};
    const Plan r = plan(pixelRatio, sampling);
    const double width = std::ceil(bounds.width() * r.pixelRatio);
    const double height = std::ceil(bounds.height() * r.pixelRatio);
    if (!(width + 2 * r.margin <= MaximumImageSide && height + 2 * r.margin <= MaximumImageSide))
        return {}; // also when a measure is not a number
    QImage coverage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter q(&coverage);
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled first, so the translation is in logical units and the bounds' top-left lands on
        // pixel 0.
        q.scale(r.pixelRatio, r.pixelRatio);
        q.translate(-bounds.topLeft());
        cast(q);
    }
    QImage mask = maskOf(coverage, r.margin, color.alphaF());
    blurAlpha(mask, r.box);
    // The shadow's colour at each of the 256 opacities, premultiplied.
    std::array<QRgb, 256> tint{};
    for (int a = 0; a < 256; ++a)
        tint[size_t(a)] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
    Image shadow;
    shadow.image = QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const int w = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* from = mask.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(shadow.image.scanLine(y));
        for (int x = 0; x < w; ++x)
            to[x] = tint[from[x]];
    }
    // The mask grows by the margin on each side, so the rect starts margin / ratio logical units
    // before the bounds (32.5 for margin 13 at ratio 0.4), then moves by the offset.
    shadow.image.setDevicePixelRatio(r.pixelRatio);
    shadow.rect = QRectF(bounds.topLeft() - QPointF(r.margin, r.margin) / r.pixelRatio + offset,
                         QSizeF(mask.size()) / r.pixelRatio);
    return shadow;
}

DropShadow::Image DropShadow::render(const QPainterPath& shape, double pixelRatio, Sampling sampling) const
{
    return render(
        shape.boundingRect(), pixelRatio, [&](QPainter& q) { q.fillPath(shape, Qt::black); }, sampling);
}

double DropShadow::pixelRatio(const QPainter& p)
{
    // The floor keeps the ratio positive when the transform collapses to determinant 0, which
    // render would reject.
    return std::max(scaleOf(p.deviceTransform()), 1e-3);
}

void DropShadow::Image::draw(QPainter& p, QPointF by) const
{
    if (image.isNull())
        return;
    // Onto whole pixels, where the painter maps points to pixels by the image's own scale.
    drawImagePixels(p, rect.topLeft() + by, image, image.rect());
}

QImage DropShadow::of(const QImage& art, double opacity, int blurRadius)
{
    if (art.isNull())
        return {};
    const QImage source = art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double factor = std::clamp(opacity, 0.0, 1.0);
    // Unlike render, this keeps the art's own size with no margin, and truncates the scaled alpha
    // instead of rounding it.
    QImage mask(source.size(), QImage::Format_Alpha8);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* to = mask.scanLine(y);
        for (int x = 0; x < source.width(); ++x)
            to[x] = uchar(qAlpha(from[x]) * factor);
    }
    blurAlpha(mask, blurRadius);
    QImage shadow = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(art.devicePixelRatio());
    return shadow;
}

void DropShadow::drawRoundedRectShadow(QPainter& p, const QRectF& rect, double cornerRadius, double radius,
                                       const QPointF& offset, double opacity)
{
    QColor color(Qt::black);
    // The opacity becomes the alpha of a black shadow, painted through RoundedRectShadow at the
    // painter's own ratio.
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    const DropShadow shadow{color, radius, offset};
    RoundedRectShadow(shadow, cornerRadius, pixelRatio(p)).paint(p, rect);
}

} // namespace quillora
