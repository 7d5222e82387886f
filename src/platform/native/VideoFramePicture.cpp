#include "platform/native/VideoFramePicture.h"

#include <QTransform>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace quillora::native {

namespace {

/// Where a 4:2:0 frame's chroma is: its own two planes (U then V, or V then U), or one plane of
/// interleaved pairs.
enum class ChromaLayout { planarUV, planarVU, interleavedUV, interleavedVU };

/// The YUV to RGB matrix of a colour space and range in 16.16 fixed point, offsets included.
struct YuvMatrix {
    int yScale;
    int yOffset;
    int rv;
    int gu;
    int gv;
    int bu;
};

/// Video range (luma 16 to 235, chroma 16 to 240) unless the frame says full range.
bool videoRange(QVideoFrameFormat::ColorRange range)
{
    return range != QVideoFrameFormat::ColorRange_Full;
}

YuvMatrix matrixFor(QVideoFrameFormat::ColorSpace space, QVideoFrameFormat::ColorRange range)
{
    // The luma weights of red and blue; an unnamed space is taken as the standard-definition one,
    // as the decoders do.
    double kr = 0.299;
    double kb = 0.114;
    if (space == QVideoFrameFormat::ColorSpace_BT709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (space == QVideoFrameFormat::ColorSpace_BT2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    const bool full = !videoRange(range);
    const double yScale = full ? 1.0 : 255.0 / 219.0;
    const double cScale = full ? 1.0 : 255.0 / 224.0;
    const auto fixed = [](double value) { return int(std::lround(value * 65536)); };
    return {fixed(yScale),
            full ? 0 : 16,
            fixed(cScale * 2 * (1 - kr)),
            fixed(-cScale * 2 * (1 - kb) * kb / kg),
            fixed(-cScale * 2 * (1 - kr) * kr / kg),
            fixed(cScale * 2 * (1 - kb))};
}

inline uint8_t clamped(int fixedValue)
{
    return uint8_t(std::clamp((fixedValue + 32768) >> 16, 0, 255));
}

/// A pixel's luma in full range, in 16.16 fixed point.
inline int fullRangeLuma(int y, const YuvMatrix& m)
{
    return (y - m.yOffset) * m.yScale;
}

/// How many rows of `rowBytes` bytes, `bytesPerLine` apart, the mapped plane holds: a buffer is
/// never read past its end, whatever its format says.
int rowsIn(const QVideoFrame& mapped, int plane, int rowBytes)
{
    const int stride = mapped.bytesPerLine(plane);
    const int bytes = mapped.mappedBytes(plane);
    if (rowBytes <= 0 || stride < rowBytes || bytes < rowBytes)
        return 0;
    return (bytes - rowBytes) / stride + 1;
}

QImage convert420(const QVideoFrame& mapped, ChromaLayout layout, const YuvMatrix& m)
{
    const int width = mapped.width();
    const int height = mapped.height();
    const bool interleaved = layout == ChromaLayout::interleavedUV || layout == ChromaLayout::interleavedVU;
    const int planes = interleaved ? 2 : 3;
    if (mapped.planeCount() < planes || rowsIn(mapped, 0, width) < height)
        return {};
    const int chromaWidth = (width + 1) / 2;
    // Buffers differ in whether an odd last row has a chroma row of its own; where it has none, it
    // takes the one above.
    int chromaRows = (height + 1) / 2;
    for (int plane = 1; plane < planes; ++plane)
        chromaRows = std::min(chromaRows, rowsIn(mapped, plane, chromaWidth * (interleaved ? 2 : 1)));
    if (chromaRows == 0)
        return {};

    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    const uchar* luma = mapped.bits(0);
    const int lumaStride = mapped.bytesPerLine(0);
    const uchar* first = mapped.bits(1);
    const int firstStride = mapped.bytesPerLine(1);
    const uchar* second = interleaved ? nullptr : mapped.bits(2);
    const int secondStride = interleaved ? 0 : mapped.bytesPerLine(2);
    const bool swapped = layout == ChromaLayout::planarVU || layout == ChromaLayout::interleavedVU;

    for (int row = 0; row < height; ++row) {
        const uchar* y = luma + std::ptrdiff_t(row) * lumaStride;
        const int chromaRow = std::min(row / 2, chromaRows - 1);
        const uchar* c1 = first + std::ptrdiff_t(chromaRow) * firstStride;
        const uchar* c2 = second ? second + std::ptrdiff_t(chromaRow) * secondStride : nullptr;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(row));
        for (int column = 0; column < width; ++column) {
            const int half = column / 2;
            int u;
            int v;
            if (interleaved) {
                u = c1[2 * half];
                v = c1[2 * half + 1];
            } else {
                u = c1[half];
                v = c2[half];
            }
            if (swapped)
                std::swap(u, v);
            u -= 128;
            v -= 128;
            const int luminance = fullRangeLuma(y[column], m);
            out[column] = qRgb(clamped(luminance + m.rv * v), clamped(luminance + m.gu * u + m.gv * v),
                               clamped(luminance + m.bu * u));
        }
    }
    return picture;
}

QImage convertPacked(const QVideoFrame& mapped, QImage::Format format)
{
    const int bytesPerPixel = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    if (mapped.planeCount() < 1 || bytesPerPixel < 1 || rowsIn(mapped, 0, mapped.width() * bytesPerPixel) < mapped.height())
        return {};
    // A copy of its own: the frame's buffer goes back to the decoder once unmapped.
    return QImage(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0), format).copy();
}

/// Grey in video range spread over the whole range, as the luma of 4:2:0 frames is.
void spreadGrey(QImage& grey, const YuvMatrix& m)
{
    std::array<uchar, 256> levels{};
    for (int y = 0; y < 256; ++y)
        levels[size_t(y)] = clamped(fullRangeLuma(y, m));
    for (int row = 0; row < grey.height(); ++row) {
        uchar* line = grey.scanLine(row);
        std::transform(line, line + grey.width(), line, [&levels](uchar y) { return levels[y]; });
    }
}

} // namespace

