#include "platform/native/VideoFramePicture.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <array>
#include <cmath>

using namespace quillora;

namespace {

/// The luma and chroma a colour is encoded as, by the standard's forward formulas.
struct Yuv {
    int y;
    int u;
    int v;
};

Yuv encode(QColor colour, QVideoFrameFormat::ColorSpace space, QVideoFrameFormat::ColorRange range)
{
    const double kr = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.2126 : 0.299;
    const double kb = space == QVideoFrameFormat::ColorSpace_BT709 ? 0.0722 : 0.114;
    const double r = colour.redF();
    const double g = colour.greenF();
    const double b = colour.blueF();
    const double luma = kr * r + (1 - kr - kb) * g + kb * b;
    const double pb = (b - luma) / (2 * (1 - kb));
    const double pr = (r - luma) / (2 * (1 - kr));
    const bool full = range == QVideoFrameFormat::ColorRange_Full;
    const auto byte = [](double value) { return std::clamp(int(std::lround(value)), 0, 255); };
    return {byte(full ? 255 * luma : 16 + 219 * luma), byte(128 + (full ? 255 : 224) * pb),
            byte(128 + (full ? 255 : 224) * pr)};
}

/// Four colours, one to each quarter of a frame: top left, top right, bottom left, bottom right.
using Quarters = std::array<QColor, 4>;

/// The colour at `column`, `row` of a frame of `size` in `quarters`, split across and down on a
/// chroma block's edge: a converter that takes chroma from the wrong block, across or down, shows
/// another quarter's colour.
QColor colourAt(QSize size, const Quarters& quarters, int column, int row)
{
    const auto split = [](int side) { return (side / 2 + 1) & ~1; };
    return quarters[(row < split(size.height()) ? 0 : 2) + (column < split(size.width()) ? 0 : 1)];
}

/// A frame of `size` in `quarters`, in `format`'s layout.
QVideoFrame frameOf(QSize size, QVideoFrameFormat::PixelFormat pixels, QVideoFrameFormat::ColorSpace space,
                    QVideoFrameFormat::ColorRange range, const Quarters& quarters)
{
    QVideoFrameFormat format(size, pixels);
    format.setColorSpace(space);
    format.setColorRange(range);
    QVideoFrame frame(format);
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const auto at = [&](int column, int row) { return encode(colourAt(size, quarters, column, row), space, range); };
    for (int row = 0; row < size.height(); ++row)
        for (int column = 0; column < size.width(); ++column)
            frame.bits(0)[row * frame.bytesPerLine(0) + column] = uchar(at(column, row).y);
    const bool interleaved = pixels == QVideoFrameFormat::Format_NV12 || pixels == QVideoFrameFormat::Format_NV21;
    const bool vFirst = pixels == QVideoFrameFormat::Format_YV12 || pixels == QVideoFrameFormat::Format_NV21;
    // For an odd height, Qt 6.4's frames hold a chroma row for the last row only in the interleaved
    // formats and only when the height is one more than a multiple of four: the buffer is
    // 3 * height / 2 luma lines rounded up to even, the interleaved plane what is left of it, and
    // the planar formats' planes hold height / 2 rows each. So as many chroma rows are written as
    // the buffer holds, and a last row without one of its own shares the one above.
    const int chromaRows = std::min((size.height() + 1) / 2, frame.mappedBytes(1) / frame.bytesPerLine(1));
    for (int row = 0; row < chromaRows; ++row)
        for (int half = 0; half < (size.width() + 1) / 2; ++half) {
            const Yuv c = at(half * 2, row * 2);
            const uchar first = uchar(vFirst ? c.v : c.u);
            const uchar second = uchar(vFirst ? c.u : c.v);
            if (interleaved) {
                uchar* pair = frame.bits(1) + row * frame.bytesPerLine(1) + half * 2;
                pair[0] = first;
                pair[1] = second;
            } else {
                frame.bits(1)[row * frame.bytesPerLine(1) + half] = first;
                frame.bits(2)[row * frame.bytesPerLine(2) + half] = second;
            }
        }
    frame.unmap();
    return frame;
}

bool near(QRgb pixel, QColor expected, int tolerance = 3)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

/// Decoded frames become pictures on the processor, in their own colour space and range, whatever
/// plane layout the decoder hands over.
class TestVideoFramePicture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void yuvFramesConvertInTheirColourSpace_data()
    {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("pixels");
        QTest::addColumn<QVideoFrameFormat::ColorSpace>("space");
        QTest::addColumn<QVideoFrameFormat::ColorRange>("range");
        QTest::addColumn<QSize>("size");
        const auto bt601 = QVideoFrameFormat::ColorSpace_BT601;
        const auto bt709 = QVideoFrameFormat::ColorSpace_BT709;
        const auto video = QVideoFrameFormat::ColorRange_Video;
        const auto full = QVideoFrameFormat::ColorRange_Full;
        const QSize even(8, 4);
        QTest::newRow("I420, BT.601 video range") << QVideoFrameFormat::Format_YUV420P << bt601 << video << even;
        QTest::newRow("YV12, BT.709 full range") << QVideoFrameFormat::Format_YV12 << bt709 << full << even;
        QTest::newRow("NV12, BT.709 video range") << QVideoFrameFormat::Format_NV12 << bt709 << video << even;
        QTest::newRow("NV21, BT.601 full range") << QVideoFrameFormat::Format_NV21 << bt601 << full << even;
        // Odd sides: the last column has chroma samples of its own; the last row has a chroma
        // row of its own in the NV12 frame and shares the one above in the I420 frame.
        QTest::newRow("I420, odd size") << QVideoFrameFormat::Format_YUV420P << bt601 << video << QSize(7, 5);
        QTest::newRow("NV12, odd size") << QVideoFrameFormat::Format_NV12 << bt601 << video << QSize(7, 5);
    }

