/*
 * Qt Test cases for SymbolImages, which draws named SVG drawings from the :/icons resources at a
 * point size, weight, colour and device pixel ratio, either as an image or by painting through a
 * QPainter. Helpers in the anonymous namespace measure coverage, strip density before comparing,
 * and build the warning expected for unknown names. The slots check that each resource draws, that
 * size, density and colour follow the arguments, that weight thickens strokes, that repeated calls
 * reuse a cached image, and that bad names or sizes draw nothing.
 */
#include "common/SymbolImages.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using namespace quillora;
using Weight = SymbolImages::Weight;

namespace {

// The four drawings the other tests walk through; each must be present among the resources.
const QString Symbols[] = {QStringLiteral("arrow.up.forward.app"), QStringLiteral("eye.slash"),
                           QStringLiteral("xmark.circle"), QStringLiteral("magnifyingglass")};

// The sum of the alpha channel: how much the drawing covers.
qint64 ink(const QImage& image)
{
    // A fully opaque 16×16 image sums to 16 × 16 × 255 = 65280.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

// The pixels alone, whatever density the image says it has.
QImage pixels(QImage image)
{
    // Both images in a comparison go through this, so they share one format and a ratio of 1.
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRegularExpression missingMessage(const QString& name)
{
    // The name is escaped so the dots in names such as eye.slash match literally.
    return QRegularExpression(QStringLiteral("No symbol named \"%1\"").arg(QRegularExpression::escape(name)));
}

} // namespace

class TestSymbolImages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A drawing added to resources/icons is drawn by its name with nothing else to change; a
    // broken one fails here rather than as an empty spot in a view.
    void everyDrawingInTheResourcesDraws()
    {
        // completeBaseName keeps inner dots: eye.slash.svg gives eye.slash.
        const QFileInfoList files = QDir(QStringLiteral(":/icons")).entryInfoList({QStringLiteral("*.svg")});
        QStringList names;
        for (const QFileInfo& file : files)
            names.append(file.completeBaseName());
        for (const QString& name : Symbols)
            QVERIFY2(names.contains(name), qPrintable(name));
        for (const QString& name : std::as_const(names)) {
            QVERIFY2(SymbolImages::contains(name), qPrintable(name));
            const QImage drawn = SymbolImages::image(name, 16, Weight::Regular, Qt::black, 1);
            // At 16 pixels a drawing must sum to more than 3264 in alpha, a twentieth of a fully
            // opaque image.
            QVERIFY2(!drawn.isNull() && ink(drawn) > 16 * 16 * 255 / 20, qPrintable(name));
        }
    }

    void drawsInTheColourAtTheSizeAndDensity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QSize>("expected");
        // Expected sizes are point size times ratio in pixels: 13 × 2 = 26, 17 × 3 = 51, and 15 ×
        // 1.5 = 22.5 expected as 23.
        QTest::newRow("menu entry, plain screen") << "eye.slash" << 13.0 << 1.0 << QColor(20, 20, 22) << QSize(13, 13);
        QTest::newRow("menu entry, Retina")
            << "arrow.up.forward.app" << 13.0 << 2.0 << QColor(235, 235, 240) << QSize(26, 26);
        QTest::newRow("destructive red, three times")
            << "xmark.circle" << 17.0 << 3.0 << QColor(255, 59, 48) << QSize(51, 51);
        QTest::newRow("translucent white, fractional density")
            << "magnifyingglass" << 15.0 << 1.5 << QColor(255, 255, 255, 140) << QSize(23, 23);
        QTest::newRow("ratio not a number counts as 1")
            << "eye.slash" << 11.0 << std::numeric_limits<qreal>::quiet_NaN() << QColor(Qt::black) << QSize(11, 11);
    }

