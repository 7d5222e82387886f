#include "tabs/BrowserTabGridLayer.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace quillora;

namespace {

/// A panel 40 by 30 points whose rows from 10 to 28 scroll. Each pixel row of the scrolled
/// content has a colour of its own, numbered from the content's top, and a generation that a
/// test bumps to say the content changed; the rows outside the band are grey. The painter
/// writes down how many pixel rows of content it painted.
struct Panel {
    static constexpr QSizeF size{40, 30};
    static constexpr QRectF band{0, 10, 40, 18};

    explicit Panel(double ratio)
        : ratio(ratio)
    {
        layer.reset(size, ratio, band);
    }

    static QColor colourOf(qint64 contentRow, int generation)
    {
        return QColor(int(contentRow % 251), int((contentRow / 251) % 251), 40 + 60 * generation);
    }

    int bandTop() const { return int(std::lround(band.top() * ratio)); }
    int bandBottom() const { return int(std::lround(band.bottom() * ratio)); }

    void paint(QPainter& p, const QRectF& clip, double offset)
    {
        const QRect rows = QRectF(clip.topLeft() * ratio, clip.size() * ratio).toAlignedRect();
        const qint64 offsetPixels = std::llround(offset * ratio);
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            const QRectF line(0, y / ratio, size.width(), 1 / ratio);
            if (y < bandTop() || y >= bandBottom()) {
                p.fillRect(line, Qt::gray);
                continue;
            }
            const qint64 content = y - bandTop() + offsetPixels;
            p.fillRect(line, colourOf(content, generations.value(content)));
            ++paintedRows;
        }
    }

    void repaint()
    {
        layer.repaint([this](QPainter& p, const QRectF& clip, double offset) { paint(p, clip, offset); });
    }

    /// The layer drawn over a transparent panel.
    QImage drawn() const
    {
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        layer.draw(p, QRectF(QPointF(), size));
        return image;
    }

    /// Where the first row differs from what the panel shows at `offset`; -1 when none does.
    int firstWrongRow(double offset) const
    {
        const QImage image = drawn();
        const qint64 offsetPixels = std::llround(offset * ratio);
        for (int y = 0; y < image.height(); ++y) {
            QColor expected = Qt::gray;
            if (y >= bandTop() && y < bandBottom()) {
                const qint64 content = y - bandTop() + offsetPixels;
                expected = colourOf(content, generations.value(content));
            }
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != expected)
                    return y;
            }
        }
        return -1;
    }

    double ratio;
    BrowserTabGridLayer layer;
    QHash<qint64, int> generations;
    int paintedRows = 0;
};

} // namespace

class TestBrowserTabGridLayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scrollingShowsTheContentAtEveryOffset_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QList<double>>("offsets");
        for (const double ratio : {1.0, 2.0}) {
            const QByteArray at = ratio == 1 ? " at 1x" : " at 2x";
            QTest::newRow(QByteArray("down in small steps, round the ring" + at).constData()) << ratio << QList<double>{3, 6, 9, 12, 15, 18, 21, 40};
            QTest::newRow(QByteArray("up in small steps" + at).constData()) << ratio << QList<double>{60, 57, 51, 50, 33, 20, 0};
            QTest::newRow(QByteArray("jumps past the band's height" + at).constData()) << ratio << QList<double>{0, 50, 3, 200, 180};
            QTest::newRow(QByteArray("offsets between pixels" + at).constData()) << ratio << QList<double>{0.25, 0.75, 1.3, 7.7, 7.2};
        }
    }

    void scrollingShowsTheContentAtEveryOffset()
    {
        QFETCH(double, ratio);
        QFETCH(QList<double>, offsets);
        Panel panel(ratio);
        panel.repaint();
        QCOMPARE(panel.firstWrongRow(0), -1);
        for (const double offset : offsets) {
            const double before = panel.layer.offset();
            panel.paintedRows = 0;
            panel.layer.scrollTo(offset);
            panel.repaint();
            QCOMPARE(panel.layer.offset(), std::llround(offset * ratio) / ratio);
            QCOMPARE(panel.firstWrongRow(offset), -1);
            // Only the rows that came into view were painted.
            const qint64 moved = std::abs(std::llround(offset * ratio) - std::llround(before * ratio));
            QCOMPARE(qint64(panel.paintedRows), std::min<qint64>(moved, panel.bandBottom() - panel.bandTop()));
        }
    }

    void changedContentIsPaintedWhereverItIs()
    {
        Panel panel(2);
        panel.repaint();
        panel.layer.scrollTo(5);
        panel.repaint();
        // Content rows 14 to 17 (points 7 to 9) change; the layer scrolls on before it paints.
        for (qint64 row = 14; row < 18; ++row)
            panel.generations[row] = 1;
        panel.layer.invalidateContent(QRectF(0, 7, 40, 2));
        panel.layer.scrollTo(6);
        panel.paintedRows = 0;
        panel.repaint();
        QCOMPARE(panel.firstWrongRow(6), -1);
        QCOMPARE(panel.paintedRows, 4 + 2);
        // Content out of view is left alone: it is painted when it comes in.
        panel.generations[200] = 1;
        panel.layer.invalidateContent(QRectF(0, 100, 40, 1));
        panel.paintedRows = 0;
        panel.repaint();
        QCOMPARE(panel.paintedRows, 0);
        panel.layer.scrollTo(95);
        panel.repaint();
        QCOMPARE(panel.firstWrongRow(95), -1);
    }

    void panelPartsAndStartingOver()
    {
        Panel panel(1);
        panel.repaint();
        panel.paintedRows = 0;
        // A part of the fixed rows and of the band as it shows now.
        panel.layer.invalidatePanel(QRectF(0, 5, 40, 10));
        panel.repaint();
        QCOMPARE(panel.paintedRows, 5);
        QVERIFY(panel.layer.isCurrent());
        QVERIFY(panel.layer.fits(Panel::size, 1, Panel::band));
        QVERIFY(!panel.layer.fits(Panel::size, 2, Panel::band));
        // Memory made ready ahead, a row per step here, is what the next start paints into.
        int steps = 1;
        while (panel.layer.prepare(Panel::size, 2, 1))
            ++steps;
        QCOMPARE(steps, int(Panel::size.height()) * 2);
        QVERIFY(!panel.layer.prepare(Panel::size, 1, 1 << 20)); // the size it has
        panel.layer.reset(Panel::size, 2, Panel::band);
        QVERIFY(!panel.layer.isCurrent());
        panel.ratio = 2;
        panel.repaint();
        QCOMPARE(panel.firstWrongRow(panel.layer.offset()), -1);
    }

    void sizesNoImageCanHaveLeaveItEmpty_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("ratio");
        QTest::newRow("empty") << QSizeF(0, 0) << 1.0;
        QTest::newRow("not a number") << QSizeF(std::nan(""), 20) << 1.0;
        QTest::newRow("wider than any screen") << QSizeF(1e9, 20) << 2.0;
        QTest::newRow("no density") << QSizeF(40, 30) << 0.0;
    }

    void sizesNoImageCanHaveLeaveItEmpty()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, ratio);
        BrowserTabGridLayer layer;
        QVERIFY(!layer.prepare(size, ratio, 1 << 20));
        layer.reset(size, ratio, QRectF(0, 10, 40, 18));
        QVERIFY(layer.isNull());
        layer.scrollTo(40);
        layer.invalidateContent(QRectF(0, 0, 40, 40));
        bool painted = false;
        layer.repaint([&](QPainter&, const QRectF&, double) { painted = true; });
        QVERIFY(!painted);
        QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter p(&target);
        layer.draw(p, QRectF(0, 0, 10, 10));
    }
};

QTEST_MAIN(TestBrowserTabGridLayer)
#include "tst_browsertabgridlayer.moc"
