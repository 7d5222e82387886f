/*
 * Checks the shadow code against slower direct versions. The alpha blur must match, byte for byte,
 * a box blur that sums each window afresh. A rounded-rectangle shadow drawn from pieces must stay
 * within two alpha levels of blurring the whole shape at once. Inputs are random alpha images with
 * fixed seeds or transparent premultiplied canvases, so every run compares the same pixels.
 */
#include "common/DropShadow.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace quillora;

namespace {

// The blur as first written: each value the mean of those within `radius`, summed afresh.
void referenceBlur(QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    // One buffer serves rows and then columns, so it is sized for the longer side. Each line is
    // copied out first because the means are written back in place and must read only unblurred
    // values.
    std::vector<int> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = row[x];
            for (int x = 0; x < w; ++x) {
                int sum = 0, count = 0;
                // The window is clipped at the edges and the divisor counts only the pixels inside
                // it. With radius 1 the row 0, 3, 9 becomes 1, 4, 6, since integer division rounds
                // down.
                for (int k = std::max(0, x - radius); k <= std::min(w - 1, x + radius); ++k, ++count)
                    sum += line[size_t(k)];
                row[x] = uchar(sum / count);
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = image.scanLine(y)[x];
            for (int y = 0; y < h; ++y) {
                int sum = 0, count = 0;
                for (int k = std::max(0, y - radius); k <= std::min(h - 1, y + radius); ++k, ++count)
                    sum += line[size_t(k)];
                image.scanLine(y)[x] = uchar(sum / count);
            }
        }
    }
}

QImage canvas(QSize size, qreal ratio)
{
    // QSize times a ratio rounds each side, so 380 by 270 points at ratio 2 give 760 by 540
    // pixels. The fill leaves every pixel the shadow misses at alpha 0.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TestDropShadow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runningSumBlurMatchesTheMeanOfEachWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        QTest::newRow("small radius") << QSize(37, 23) << 1;
        QTest::newRow("radius near the size") << QSize(19, 41) << 9;
        QTest::newRow("radius beyond the size") << QSize(5, 7) << 12;
        QTest::newRow("one pixel") << QSize(1, 1) << 3;
    }

    void runningSumBlurMatchesTheMeanOfEachWindow()
    {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        QImage image(size, QImage::Format_Alpha8);
        // A seed made from the size and the radius gives each row its own repeatable pixels.
        QRandomGenerator random(size.width() * 131 + radius);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.scanLine(y)[x] = uchar(random.bounded(256));
        QImage expected = image.copy();
        referenceBlur(expected, radius);
        DropShadow::blurAlpha(image, radius);
        // Exact equality: the fast blur must clip its windows at the edges and round down the same
        // way. Where the radius reaches past both ends, as 12 on a width of 5, every window covers
        // the whole line.
        QCOMPARE(image, expected);
    }

    void roundedRectShadowFromPiecesMatchesTheWholeBlur_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("card at one pixel a point") << QSizeF(300, 180) << 1.0;
        QTest::newRow("card at two pixels a point") << QSizeF(300, 180) << 2.0;
        QTest::newRow("too small for pieces") << QSizeF(60, 40) << 2.0;
    }

    void roundedRectShadowFromPiecesMatchesTheWholeBlur()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, ratio);
        const double cornerRadius = 16, radius = 18, opacity = 0.28;
        const QPointF offset(0, 8);
        // How far the pieces reach in past the corner radius: 27 points for a blur radius of 18.
        const double spread = 1.5 * radius;
        const QRectF rect(QPointF(40, 40), size);
        // Room around the card for the blur and the downward offset: a 300 by 180 card gets a 380
        // by 270 canvas.
        const QSize area = (rect.size() + QSizeF(80, 90)).toSize();

        QImage pieces = canvas(area, ratio);
        {
            QPainter p(&pieces);
            DropShadow::drawRoundedRectShadow(p, rect, cornerRadius, radius, offset, opacity);
        }

        // The same shadow blurred in one piece.
        QImage shape = canvas(area, ratio);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(rect.translated(offset), cornerRadius, cornerRadius);
        }
        // The whole-shape blur takes half the shadow radius in pixels: 18 at ratio 2 and 9 at
        // ratio 1.
        const QImage whole = DropShadow::of(shape, opacity, int(std::lround(radius * ratio / 2)));

        // Compared wherever the pieces draw: all but the middle, which the rectangle covers.
        const QRectF middle = rect.translated(offset).adjusted(cornerRadius + spread, cornerRadius + spread,
                                                                -cornerRadius - spread, -cornerRadius - spread);
        int worst = 0;
        int shaded = 0;
        for (int y = 0; y < pieces.height(); ++y) {
            for (int x = 0; x < pieces.width(); ++x) {
                // Pixel positions are turned back into points for this test. For the 300 by 180
                // card, the middle is inset 43 points on each side of the offset rectangle.
                if (middle.contains(QPointF(x, y) / ratio))
                    continue;
                const int a = pieces.pixelColor(x, y).alpha();
                worst = std::max(worst, std::abs(a - whole.pixelColor(x, y).alpha()));
                shaded += a > 0;
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QString("alpha differs by %1").arg(worst)));
        // More than a thousand shaded pixels keeps the comparison from passing on an empty image.
        QVERIFY(shaded > 1000);
        // Black at most at the opacity asked for, and none beyond the blur's reach.
        QVERIFY(pieces.pixelColor((rect.center() * ratio).toPoint() + QPoint(0, int(size.height() * ratio / 2))).alpha()
                <= int(opacity * 255) + 1);
        // The top-left pixel lies 40 points left of and 48 points above the shifted shape.
        QCOMPARE(pieces.pixelColor(0, 0).alpha(), 0);
    }
};

QTEST_MAIN(TestDropShadow)
#include "tst_dropshadow.moc"
