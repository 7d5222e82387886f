/*
 * Checks the helpers that build a rounded-rectangle path, find the whole-point rectangle inside
 * it, and tell whether a painter lands on whole device pixels. The interior test fills the path
 * with antialiasing into a transparent image at a device pixel ratio. It then requires every
 * device pixel of the reported interior to be fully opaque. The other tests cover shapes too small
 * to have an interior, and which ratios and transforms count as whole-pixel painting.
 */
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace quillora;

class TestRoundedRectPath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows mix whole, half and quarter point edges at ratios 1 and 2, plus a radius of zero.
    // At ratio 2, half points still fall on pixel edges, but quarter points do not.
    void interiorIsCoveredInFull_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("whole points, 1x") << QRectF(10, 10, 200, 120) << 28.0 << qreal(1);
        QTest::newRow("half points, 2x") << QRectF(10.5, 9.5, 199, 121) << 28.0 << qreal(2);
        QTest::newRow("quarter points, 1x") << QRectF(7.25, 12.75, 150.5, 60.5) << 12.0 << qreal(1);
        QTest::newRow("quarter points, 2x") << QRectF(7.25, 12.75, 150.5, 60.5) << 12.0 << qreal(2);
        QTest::newRow("no rounding") << QRectF(3.5, 3.5, 40, 40) << 0.0 << qreal(2);
    }
    void interiorIsCoveredInFull()
    {
        // Whatever is filled or copied there in place of the shape must lie where the shape's
        // antialiased fill is opaque, on whole pixels.
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        QFETCH(qreal, ratio);
        const QRect interior = roundedRectInterior(rect, radius);
        // An empty interior would make the pixel loop below check nothing, so the test requires a
        // non-empty one.
        QVERIFY(!interior.isEmpty());
        // 260 by 180 points holds every rectangle in the rows; the largest ends at 210 by 131.
        // Multiplying by the ratio gives the device size, for example 520 by 360 at 2x.
        QImage image((QSizeF(260, 180) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Starting from transparent means the alpha comes only from the path's coverage, so any
        // partly covered pixel shows as alpha below 255.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedRectPath(rect, radius), Qt::black);
        p.end();
        // The interior is in points, so it is scaled to device pixels. For example, a 10 by 5
        // interior at (20, 15) covers 20 by 10 pixels from (40, 30) at ratio 2.
        const QRect pixels(interior.topLeft() * ratio, interior.size() * ratio);
        // QRect's right and bottom are inclusive, so the loops use <= to visit exactly the
        // interior's pixels.
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 255);
    }

    void tooSmallForAnInteriorGivesNone()
    {
        // The radius is half the side, so the corners meet. A 2.5-point strip with no rounding and
        // a null rectangle must give no interior either.
        QVERIFY(roundedRectInterior(QRectF(0, 0, 40, 40), 20).isEmpty());
        QVERIFY(roundedRectInterior(QRectF(0, 0, 2.5, 100), 0).isEmpty());
        QVERIFY(roundedRectInterior(QRectF(), 4).isEmpty());
    }

    void wholePixelsOnlyUnderPlainScalesOfOneAndTwo_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("whole");
        QTest::newRow("1x") << qreal(1) << QTransform() << true;
        QTest::newRow("2x") << qreal(2) << QTransform() << true;
        // A half-point shift is one whole pixel at 2x but half a pixel at 1x, so only the 2x row
        // counts as whole.
        QTest::newRow("2x moved half a point") << qreal(2) << QTransform::fromTranslate(0.5, 0) << true;
        QTest::newRow("1x moved half a point") << qreal(1) << QTransform::fromTranslate(0.5, 0) << false;
        QTest::newRow("1.5x") << qreal(1.5) << QTransform() << false;
        QTest::newRow("rotated") << qreal(1) << QTransform().rotate(90) << false;
    }
    void wholePixelsOnlyUnderPlainScalesOfOneAndTwo()
    {
        QFETCH(qreal, ratio);
        QFETCH(QTransform, transform);
        QFETCH(bool, whole);
        QImage image((QSizeF(20, 20) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        QPainter p(&image);
        p.setTransform(transform);
        // The ratio comes from the image the painter is on, and the transform from the painter.
        QCOMPARE(paintsWholePixels(p), whole);
    }
};

QTEST_MAIN(TestRoundedRectPath)
#include "tst_roundedrectpath.moc"
