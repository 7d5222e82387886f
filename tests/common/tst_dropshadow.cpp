#include "common/DropShadow.h"
#include "common/RoundedRectShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cmath>

using namespace quillora;

namespace {

// The shadow's opacity (0 to 255) at `point`, in the coordinates of what cast it.
int alphaAt(const DropShadow::Image& shadow, QPointF point)
{
    const QPointF at = (point - shadow.rect.topLeft()) * (shadow.image.width() / shadow.rect.width());
    const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
    if (!shadow.image.rect().contains(pixel))
        return 0;
    return qAlpha(shadow.image.pixel(pixel));
}

} // namespace

class TestDropShadow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blurSpreadsAndKeepsASolidMiddle()
    {
        QImage alpha(40, 9, QImage::Format_Alpha8);
        alpha.fill(0);
        for (int y = 0; y < 9; ++y)
            for (int x = 20; x < 40; ++x)
                alpha.scanLine(y)[x] = 255;
        blurAlpha(alpha, 2);
        const uchar* row = alpha.constScanLine(4);
        QCOMPARE(row[0], uchar(0)); // beyond three boxes' reach
        QCOMPARE(row[39], uchar(255)); // the edge averages only what is inside
        QVERIFY(std::abs(row[19] + row[20] - 255) <= 3); // symmetric about the edge
        for (int x = 1; x < 40; ++x)
            QVERIFY(row[x] >= row[x - 1]);
        QVERIFY(row[14] > 0 && row[25] < 255);
    }

    void shapeCastsAnOffsetShadowWithinItsMargins_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("pixelRatio");
        QTest::newRow("sharp at 1x") << 2.0 << 1.0;
        QTest::newRow("soft at 2x") << 8.0 << 2.0;
        QTest::newRow("wide: rendered smaller") << 24.0 << 2.0;
    }

    void shapeCastsAnOffsetShadowWithinItsMargins()
    {
        QFETCH(double, radius);
        QFETCH(double, pixelRatio);
        const DropShadow shadow{QColor::fromRgbF(0, 0, 0, 0.4f), radius, QPointF(0, 16)};
        QPainterPath box;
        box.addRect(0, 0, 300, 200);
        const DropShadow::Image image = shadow.render(box, pixelRatio);
        QVERIFY(!image.image.isNull());
        // The image covers the shape moved by the offset and 1.5 × radius around it, and not
        // much more; the margins cover shape and shadow together.
        const double fade = 1.5 * radius;
        const QRectF cast = box.boundingRect().translated(0, 16).marginsAdded(QMarginsF(fade, fade, fade, fade));
        QVERIFY(image.rect.contains(cast.adjusted(1, 1, -1, -1)));
        QVERIFY(cast.marginsAdded(QMarginsF(4, 4, 4, 4) * radius / 2).contains(image.rect));
        const QRectF reach = box.boundingRect().marginsAdded(shadow.margins());
        QCOMPARE(reach, box.boundingRect().united(cast));

        QVERIFY(std::abs(alphaAt(image, {150, 150}) - 102) <= 2); // 0.4 of full under the middle
        // Half at the edge, moved down by the offset: what it lacks inside it has outside.
        const double pixel = image.rect.height() / image.image.height();
        const int in = alphaAt(image, {150, 216 - radius - pixel / 2});
        const int out = alphaAt(image, {150, 216 + radius + pixel / 2});
        QVERIFY2(std::abs(in + out - 102) <= 8 && in > out, qPrintable(QStringLiteral("%1 %2").arg(in).arg(out)));
        QVERIFY(alphaAt(image, {150, 16 + radius}) > alphaAt(image, {150, 16 - radius}));
        QVERIFY(alphaAt(image, {150, reach.bottom() + 2}) <= 1);
        QVERIFY(alphaAt(image, {150, reach.top() - 2}) <= 1);
    }

    void translucentPaintCastsAFainterShadow()
    {
        const DropShadow shadow{Qt::black, 2, QPointF(0, 10)};
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        const auto cast = [](QPainter& q) {
            q.fillRect(QRectF(10, 10, 40, 40), Qt::red); // opaque
            q.fillRect(QRectF(50, 10, 40, 40), QColor::fromRgbF(0, 0, 1, 0.25f)); // faint
        };
        shadow.render(QRectF(10, 10, 80, 40), DropShadow::pixelRatio(p), cast).draw(p);
        p.end();
        const int underOpaque = qRed(image.pixel(30, 55));
        const int underFaint = qRed(image.pixel(70, 55));
        QVERIFY2(underOpaque < 20 && underFaint > 170 && underFaint < 220,
                 qPrintable(QStringLiteral("%1 %2").arg(underOpaque).arg(underFaint)));
        QCOMPARE(qRed(image.pixel(30, 5)), 255);
    }

    void roundedRectShadowInPiecesMatchesOneRenderedWhole_data()
    {
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("1x") << 1.0 << QRectF(60, 40, 400, 170);
        QTest::newRow("2x") << 2.0 << QRectF(60, 40, 400, 170);
        QTest::newRow("too small for pieces") << 2.0 << QRectF(60, 40, 90, 60);
    }

    void roundedRectShadowInPiecesMatchesOneRenderedWhole()
    {
        QFETCH(double, pixelRatio);
        QFETCH(QRectF, rect);
        const DropShadow shadow{QColor::fromRgbF(0, 0, 0, 0.4f), 12, QPointF(0, 8)};
        const double corner = 11;
        const auto drawn = [&](const std::function<void(QPainter&)>& paint) {
            QImage image(QSize(520, 280) * pixelRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            paint(p);
            return image;
        };
        const RoundedRectShadow pieces(shadow, corner, pixelRatio);
        QVERIFY(pieces.isFor(shadow, corner, pixelRatio));
        QVERIFY(!pieces.isFor(shadow, corner, 3));
        const QImage assembled = drawn([&](QPainter& p) { pieces.paint(p, rect); });
        QPainterPath path;
        path.addRoundedRect(rect, corner, corner);
        const QImage whole =
            drawn([&](QPainter& p) { shadow.render(path, pixelRatio, DropShadow::Sampling::full).draw(p); });
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(whole.pixel(x, y)) - qAlpha(assembled.pixel(x, y))));
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        QVERIFY(qAlpha(assembled.pixel((rect.center() * pixelRatio).toPoint())) == qRound(0.4 * 255));
    }
};

QTEST_GUILESS_MAIN(TestDropShadow)
#include "tst_dropshadow.moc"
