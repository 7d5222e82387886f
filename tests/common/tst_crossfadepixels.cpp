#include "common/PaintDensity.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace quillora;

namespace {

// Pictures as a fade uses them: `under` opaque, `over` with some see-through pixels among opaque
// ones, both premultiplied and made for `ratio`.
QImage picture(QSize points, qreal ratio, bool opaque, quint32 seed)
{
    QImage image((QSizeF(points) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = opaque || x % 3 ? 255 : int(random.bounded(256));
            line[x] = qPremultiply(
                qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), alpha));
        }
    }
    return image;
}

// The one pass needs AVX2; without it the board copies and blends with the raster engine.
bool writesInOnePass()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

class TestCrossFadePixels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Written in one pass, a frame is the same, pixel for pixel, as the copy of one picture with
    // the other drawn over it at that opacity: wherever it lands, however it is clipped, on
    // however large an area (a large one is shared out among threads).
    void sameAsCopyingAndBlending_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("points");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QRegion>("clip");
        QTest::addColumn<double>("opacity");
        const QSize small(60, 40);
        const QSize large(700, 500); // more pixels than one thread takes
        const auto argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("1x, halfway") << qreal(1) << small << argb << QPointF(5, 7) << QRegion() << 0.5;
        QTest::newRow("2x, nearly done") << qreal(2) << small << argb << QPointF(5, 7) << QRegion() << 0.1;
        QTest::newRow("2x, just begun, opaque screen")
            << qreal(2) << small << QImage::Format_RGB32 << QPointF(3, 2) << QRegion() << 0.93;
        QTest::newRow("2x, clipped to two pieces")
            << qreal(2) << small << argb << QPointF(5, 7) << (QRegion(0, 0, 30, 20) + QRegion(40, 25, 60, 60)) << 0.4;
        QTest::newRow("partly off the target") << qreal(2) << small << argb << QPointF(-20, 50) << QRegion() << 0.6;
        QTest::newRow("large, 2x") << qreal(2) << large << argb << QPointF(10, 10) << QRegion() << 0.35;
        QTest::newRow("large, clipped")
            << qreal(1) << large << argb << QPointF(0, 0) << (QRegion(0, 0, 700, 200) + QRegion(100, 300, 50, 200))
            << 0.7;
        QTest::newRow("the old picture gone") << qreal(2) << small << argb << QPointF(5, 7) << QRegion() << 0.0;
        QTest::newRow("the old picture whole") << qreal(2) << small << argb << QPointF(5, 7) << QRegion() << 1.0;
    }
    void sameAsCopyingAndBlending()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, points);
        QFETCH(QImage::Format, format);
        QFETCH(QPointF, at);
        QFETCH(QRegion, clip);
        QFETCH(double, opacity);
        if (!writesInOnePass())
            QSKIP("This processor lacks AVX2: frames are drawn by the raster engine.");
        const QImage under = picture(points, ratio, true, 1);
        const QImage over = picture(points, ratio, false, 2);
        // A source rectangle inside the pictures, not at their corner.
        const QRect source(QPoint(int(4 * ratio), int(2 * ratio)), under.size() - QSize(int(10 * ratio), int(5 * ratio)));
        QImage screen((QSizeF(points + QSize(30, 30)) * ratio).toSize(), format);
        screen.setDevicePixelRatio(ratio);
        screen.fill(Qt::darkCyan);
        QImage expected = screen;

        {
            QPainter p(&expected);
            if (!clip.isEmpty())
                p.setClipRegion(clip);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            drawImagePixels(p, at, under, source);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setOpacity(opacity);
            drawImagePixels(p, at, over, source);
        }
        {
            QPainter p(&screen);
            if (!clip.isEmpty())
                p.setClipRegion(clip);
            // The pictures placed so that their pixels `source` land at `at`.
            const QPointF placed = at - QPointF(source.topLeft()) / ratio;
            const QRegion area(QRect(at.toPoint(), (QSizeF(source.size()) / ratio).toSize()));
            QVERIFY(drawCrossFadePixels(p, area, placed, under, over, opacity));
        }
        QCOMPARE(screen, expected);
    }

    // Where the painter does not draw pixel for pixel into image memory, nothing is drawn and
    // the caller draws the two itself.
    void refusesWhatItCannotWriteDirectly_data()
    {
        QTest::addColumn<QString>("painter");
        QTest::newRow("rotated") << "rotated";
        QTest::newRow("scaled otherwise than the pictures") << "scaled";
        QTest::newRow("an opacity of its own") << "opacity";
        QTest::newRow("pictures of another density") << "density";
        QTest::newRow("an area beyond the pictures") << "outside";
    }
    void refusesWhatItCannotWriteDirectly()
    {
        QFETCH(QString, painter);
        const QImage under = picture(QSize(20, 20), 1, true, 1);
        QImage over = picture(QSize(20, 20), 1, false, 2);
        QRect area = under.rect();
        QImage screen(40, 40, QImage::Format_ARGB32_Premultiplied);
        screen.fill(Qt::darkCyan);
        const QImage before = screen;
        QPainter p(&screen);
        if (painter == QLatin1String("rotated"))
            p.rotate(90);
        else if (painter == QLatin1String("scaled"))
            p.scale(2, 2);
        else if (painter == QLatin1String("opacity"))
            p.setOpacity(0.5);
        else if (painter == QLatin1String("density"))
            over.setDevicePixelRatio(2);
        else
            area.translate(5, 0);
        QVERIFY(!drawCrossFadePixels(p, QRegion(area), QPointF(0, 0), under, over, 0.5));
        p.end();
        QCOMPARE(screen, before);
    }

    // Two see-through pictures mixed are what copying the one at that opacity onto the other
    // gives (the raster engine rounds its own 255ths, so within one level); a row's last few
    // pixels, past the wide steps, alike.
    void mixIsACopyAtAnOpacity_data()
    {
        QTest::addColumn<int>("weight");
        QTest::newRow("the first picture") << 0;
        QTest::newRow("a little of the second") << 9;
        QTest::newRow("halfway") << 128;
        QTest::newRow("mostly the second") << 201;
        QTest::newRow("the second picture") << 256;
    }
    void mixIsACopyAtAnOpacity()
    {
        QFETCH(int, weight);
        const QImage from = picture(QSize(37, 5), 1, false, 3);
        const QImage to = picture(QSize(37, 5), 1, false, 4);
        QImage mixed(from.size(), QImage::Format_ARGB32_Premultiplied);
        QVERIFY(mixPixels(mixed, from, to, weight));
        QImage expected = from;
        QPainter p(&expected);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setOpacity(weight / 256.0);
        p.drawImage(0, 0, to);
        p.end();
        for (int y = 0; y < mixed.height(); ++y)
            for (int x = 0; x < mixed.width(); ++x) {
                const QRgb got = mixed.pixel(x, y);
                const QRgb want = expected.pixel(x, y);
                const int worst = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                            std::abs(qBlue(got) - qBlue(want)), std::abs(qAlpha(got) - qAlpha(want))});
                QVERIFY2(worst <= 1, qPrintable(QStringLiteral("pixel %1,%2: %3 for %4")
                                                    .arg(x)
                                                    .arg(y)
                                                    .arg(got, 8, 16)
                                                    .arg(want, 8, 16)));
            }
        // Pictures that do not match are refused, and nothing is written.
        const QImage before = mixed;
        QVERIFY(!mixPixels(mixed, from, to.copy(0, 0, 36, 5), weight));
        QVERIFY(!mixPixels(mixed, from, to.convertToFormat(QImage::Format_ARGB32), weight));
        QCOMPARE(mixed, before);
    }
};

QTEST_MAIN(TestCrossFadePixels)
#include "tst_crossfadepixels.moc"