    void yuvFramesConvertInTheirColourSpace()
    {
        QFETCH(QVideoFrameFormat::PixelFormat, pixels);
        QFETCH(QVideoFrameFormat::ColorSpace, space);
        QFETCH(QVideoFrameFormat::ColorRange, range);
        QFETCH(QSize, size);
        const Quarters quarters{QColor(40, 160, 220), QColor(230, 30, 20), QColor(90, 210, 60), QColor(250, 200, 40)};
        const QVideoFrame frame = frameOf(size, pixels, space, range, quarters);
        QVERIFY(frame.isValid());

        const QImage picture = native::videoFramePicture(frame);
        QCOMPARE(picture.size(), size);
        for (int row = 0; row < size.height(); ++row)
            for (int column = 0; column < size.width(); ++column) {
                const QRgb pixel = picture.pixel(column, row);
                const QColor expected = colourAt(size, quarters, column, row);
                QVERIFY2(near(pixel, expected),
                         qPrintable(QStringLiteral("(%1, %2): %3").arg(column).arg(row).arg(describe(pixel))));
            }
    }

    void packedFramesAreCopied()
    {
        QVideoFrame frame(QVideoFrameFormat(QSize(3, 2), QVideoFrameFormat::Format_BGRX8888));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column) {
                // Byte order B, G, R, X.
                uchar* pixel = frame.bits(0) + row * frame.bytesPerLine(0) + column * 4;
                pixel[0] = 200;
                pixel[1] = uchar(100 + row);
                pixel[2] = uchar(10 + column);
                pixel[3] = 255;
            }
        frame.unmap();
        QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); // not through the framework's conversion
        const QImage picture = native::videoFramePicture(frame);
        QCOMPARE(picture.size(), QSize(3, 2));
        QVERIFY2(near(picture.pixel(2, 1), QColor(12, 101, 200), 0), qPrintable(describe(picture.pixel(2, 1))));
    }

    void greyFramesAreCopied_data()
    {
        QTest::addColumn<QVideoFrameFormat::ColorRange>("range");
        QTest::newRow("full range") << QVideoFrameFormat::ColorRange_Full;
        QTest::newRow("video range") << QVideoFrameFormat::ColorRange_Video;
        QTest::newRow("unknown range, taken as video") << QVideoFrameFormat::ColorRange_Unknown;
    }

    // A packed format narrower than four bytes a pixel is read with its own width. Grey in video
    // range (16 to 235) is spread over the whole range, as the luma of 4:2:0 frames is.
    void greyFramesAreCopied()
    {
        QFETCH(QVideoFrameFormat::ColorRange, range);
        // Every level, on lines shorter than their stride.
        const QSize size(17, 16);
        QVideoFrameFormat format(size, QVideoFrameFormat::Format_Y8);
        format.setColorRange(range);
        QVideoFrame frame(format);
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        const auto level = [&](int column, int row) { return uchar(row * size.width() + column); };
        for (int row = 0; row < size.height(); ++row)
            for (int column = 0; column < size.width(); ++column)
                frame.bits(0)[row * frame.bytesPerLine(0) + column] = level(column, row);
        frame.unmap();
        const QImage picture = native::videoFramePicture(frame);
        QCOMPARE(picture.size(), size);
        const bool full = range == QVideoFrameFormat::ColorRange_Full;
        for (int row = 0; row < size.height(); ++row)
            for (int column = 0; column < size.width(); ++column) {
                const int y = level(column, row);
                const int expected = full ? y : std::clamp(int(std::lround((y - 16) * 255.0 / 219.0)), 0, 255);
                const int grey = qGray(picture.pixel(column, row));
                QVERIFY2(grey == expected,
                         qPrintable(QStringLiteral("level %1 became %2, not %3").arg(y).arg(grey).arg(expected)));
            }
    }

    void frameWithoutPictureGivesNone()
    {
        QVERIFY(native::videoFramePicture(QVideoFrame()).isNull());
    }
};

QTEST_MAIN(TestVideoFramePicture)
#include "tst_videoframepicture.moc"