QImage videoFramePicture(const QVideoFrame& frame)
{
    if (!frame.isValid() || frame.size().isEmpty())
        return {};
    const QVideoFrameFormat format = frame.surfaceFormat();
    const QVideoFrameFormat::PixelFormat pixels = frame.pixelFormat();
    std::optional<ChromaLayout> layout;
    switch (pixels) {
    case QVideoFrameFormat::Format_YUV420P:
        layout = ChromaLayout::planarUV;
        break;
    case QVideoFrameFormat::Format_YV12:
        layout = ChromaLayout::planarVU;
        break;
    case QVideoFrameFormat::Format_NV12:
        layout = ChromaLayout::interleavedUV;
        break;
    case QVideoFrameFormat::Format_NV21:
        layout = ChromaLayout::interleavedVU;
        break;
    default:
        break;
    }
    const QImage::Format packed = QVideoFrameFormat::imageFormatFromPixelFormat(pixels);
    if (!layout && packed == QImage::Format_Invalid)
        return frame.toImage();

    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    const YuvMatrix matrix = matrixFor(format.colorSpace(), format.colorRange());
    QImage picture = layout ? convert420(mapped, *layout, matrix) : convertPacked(mapped, packed);
    mapped.unmap();
    if (picture.isNull())
        return picture;
    if (pixels == QVideoFrameFormat::Format_Y8 && videoRange(format.colorRange()))
        spreadGrey(picture, matrix);

    if (format.scanLineDirection() == QVideoFrameFormat::BottomToTop)
        picture = std::move(picture).mirrored(false, true);
    if (frame.mirrored())
        picture = std::move(picture).mirrored(true, false);
    if (frame.rotationAngle() != QVideoFrame::Rotation0)
        picture = picture.transformed(QTransform().rotate(qreal(frame.rotationAngle())));
    return picture;
}

} // namespace quillora::native
