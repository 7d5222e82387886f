#include "common/DropShadow.h"

#include "common/PaintDensity.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillora::DropShadow {

namespace {

// One box blur along a line of `count` values `stride` bytes apart: each value becomes the mean
// of those within `radius` of it, the window cut short at both ends. A running sum keeps the
// cost independent of the radius.
void boxBlurLine(uchar* first, int count, qsizetype stride, int radius, std::vector<int>& line)
{
    for (int i = 0; i < count; ++i)
        line[size_t(i)] = first[i * stride];
    int sum = 0;
    const int initialEnd = std::min(count - 1, radius);
    for (int k = 0; k <= initialEnd; ++k)
        sum += line[size_t(k)];
    for (int i = 0; i < count; ++i) {
        const int lo = std::max(0, i - radius);
        const int hi = std::min(count - 1, i + radius);
        first[i * stride] = uchar(sum / (hi - lo + 1));
        // Slide the window one step: the value leaving on the left, the one entering on the right.
        if (i - radius >= 0)
            sum -= line[size_t(i - radius)];
        if (i + radius + 1 < count)
            sum += line[size_t(i + radius + 1)];
    }
}

} // namespace

void blurAlpha(QImage& alpha, int radius)
{
    if (radius < 1 || alpha.isNull() || alpha.format() != QImage::Format_Alpha8)
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    const qsizetype stride = alpha.bytesPerLine();
    std::vector<int> line(size_t(std::max(w, h)));
    uchar* bits = alpha.bits();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxBlurLine(bits + y * stride, w, 1, radius, line);
        for (int x = 0; x < w; ++x)
            boxBlurLine(bits + x, h, stride, radius, line);
    }
}

QImage of(const QImage& art, double opacity, int blurRadius)
{
    if (art.isNull())
        return {};
    const QImage source = art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double factor = std::clamp(opacity, 0.0, 1.0);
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

void drawRoundedRectShadow(QPainter& painter, const QRectF& rect, double cornerRadius, double radius,
                           const QPointF& offset, double opacity)
{
    if (rect.isEmpty() || opacity <= 0)
        return;
    // Everything below in device pixels of the painter's target.
    const double ratio = paintPixelRatio(painter);
    const int box = std::max(1, int(std::lround(radius * ratio / 2)));
    const int spread = 3 * box; // how far three box blurs reach
    const int corner = int(std::ceil(std::max(cornerRadius, 0.0) * ratio));
    // A corner piece holds the spread outside, the rounding and the spread inside: beyond it an
    // edge of the shadow no longer changes along the edge.
    const int piece = spread + corner + spread;
    const QSizeF device = rect.size() * ratio;
    const bool sliced = device.width() >= 2 * (piece - spread) + 2 && device.height() >= 2 * (piece - spread) + 2;

    // The shape blurred: the whole rectangle when it is small, else one just large enough for
    // the corner pieces and a two-pixel middle.
    const QSize shapeSize = sliced ? QSize(2 * (piece - spread) + 2, 2 * (piece - spread) + 2)
                                   : QSize(int(std::ceil(device.width())), int(std::ceil(device.height())));
    QImage shape(shapeSize + QSize(2 * spread, 2 * spread), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(spread, spread), QSizeF(shapeSize)), cornerRadius * ratio, cornerRadius * ratio);
    }
    const QImage shadow = of(shape, opacity, box);

    const QRectF target = rect.translated(offset).adjusted(-spread / ratio, -spread / ratio, spread / ratio, spread / ratio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!sliced) {
        painter.drawImage(target, shadow);
        painter.restore();
        return;
    }
    const double p = piece / ratio; // a piece's side in points
    const int w = shadow.width();
    const int h = shadow.height();
    const int middle = 2;
    auto draw = [&](const QRectF& to, const QRect& from) { painter.drawImage(to, shadow, from); };
    // Corners, as they are.
    draw(QRectF(target.left(), target.top(), p, p), QRect(0, 0, piece, piece));
    draw(QRectF(target.right() - p, target.top(), p, p), QRect(w - piece, 0, piece, piece));
    draw(QRectF(target.left(), target.bottom() - p, p, p), QRect(0, h - piece, piece, piece));
    draw(QRectF(target.right() - p, target.bottom() - p, p, p), QRect(w - piece, h - piece, piece, piece));
    // Edges: the two-pixel middle stretched along them.
    const double across = target.width() - 2 * p;
    const double down = target.height() - 2 * p;
    draw(QRectF(target.left() + p, target.top(), across, p), QRect(piece, 0, middle, piece));
    draw(QRectF(target.left() + p, target.bottom() - p, across, p), QRect(piece, h - piece, middle, piece));
    draw(QRectF(target.left(), target.top() + p, p, down), QRect(0, piece, piece, middle));
    draw(QRectF(target.right() - p, target.top() + p, p, down), QRect(w - piece, piece, piece, middle));
    painter.restore();
}

} // namespace quillora::DropShadow