    void drawsInTheColourAtTheSizeAndDensity()
    {
        QFETCH(QString, name);
        QFETCH(qreal, pointSize);
        QFETCH(qreal, ratio);
        QFETCH(QColor, color);
        QFETCH(QSize, expected);
        const QImage drawn = SymbolImages::image(name, pointSize, Weight::Semibold, color, ratio);
        QCOMPARE(drawn.size(), expected);
        QCOMPARE(drawn.devicePixelRatio(), std::isnan(ratio) ? 1.0 : ratio);

        int strongest = 0;
        int covered = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                strongest = std::max(strongest, pixel.alpha());
                // With alpha 140 the cut is 140 × 3 / 4 = 105; stronger pixels must lie within 3
                // of each colour channel.
                if (pixel.alpha() < color.alpha() * 3 / 4)
                    continue; // edges: premultiplied rounding
                ++covered;
                QVERIFY2(std::abs(pixel.red() - color.red()) <= 3 && std::abs(pixel.green() - color.green()) <= 3
                             && std::abs(pixel.blue() - color.blue()) <= 3,
                         qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(pixel.name())));
            }
        }
        // The most opaque pixel must reach the colour's own alpha, within 1, so translucent
        // colours are not drawn at full strength; covered must exceed a tenth of the pixels.
        QVERIFY(std::abs(strongest - color.alpha()) <= 1);
        QVERIFY2(covered > expected.width() * expected.height() / 10, "a few stray pixels, not the drawing");
    }

    // Drawn at the screen's own pixels, not a small image scaled up: 13 points at 2 pixels per
    // point are the very pixels of 26 points at 1. Painting goes the same way, landing on whole
    // pixels of the target.
    void drawnAtTheDevicePixels()
    {
        for (const QString& name : Symbols) {
            const QImage retina = SymbolImages::image(name, 13, Weight::Regular, Qt::black, 2);
            QCOMPARE(pixels(retina), pixels(SymbolImages::image(name, 26, Weight::Regular, Qt::black, 1)));

            QImage target(48, 48, QImage::Format_ARGB32_Premultiplied);
            target.setDevicePixelRatio(2);
            target.fill(Qt::transparent);
            QPainter painter(&target);
            // paint returns true for a known name; the 13-point rect at ratio 2 spans 26 device
            // pixels, the size of the Retina image.
            QVERIFY(SymbolImages::paint(painter, name, QRectF(3.3, 2.8, 13, 13), Weight::Regular, Qt::black));
            painter.end();
            QCOMPARE(pixels(target).copy(7, 6, 26, 26), pixels(retina)); // (6.6, 5.6) rounded
            QCOMPARE(ink(target), ink(retina)); // nothing outside
        }
    }

    void heavierWeightsDrawWiderLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stroked");
        for (const QString& name : Symbols)
            QTest::newRow(qPrintable(name)) << name << true;
        // The filled menubar-grid has no strokes, so every weight must cover exactly the same
        // amount.
        QTest::newRow("filled squares keep their size") << "menubar-grid" << false;
    }

    void heavierWeightsDrawWiderLines()
    {
        QFETCH(QString, name);
        QFETCH(bool, stroked);
        qint64 previous = 0;
        // Weights run from lightest to heaviest; from Regular on, each stroked drawing must cover
        // over 5% more than the weight before, e.g. more than 10500 after 10000.
        for (Weight weight : {Weight::Light, Weight::Regular, Weight::Medium, Weight::Semibold, Weight::Bold}) {
            const qint64 covered = ink(SymbolImages::image(name, 40, weight, Qt::black, 1));
            if (weight != Weight::Light) {
                if (stroked)
                    QVERIFY2(covered > previous * 1.05, qPrintable(QStringLiteral("weight %1").arg(int(weight))));
                else
                    QCOMPARE(covered, previous);
            }
            previous = covered;
        }
    }

    void repeatedDrawsComeFromTheCache()
    {
        const QImage first = SymbolImages::image(QStringLiteral("eye.slash"), 13, Weight::Medium, Qt::red, 2);
        const QImage again = SymbolImages::image(QStringLiteral("eye.slash"), 13, Weight::Medium, Qt::red, 2);
        // The same name, size, weight, colour and ratio must return the stored image, seen by an
        // equal cacheKey.
        QCOMPARE(again.cacheKey(), first.cacheKey());
        // Everything that changes the pixels is part of what is looked up.
        const QImage others[] = {
            SymbolImages::image(QStringLiteral("eye.slash"), 13, Weight::Medium, Qt::blue, 2),
            SymbolImages::image(QStringLiteral("eye.slash"), 13, Weight::Bold, Qt::red, 2),
            SymbolImages::image(QStringLiteral("eye.slash"), 14, Weight::Medium, Qt::red, 2),
            SymbolImages::image(QStringLiteral("eye.slash"), 26, Weight::Medium, Qt::red, 1),
            SymbolImages::image(QStringLiteral("xmark.circle"), 13, Weight::Medium, Qt::red, 2),
        };
        for (const QImage& other : others) {
            QVERIFY(!other.isNull());
            QVERIFY(other.cacheKey() != first.cacheKey());
        }
        // 26 points at ratio 1 has the pixel size of 13 at 2 but is a separate entry whose ratio
        // stays 1.
        QCOMPARE(others[3].devicePixelRatio(), 1.0);
    }

    void unknownNamesDrawNothingAndAreLoggedOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such drawing") << "no.such.symbol";
        QTest::newRow("empty") << "";
        // Only bare drawing names count: relative paths, resource paths and names with the .svg
        // suffix are all unknown.
        QTest::newRow("a path to a drawing") << "../icons/eye.slash";
        QTest::newRow("a path") << ":/icons/eye.slash.svg";
        QTest::newRow("a file name") << "eye.slash.svg";
    }

    void unknownNamesDrawNothingAndAreLoggedOnce()
    {
        QFETCH(QString, name);
        // contains must warn once for the unknown name; failOnWarning then fails the test on any
        // further such warning, so image and paint stay silent after the first.
        QTest::ignoreMessage(QtWarningMsg, missingMessage(name));
        QVERIFY(!SymbolImages::contains(name));
        QTest::failOnWarning(missingMessage(name));
        QVERIFY(SymbolImages::image(name, 13, Weight::Regular, Qt::black, 2).isNull());

        QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        QVERIFY(!SymbolImages::paint(painter, name, QRectF(0, 0, 20, 20), Weight::Regular, Qt::black));
        painter.end();
        // A failed paint leaves the target fully transparent.
        QCOMPARE(ink(target), 0);
    }

    void sizesThatAreNoSizesDrawNothing_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -4.0 << 2.0;
        QTest::newRow("not a number") << std::numeric_limits<qreal>::quiet_NaN() << 1.0;
        QTest::newRow("infinite") << std::numeric_limits<qreal>::infinity() << 1.0;
        // 2100 points at ratio 2 asks for 4200 pixels, past 4096, and gets a null image like the
        // zero, negative, NaN and infinite sizes.
        QTest::newRow("beyond 4096 pixels") << 2100.0 << 2.0;
    }

    void sizesThatAreNoSizesDrawNothing()
    {
        QFETCH(qreal, pointSize);
        QFETCH(qreal, ratio);
        QVERIFY(
            SymbolImages::image(QStringLiteral("xmark.circle"), pointSize, Weight::Bold, Qt::black, ratio).isNull());
    }
};

QTEST_MAIN(TestSymbolImages)
#include "tst_symbolimages.moc"
