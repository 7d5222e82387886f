/*
 * Checks the switcher rail's pure geometry against worked numbers. It covers panel width to usable
 * width, preview height and rail height, each window's preview and card width, the container
 * around the cards, the parts inside one card, the gap indicators a swipe lights up, and the arrow
 * drawn on them. Each data-driven slot pairs a _data table with a body that fetches one row and
 * compares one layout call, so a failing row names its case. The outerWidths helper chains the
 * same calls from panel width down to card widths to feed the container cases.
 */
#include "switcher/WindowSwitcherCardLayout.h"
#include "switcher/WindowSwitcherRailLayout.h"

#include <QTest>

// Registered so QTest data columns and QFETCH can carry gap indicators and optional gesture
// progress.
Q_DECLARE_METATYPE(quillora::WindowSwitcherRailLayout::GapIndicator)
Q_DECLARE_METATYPE(std::optional<quillora::WindowSwitcherGestureProgress>)

using namespace quillora;
namespace Card = WindowSwitcherCardLayout;
namespace Rail = WindowSwitcherRailLayout;

namespace {

constexpr auto forward = WindowSwitcherDirection::forward;
constexpr auto backward = WindowSwitcherDirection::backward;

/// The outer card widths of windows with these frames on a panel `panelWidth` wide.
QList<double> outerWidths(double panelWidth, const QList<QSizeF>& frames)
{
    // The preview height depends only on the usable width, so every card in one rail shares it; a
    // 1728 panel gives 168.
    const double height = Rail::previewHeight(Rail::availableWidth(panelWidth));
    QList<double> widths;
    for (const QSizeF& frame : frames)
        widths << Card::outerSize(Rail::previewWidth(frame, height), height).width();
    return widths;
}

} // namespace

class TestSwitcherRailGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Usable width is the panel minus 160 points of margin, capped at 1400 and floored at 0. In
    // every row the rail height is the preview height plus 58; a 1000 panel gives 840, preview
    // 120, rail 178.
    void panelSizes_data()
    {
        QTest::addColumn<double>("panelWidth");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("previewHeight");
        QTest::addColumn<double>("railHeight");
        QTest::newRow("wide panel, capped") << 1728.0 << 1400.0 << 168.0 << 226.0;
        QTest::newRow("below the 180-point step") << 1000.0 << 840.0 << 120.0 << 178.0;
        QTest::newRow("just the margins") << 160.0 << 0.0 << 120.0 << 178.0;
        QTest::newRow("narrower than the margins") << 40.0 << 0.0 << 120.0 << 178.0;
    }
    void panelSizes()
    {
        QFETCH(double, panelWidth);
        QFETCH(double, available);
        QFETCH(double, previewHeight);
        QFETCH(double, railHeight);
        QCOMPARE(Rail::availableWidth(panelWidth), available);
        QCOMPARE(Rail::previewHeight(available), previewHeight);
        QCOMPARE(Rail::railHeight(previewHeight), railHeight);
    }

    // Preview width is height times the frame's aspect: 168 × 1440/900 = 268.8. At height 168 the
    // clamped rows give 90 and 340. A zero or negative side falls back to square. The outer card
    // adds 16 to the width and reaches 226 high.
    void cardWidths_data()
    {
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<double>("previewWidth");
        QTest::addColumn<double>("outerWidth");
        QTest::newRow("16:10") << QSizeF(1440, 900) << 268.8 << 284.8;
        QTest::newRow("square") << QSizeF(500, 500) << 168.0 << 184.0;
        QTest::newRow("three times as tall, clamped") << QSizeF(300, 900) << 90.0 << 106.0;
        QTest::newRow("five times as wide, clamped") << QSizeF(1000, 200) << 340.0 << 356.0;
        QTest::newRow("zero width: square") << QSizeF(0, 700) << 168.0 << 184.0;
        QTest::newRow("zero height: square") << QSizeF(700, 0) << 168.0 << 184.0;
        QTest::newRow("negative side: square") << QSizeF(-400, 300) << 168.0 << 184.0;
    }
    void cardWidths()
    {
        QFETCH(QSizeF, frame);
        QFETCH(double, previewWidth);
        QFETCH(double, outerWidth);
        QCOMPARE(Rail::previewWidth(frame, 168), previewWidth);
        QCOMPARE(Card::outerSize(previewWidth, 168), QSizeF(outerWidth, 226));
    }

    // Cards plus 18 between neighbours and 22 padding each side, capped at the usable width. Two
    // 184 squares give 368 + 18 + 44 = 430; three 284.8 cards give 854.4 + 36 + 44 = 934.4. No
    // cards take the whole usable width.
    void containerWidths_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<QList<double>>("cards");
        QTest::addColumn<double>("width");
        const QList<double> three = outerWidths(1728, QList<QSizeF>(3, QSizeF(1600, 1000)));
        const QList<double> twelve = outerWidths(1728, QList<QSizeF>(12, QSizeF(1600, 1000)));
        QTest::newRow("no cards: all the available width") << 1400.0 << QList<double>() << 1400.0;
        QTest::newRow("two squares") << 1400.0 << QList<double>{184, 184} << 430.0;
        QTest::newRow("two squares, narrow") << 300.0 << QList<double>{184, 184} << 300.0;
        QTest::newRow("one card: no gap") << 1400.0 << QList<double>{284.8} << 328.8;
        QTest::newRow("three 16:10 windows") << 1400.0 << three << 934.4;
        QTest::newRow("twelve 16:10 windows fill it") << 1400.0 << twelve << 1400.0;
        // A 100-wide panel leaves no usable width, so even one card's 228 points collapse to zero.
        QTest::newRow("cards on a panel of no width") << Rail::availableWidth(100) << QList<double>{184} << 0.0;
    }
    void containerWidths()
    {
        QFETCH(double, available);
        QFETCH(QList<double>, cards);
        QFETCH(double, width);
        QCOMPARE(Card::containerWidth(available, cards), width);
    }

    // The panel's 210 height is the 168 preview plus the 42-high info row, which starts at 8 + 168
    // = 176. The preview icon is 68 square at the preview centre, and the 30-square info icon is
    // inset 6 into the info row.
    void cardParts()
    {
        // A 268.8 by 168 preview: the panel inside 8 points of padding, the info row under it.
        QCOMPARE(Card::panelRect(268.8, 168), QRectF(8, 8, 268.8, 210));
        QCOMPARE(Card::infoRowRect(268.8, 168), QRectF(8, 176, 268.8, 42));
        QCOMPARE(Card::previewIconRect(268.8, 168), QRectF(8 + 134.4 - 34, 8 + 84 - 34, 68, 68));
        QCOMPARE(Card::infoIconRect(268.8, 168), QRectF(14, 182, 30, 30));
        // Letterboxed on the black, centred either way.
        QCOMPARE(Card::fittedRect(QSizeF(760, 475), QRectF(0, 0, 168, 168)), QRectF(0, 31.5, 168, 105));
        // Fitting keeps aspect: 760×475 at width 168 is 105 high, leaving (168 − 105)/2 = 31.5
        // above. 100×400 at height 100 is 25 wide, centred at 87.5.
        QCOMPARE(Card::fittedRect(QSizeF(100, 400), QRectF(0, 0, 200, 100)), QRectF(87.5, 0, 25, 100));
        QVERIFY(Card::fittedRect(QSizeF(0, 10), QRectF(0, 0, 200, 100)).isEmpty());
    }

    // With source 2 half way forward, the gap after card 2 is the leading, approaching one and the
    // gap after card 1 the trailing one; gaps further off get the default, empty indicator.
    // Backward at zero progress gives the gap after card 1 the value 1, approaching, and the gap
    // after card 2 the value 0.
    void gapIndicators_data()
    {
        using Progress = std::optional<WindowSwitcherGestureProgress>;
        using Gap = Rail::GapIndicator;
        QTest::addColumn<Progress>("progress");
        QTest::addColumn<int>("index");
        QTest::addColumn<Gap>("gap");
        const Progress halfForward = WindowSwitcherGestureProgress{2, 0.5, forward};
        const Progress startBackward = WindowSwitcherGestureProgress{2, 0, backward};
        QTest::newRow("no swipe") << Progress() << 2 << Gap{};
        QTest::newRow("right of the source, forward") << halfForward << 2 << Gap{0.5, Rail::GapAnchor::leading, true};
        QTest::newRow("left of the source, forward") << halfForward << 1 << Gap{0.5, Rail::GapAnchor::trailing, false};
        QTest::newRow("further away") << halfForward << 0 << Gap{};
        QTest::newRow("beyond the next card") << halfForward << 3 << Gap{};
        QTest::newRow("left of the source, backward") << startBackward << 1 << Gap{1, Rail::GapAnchor::trailing, true};
        QTest::newRow("right of the source, backward, at rest")
            << startBackward << 2 << Gap{0, Rail::GapAnchor::leading, false};
    }
    void gapIndicators()
    {
        QFETCH(std::optional<WindowSwitcherGestureProgress>, progress);
        QFETCH(int, index);
        QFETCH(Rail::GapIndicator, gap);
        QCOMPARE(Rail::gapIndicator(index, progress), gap);
    }

    // Gaps are 18 wide, and the 3-high line is centred on the 226 rail height, with caps reaching
    // 1.5 past each end. Its length is 26 times the value, so a full line runs 8 past the gap's
    // far end, to −8. The arrow sits at the growing end: 13 wide at 0.5, 20 wide at 1.
    void gapLines()
    {
        const double h = 226;
        const double mid = h / 2;
        // Source 2, half way forward: right of card 2 a white line from the left end with a
        // right-pointing arrow 13 by 10 whose tip is the line's growing end.
        const Rail::GapLine right = Rail::gapLine({0.5, Rail::GapAnchor::leading, true}, h);
        QVERIFY(right.isVisible && right.isApproaching);
        QCOMPARE(right.capsule, QRectF(-1.5, mid - 1.5, 16, 3));
        QVERIFY(right.arrow && right.arrowPointsRight);
        QCOMPARE(*right.arrow, QRectF(0, mid - 5, 13, 10));
        // Right of card 1: grey, 16 wide at its right end, no arrow.
        const Rail::GapLine left = Rail::gapLine({0.5, Rail::GapAnchor::trailing, false}, h);
        QVERIFY(left.isVisible && !left.isApproaching && !left.arrow);
        QCOMPARE(left.capsule, QRectF(18 - 6.5 - 8, mid - 1.5, 16, 3));
        // Source 2 at rest moving backward: right of card 1 a white line 29 wide from the right
        // end with a left-pointing arrow 20 by 10; right of card 2 nothing.
        const Rail::GapLine back = Rail::gapLine({1, Rail::GapAnchor::trailing, true}, h);
        QCOMPARE(back.capsule, QRectF(18 - 13 - 14.5, mid - 1.5, 29, 3));
        QVERIFY(back.arrow && !back.arrowPointsRight);
        QCOMPARE(*back.arrow, QRectF(18 - 26, mid - 5, 20, 10));
        // Value 0 draws nothing, approaching or not.
        QVERIFY(!Rail::gapLine({0, Rail::GapAnchor::leading, false}, h).isVisible);
        QVERIFY(!Rail::gapLine({0, Rail::GapAnchor::leading, true}, h).isVisible);
    }

    // A shaft across the rect's middle, then two barbs 5 back from the tip that meet at it;
    // pointing left mirrors every x.
    void arrowPaths_data()
    {
        QTest::addColumn<bool>("pointsRight");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("right") << true << QList<QPointF>{{0, 5}, {13, 5}, {8, 0}, {13, 5}, {8, 10}};
        QTest::newRow("left") << false << QList<QPointF>{{13, 5}, {0, 5}, {5, 0}, {0, 5}, {5, 10}};
    }
    void arrowPaths()
    {
        QFETCH(bool, pointsRight);
        QFETCH(QList<QPointF>, points);
        const QPainterPath path = Rail::directionArrowPath(QRectF(0, 0, 13, 10), pointsRight);
        QList<QPointF> drawn;
        QList<bool> moves;
        // Every element is read back, so both the points and which ones open a new subpath are
        // compared.
        for (int i = 0; i < path.elementCount(); ++i) {
            drawn << QPointF(path.elementAt(i));
            moves << path.elementAt(i).isMoveTo();
        }
        QCOMPARE(drawn, points);
        // Two open strokes: the shaft, then the barbs through the tip.
        QCOMPARE(moves, (QList<bool>{true, false, true, false, false}));
    }
};

// A GUI-less main is enough, since only geometry and painter paths are computed and no widget is
// shown.
QTEST_GUILESS_MAIN(TestSwitcherRailGeometry)
#include "tst_switcherrailgeometry.moc"
