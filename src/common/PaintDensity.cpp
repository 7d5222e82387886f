#include "common/PaintDensity.h"

#include "common/DropShadow.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLORA_PIXELS_X86 1
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillora {

double paintPixelRatio(const QPainter& painter)
{
    const double ratio = DropShadow::pixelRatio(painter);
    return std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0;
}

bool paintsWholePixels(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() == device.m22()
        && (device.m11() == 1 || device.m11() == 2) && device.dx() == std::round(device.dx())
        && device.dy() == std::round(device.dy());
}

void drawImagePixels(QPainter& painter, const QPointF& at, const QImage& image, const QRect& source)
{
    if (image.isNull() || source.isEmpty())
        return;
    const QTransform device = painter.deviceTransform();
    const double ratio = image.devicePixelRatio();
    if (device.type() <= QTransform::TxScale && device.m11() == device.m22() && std::abs(device.m11() - ratio) < 1e-9) {
        const QPointF pixel = device.map(at);
        const QPoint snapped(int(std::lround(pixel.x())), int(std::lround(pixel.y())));
        painter.save();
        // Device pixels straight: no transform left for the copy to go through.
        painter.setWorldTransform(device.inverted(), true);
        painter.drawImage(QRectF(QPointF(snapped), QSizeF(source.size())), image, QRectF(source));
        painter.restore();
        return;
    }
    const QRectF target(at, QSizeF(source.size()) / ratio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, QRectF(source));
    painter.restore();
}

namespace {

#ifdef QUILLORA_PIXELS_X86
// A premultiplied pixel's four channels times `weight` / 255, each rounded as the raster engine
// rounds them, so that a frame written here matches one the engine blends.
inline quint32 scalePixel(quint32 pixel, quint32 weight)
{
    quint64 t = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * weight;
    t = ((t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8) & 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// `over` at `weight` (0 to 255) laid on `under`, for `count` pixels: source-over blending.
void crossFadeRow(quint32* out, const quint32* under, const quint32* over, int count, quint32 weight)
{
    for (int i = 0; i < count; ++i) {
        const quint32 laid = scalePixel(over[i], weight);
        out[i] = laid + scalePixel(under[i], 255 - (laid >> 24));
    }
}

// Sixteen channels widened to 16 bits times `by` / 255, rounded as above.
__attribute__((target("avx2"))) inline __m256i scaleChannels(__m256i channels, __m256i by)
{
    __m256i t = _mm256_mullo_epi16(channels, by);
    t = _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(t, 8);
}

// The same, eight pixels at a time.
__attribute__((target("avx2"))) void crossFadeRowAvx2(quint32* out, const quint32* under, const quint32* over,
                                                     int count, quint32 weight)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(short(weight));
    const __m256i full = _mm256_set1_epi16(255);
    // Each pixel's alpha (the high half of its fourth 16-bit lane) into all four of its lanes.
    const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, //
                                            6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
        const __m256i laidLow = scaleChannels(_mm256_unpacklo_epi8(o, zero), factor);
        const __m256i laidHigh = scaleChannels(_mm256_unpackhi_epi8(o, zero), factor);
        const __m256i restLow = _mm256_sub_epi16(full, _mm256_shuffle_epi8(laidLow, alphas));
        const __m256i restHigh = _mm256_sub_epi16(full, _mm256_shuffle_epi8(laidHigh, alphas));
        const __m256i low = _mm256_add_epi16(laidLow, scaleChannels(_mm256_unpacklo_epi8(u, zero), restLow));
        const __m256i high = _mm256_add_epi16(laidHigh, scaleChannels(_mm256_unpackhi_epi8(u, zero), restHigh));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    crossFadeRow(out + i, under + i, over + i, count - i, weight);
}
#endif

using CrossFadeRow = void (*)(quint32*, const quint32*, const quint32*, int, quint32);

// Null where the processor lacks the wide instructions: there the raster engine's own blending is
// about as fast as a pass here would be.
CrossFadeRow fastestCrossFadeRow()
{
#ifdef QUILLORA_PIXELS_X86
    static const CrossFadeRow chosen = __builtin_cpu_supports("avx2") ? crossFadeRowAvx2 : nullptr;
    return chosen;
#else
    return nullptr;
#endif
}

// The image a raster painter writes into, where its pixels can be written directly.
QImage* rasterImage(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    // Shared memory would be copied on the first write, away from what the painter draws on.
    if (!image->isDetached()
        || (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32))
        return nullptr;
    return image;
}

// Rows of a rectangle of the target to write, and where their pixels come from.
struct Rows {
    QRect area;
    uchar* out;
    qsizetype outLine;
    const uchar* under;
    const uchar* over;
    qsizetype line;
    QPoint shift;
    quint32 weight;
    CrossFadeRow row;

    void run() const
    {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const qsizetype from = (y + shift.y()) * line + qsizetype(area.left() + shift.x()) * 4;
            row(reinterpret_cast<quint32*>(out + y * outLine) + area.left(),
                reinterpret_cast<const quint32*>(under + from), reinterpret_cast<const quint32*>(over + from),
                area.width(), weight);
        }
    }
};

// A frame of a large fade is bound by how fast one core moves memory: its rows are cut into parts
// that a few pooled threads take along with the caller. The caller takes parts too until none is
// left and then waits only for those under way, so a busy pool never holds a frame back.
void shareOut(const std::vector<Rows>& rows)
{
    constexpr qint64 PartPixels = 128 * 1024;
    qint64 pixels = 0;
    for (const Rows& r : rows)
        pixels += qint64(r.area.width()) * r.area.height();
    const int helpers = std::min(3, QThread::idealThreadCount() - 1);
    if (pixels < 2 * PartPixels || helpers < 1) {
        for (const Rows& r : rows)
            r.run();
        return;
    }
    struct Shared {
        std::vector<Rows> parts;
        std::atomic<int> next{0};
        QSemaphore done;
        void work()
        {
            for (int i = next++; i < int(parts.size()); i = next++) {
                parts[std::size_t(i)].run();
                done.release();
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    for (const Rows& r : rows) {
        const int height = std::max(1, int(PartPixels / std::max(1, r.area.width())));
        for (int top = r.area.top(); top <= r.area.bottom(); top += height) {
            Rows part = r;
            part.area.setTop(top);
            part.area.setBottom(std::min(r.area.bottom(), top + height - 1));
            shared->parts.push_back(part);
        }
    }
    for (int i = 0; i < helpers; ++i)
        QThreadPool::globalInstance()->start([shared] { shared->work(); });
    shared->work();
    shared->done.acquire(int(shared->parts.size()));
}

} // namespace

bool drawCrossFadePixels(QPainter& painter, const QRegion& area, const QPointF& at, const QImage& under,
                         const QImage& over, double opacity)
{
    if (area.isEmpty())
        return true;
    const double ratio = under.devicePixelRatio();
    if (painter.opacity() != 1 || under.format() != QImage::Format_ARGB32_Premultiplied
        || over.format() != under.format() || over.size() != under.size() || over.devicePixelRatio() != ratio)
        return false;
    QImage* target = rasterImage(painter);
    const CrossFadeRow row = fastestCrossFadeRow();
    const QTransform device = painter.deviceTransform();
    if (!target || !row || device.type() > QTransform::TxScale || device.m11() != device.m22()
        || std::abs(device.m11() - ratio) >= 1e-9)
        return false;
    // Each rectangle's pixels of the pictures, and where they land, rounded as drawImagePixels
    // rounds them.
    struct Piece {
        QRect source;
        QPoint origin;
    };
    std::vector<Piece> pieces;
    for (const QRect& r : area) {
        const QRect source(((QPointF(r.topLeft()) - at) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize());
        if (!under.rect().contains(source))
            return false;
        const QPointF pixel = device.map(QPointF(r.topLeft()));
        pieces.push_back({source, QPoint(int(std::lround(pixel.x())), int(std::lround(pixel.y())))});
    }
    QRegion allowed(target->rect());
    if (painter.hasClipping())
        allowed &= device.map(painter.clipRegion());
    if (const QRegion system = painter.paintEngine()->systemClip(); !system.isEmpty())
        allowed &= system;
    // The painter's opacity as the raster engine turns it into a weight (cut, not rounded).
    const quint32 weight = (quint32(std::clamp(opacity, 0.0, 1.0) * 256) * 255) >> 8;
    // The very memory the engine draws into: bits() could copy it away first.
    auto* const out = const_cast<uchar*>(target->constBits());
    const qsizetype outLine = target->bytesPerLine();
    std::vector<Rows> rows;
    for (const Piece& piece : pieces) {
        const QPoint shift = piece.source.topLeft() - piece.origin;
        for (const QRect& r : allowed & QRect(piece.origin, piece.source.size()))
            rows.push_back(
                {r, out, outLine, under.constBits(), over.constBits(), under.bytesPerLine(), shift, weight, row});
    }
    shareOut(rows);
    return true;
}

namespace {

// One row of `mixPixels`, for `count` pixels.
void mixRow(quint32* out, const quint32* from, const quint32* to, int count, quint32 weight)
{
    const quint32 rest = 256 - weight;
    int i = 0;
#ifdef __SSE2__
    // Four pixels at a time, each channel widened to 16 bits: 255 × 256 and the half for
    // rounding still fit.
    const __m128i zero = _mm_setzero_si128();
    const __m128i toFactor = _mm_set1_epi16(short(weight));
    const __m128i fromFactor = _mm_set1_epi16(short(rest));
    const __m128i half = _mm_set1_epi16(0x80);
    const auto mixed = [&](__m128i a, __m128i b) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, fromFactor), _mm_mullo_epi16(b, toFactor));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i low = mixed(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = mixed(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i) {
        const quint32 a = from[i];
        const quint32 b = to[i];
        const quint32 redBlue =
            (((a & 0x00ff00ff) * rest + (b & 0x00ff00ff) * weight + 0x00800080) >> 8) & 0x00ff00ff;
        const quint32 alphaGreen =
            (((a >> 8) & 0x00ff00ff) * rest + ((b >> 8) & 0x00ff00ff) * weight + 0x00800080) & 0xff00ff00;
        out[i] = redBlue | alphaGreen;
    }
}

} // namespace

bool mixPixels(QImage& out, const QImage& from, const QImage& to, int weight)
{
    constexpr QImage::Format premultiplied = QImage::Format_ARGB32_Premultiplied;
    if (from.format() != premultiplied || to.format() != premultiplied || out.format() != premultiplied
        || from.size() != to.size() || out.size() != from.size())
        return false;
    const quint32 w = quint32(std::clamp(weight, 0, 256));
    for (int y = 0; y < out.height(); ++y)
        mixRow(reinterpret_cast<quint32*>(out.scanLine(y)), reinterpret_cast<const quint32*>(from.constScanLine(y)),
               reinterpret_cast<const quint32*>(to.constScanLine(y)), out.width(), w);
    return true;
}

QRect visiblePixels(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage argb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : image;
    if (!argb.hasAlphaChannel())
        return argb.rect();
    int left = argb.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int first = 0;
        while (first < argb.width() && qAlpha(row[first]) == 0)
            ++first;
        if (first == argb.width())
            continue;
        int last = argb.width() - 1;
        while (qAlpha(row[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

int clearImageRows(QImage& image, int from, qsizetype bytes)
{
    if (from >= image.height())
        return image.height();
    const qsizetype line = image.bytesPerLine();
    const int rows = bytes < 0 ? image.height() : int(std::max<qsizetype>(1, bytes / line));
    const int end = std::min(image.height(), from + rows);
    // Transparent is all zeros; the lines of an image follow one another.
    std::memset(image.scanLine(from), 0, size_t(line) * size_t(end - from));
    return end;
}

} // namespace quillora
