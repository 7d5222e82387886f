/*
 * Tests the window-moving keyboard controls in layers: WindowGrid's cell arithmetic,
 * WindowDisplayLayout's choice of a neighbouring display and placement on it,
 * WindowFrameTransition's easing, and then the full path through KeyboardControlsMonitor on a
 * simulated two-display desktop. The desktop cases build a DesktopFixture and call adjust, or type
 * the shortcut into the event taps after start(). They then advance the simulated scheduler so the
 * WindowFrameAnimator's timed steps run. Results are read back as the window server's bounds and
 * the recorded "ax-set" writes. Timing expectations are stated in the animator's own interval and
 * duration, not in literal seconds.
 */
#include "common/SetupPermissionMonitor.h"
#include "controls/KeyboardControlsMonitor.h"
#include "controls/WindowDisplayLayout.h"
#include "controls/WindowFrameTransition.h"
#include "controls/WindowGrid.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "support/InputTestSupport.h"
#include "support/NoPermissionGuide.h"
#include "support/WindowScenario.h"

#include <QTest>

#include <functional>

using namespace quillora;
using namespace quillora::test;
using Direction = WindowGrid::Direction;

// These declarations let addColumn and QFETCH carry Direction and std::optional<QRectF> values in
// the data-driven rows below.
Q_DECLARE_METATYPE(quillora::WindowGrid::Direction)
Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {

// Two displays of different heights, each with a menu bar, the main one with the Dock below:
// cells of 300 by 110 on the main display and 200 by 80 on the second, up to its upper right.
const QRectF mainVisible(0, 25, 1500, 880);
// The second display sits to the right of the main one and higher; its visible frame spans y -176
// to 464, which the bottom-edge cases below rely on.
const QRectF secondVisible(1500, -176, 1000, 640);

// Key code that pressMoveRight sends as L.
constexpr quint16 keyL = 37;

// The keyboard controls monitor on a desktop with those two displays and one front application
// whose window is at `frame`. Window writes show in the recorder as "ax-set window N ...".
struct DesktopFixture {
    // The default frame is grid-aligned on the main display: x 300 is column 1, y 135 = 25 + 110
    // is row 1, and 600 by 330 is two columns by three rows.
    explicit DesktopFixture(const QRectF& frame = QRectF(300, 135, 600, 330), bool resizable = true,
                            const QSizeF& minimumSize = QSizeF(1, 1))
    {
        platform::Screen main;
        main.displayID = 1;
        main.frame = QRectF(0, 0, 1500, 1000);
        main.visibleFrame = mainVisible;
        platform::Screen second;
        second.displayID = 2;
        second.frame = QRectF(1500, -200, 1000, 664);
        second.visibleFrame = secondVisible;
        // The order of screens matters: main comes first, so ties between displays go to it.
        f.desktop.displays().setScreens({main, second});

        settings.setWindowManagementEnabled(true);
        // The input safety gate must be open for adjust to act; nothingChanges closes it to show
        // that nothing is written then.
        safety.setEnabled(true);
        app = scenario.launch(QStringLiteral("Notes"));
        scenario.activate(app);
        sim::SimAccessibility::WindowSpec spec;
        spec.title = QStringLiteral("Notes");
        spec.frame = frame;
        spec.resizable = resizable;
        spec.minimumSize = minimumSize;
        window = scenario.open(app, spec);
        // Cleared here so that writes() counts only what the test's own adjustments cause, not the
        // writes made while opening the window.
        f.desktop.recorder().clear();
    }

    sim::SimAccessibility& ax() { return f.desktop.accessibility(); }
    // Calls the monitor's outlet directly, bypassing event taps and permissions, so tests that use
    // it need not call start().
    void adjust(Direction direction, bool resizing = false, bool betweenDisplays = false)
    {
        monitor.outlets.adjust(direction, resizing, betweenDisplays);
    }
    // Reads what the simulated window really has after the writes, which can differ from the
    // animator's target while a step is pending or a write was refused.
    QRectF frame() { return f.desktop.windowServer().window(window.number)->bounds; }
    QStringList writes() { return f.desktop.recorder().actionsWithPrefix(QStringLiteral("ax-set")); }
    // True only while the animator holds a target; finishing or stopping the animation clears it.
    bool animating() const { return monitor.windowAnimator().target().has_value(); }

    /// Starts the monitor with every permission granted, so that keys typed into the desktop's
    /// taps reach it.
    void start()
    {
        SetupPermissionMonitorOptions options;
        options.snapshot = {true, true, true};
        options.readSnapshot = [] { return SetupPermissionSnapshot{true, true, true}; };
        options.probeQueueMode = WorkQueue::Mode::Manual;
        // With a manual probe queue, permission work runs only when the scheduler is run, as on
        // the next line.
        permissions = std::make_unique<SetupPermissionMonitor>(f.platform(), f.scheduler, guide, options);
        monitor.start(*permissions);
        f.scheduler.runPending();
    }
    /// Option+Command+L, down and up; the adjustment runs on the next main-queue turn.
    void pressMoveRight()
    {
        const quint64 flags = Option | Command;
        QVERIFY(f.desktop.eventTaps().keyDown(keyL, flags, false) != 0);
        QVERIFY(f.desktop.eventTaps().keyUp(keyL, flags) != 0);
        // runPending runs the queued adjustment, which sets the animation going; its timed steps
        // still need scheduler.advance.
        f.scheduler.runPending();
    }

    SimFixture f;
    WindowScenario scenario{f};
    SettingsStore settings{f.defaults};
    GlobalInputSafety safety{f.scheduler, f.notifications};
    NoPermissionGuide guide;
    std::unique_ptr<SetupPermissionMonitor> permissions;
    // The monitor is built from settings, safety and f, so it must stay declared after them;
    // permissions stays null until start().
    KeyboardControlsMonitor monitor{settings, safety, f.platform(), f.scheduler, f.scheduler};
    ScenarioApp app;
    sim::SimAccessibility::OpenedWindow window;
};

} // namespace

class TestWindowMoves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The grid, on a visible frame of 5 cells of 200 and 8 rows of 100 from (0, 40).

    void gridFrames_data()
    {
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<bool>("resizing");
        QTest::addColumn<QRectF>("expected");

        // Cells are 200 by 100 here; a plain move adds one cell, 130 to 330, without aligning to
        // the grid.
        QTest::newRow("a move steps one cell without snapping")
            << QRectF(130, 175, 400, 300) << Direction::right << false << QRectF(330, 175, 400, 300);
        QTest::newRow("at the left edge a move left stays")
            << QRectF(0, 140, 400, 300) << Direction::left << false << QRectF(0, 140, 400, 300);
        // Up takes y from 440 to 340; x is pulled from 800 to 1000 - 400 = 600 so the right edge
        // stays inside.
        QTest::newRow("partly off to the right, a move up pulls it inside")
            << QRectF(800, 440, 400, 300) << Direction::up << false << QRectF(600, 340, 400, 300);
        // One row down would reach y 700, but the bottom edge caps y at 840 - 300 = 540.
        QTest::newRow("a move down stops at the bottom")
            << QRectF(200, 600, 400, 300) << Direction::down << false << QRectF(200, 540, 400, 300);
        QTest::newRow("larger than the visible frame: pinned to its left and top edges")
            << QRectF(-50, -10, 1200, 900) << Direction::down << false << QRectF(0, 40, 1200, 900);

        // A resize never shrinks below one column.
        QTest::newRow("narrower on one column keeps one")
            << QRectF(200, 140, 200, 300) << Direction::left << true << QRectF(200, 140, 200, 300);
        // 990 wide is 4.95 cells, rounding to five, and x 30 snaps to column 0; five columns fill
        // the width, so growing right adds nothing.
        QTest::newRow("wider on five columns keeps five at column 0")
            << QRectF(30, 150, 990, 310) << Direction::right << true << QRectF(0, 140, 1000, 300);
        // 500 wide is 2.5 columns, which rounds to 3; growing right then gives 4 columns, 800
        // wide.
        QTest::newRow("2.5 cells wide snaps to 3 columns, then 4")
            << QRectF(200, 140, 500, 300) << Direction::right << true << QRectF(200, 140, 800, 300);
        QTest::newRow("2.5 cells wide snaps to 3 columns, then 2")
            << QRectF(200, 140, 500, 300) << Direction::left << true << QRectF(200, 140, 400, 300);
        // x 300 is column 1.5, which rounds to 2, giving x 400; two columns shrink to one, giving
        // 200 wide.
        QTest::newRow("a column halfway rounds away from zero")
            << QRectF(300, 140, 400, 300) << Direction::left << true << QRectF(400, 140, 200, 300);
        // Three columns from column 3 would end at 1200, past the right edge at 1000, so x moves
        // back to 400.
        QTest::newRow("wider at the right edge grows to the left")
            << QRectF(600, 140, 400, 300) << Direction::right << true << QRectF(400, 140, 600, 300);
        // The bottom row is row 7 at y 740; two rows cannot fit below it, so y moves up to 640.
        QTest::newRow("taller in the bottom row grows upward")
            << QRectF(200, 740, 400, 100) << Direction::down << true << QRectF(200, 640, 400, 200);
        QTest::newRow("shorter keeps the top edge")
            << QRectF(200, 240, 400, 300) << Direction::up << true << QRectF(200, 240, 400, 200);
        // Snapped to column 1, row 1, two columns by three rows; then one more row gives 400.
        QTest::newRow("off the grid: snapped, then taller")
            << QRectF(210, 150, 390, 290) << Direction::down << true << QRectF(200, 140, 400, 400);
        QTest::newRow("left of the visible frame: snapped to column 0")
            << QRectF(-150, 140, 400, 300) << Direction::up << true << QRectF(0, 140, 400, 200);
        // 2000 tall is twenty rows, capped at the grid's eight, or 800.
        QTest::newRow("taller than the grid: eight rows")
            << QRectF(0, 40, 200, 2000) << Direction::down << true << QRectF(0, 40, 200, 800);
    }

    void gridFrames()
    {
        QFETCH(QRectF, window);
        QFETCH(Direction, direction);
        QFETCH(bool, resizing);
        QFETCH(QRectF, expected);
        // The same visible frame as the comment above: x 0 to 1000 and y 40 to 840.
        QCOMPARE(WindowGrid::frame(window, QRectF(0, 40, 1000, 800), direction, resizing), expected);
    }

    // Displays

    void displayDestinations_data()
    {
        QTest::addColumn<QList<QRectF>>("others");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<std::optional<QRectF>>("expected");

        const QRectF upperRight(1000, -600, 800, 500);
        const QRectF fartherUpperRight(2000, -600, 800, 500);
        const QRectF nearerUpperRight(1000, -500, 800, 500);
        const QRectF aboveLeft(-2000, -900, 1000, 800);
        const QRectF rightHigh(1000, -400, 1000, 800);
        const QRectF rightLow(1000, 400, 1000, 800);
        QTest::newRow("one display: none") << QList<QRectF>{} << Direction::right << std::optional<QRectF>();
        // Source centre is (500, 400) and this one's is (1400, -350): right of it, so it counts
        // for right even though it is higher.
        QTest::newRow("upper right for right: only the horizontal centre counts")
            << QList<QRectF>{upperRight} << Direction::right << std::optional(upperRight);
        QTest::newRow("upper right is not left")
            << QList<QRectF>{upperRight} << Direction::left << std::optional<QRectF>();
        // Centres at x 2400 and x 1400: the nearer one is chosen even though it comes second.
        QTest::newRow("the nearer of two wins") << QList<QRectF>{fartherUpperRight, nearerUpperRight}
                                                << Direction::right << std::optional(nearerUpperRight);
        // Centre (-1500, -500) is above the source's y 400, so it counts for up, however far left
        // it lies.
        QTest::newRow("far to the left is still up")
            << QList<QRectF>{aboveLeft} << Direction::up << std::optional(aboveLeft);
        // Centres (1500, 800) and (1500, 0) lie at equal distance from (500, 400), so list order
        // decides.
        QTest::newRow("a tie goes to the earlier")
            << QList<QRectF>{rightLow, rightHigh} << Direction::right << std::optional(rightLow);
        QTest::newRow("below") << QList<QRectF>{upperRight, rightLow} << Direction::down << std::optional(rightLow);
    }

    void displayDestinations()
    {
        QFETCH(QList<QRectF>, others);
        QFETCH(Direction, direction);
        QFETCH(std::optional<QRectF>, expected);
        const QRectF source(0, 0, 1000, 800);
        // The source itself is in the list, so the destination search has to leave it out.
        QCOMPARE(WindowDisplayLayout::destination(source, QList<QRectF>{source} + others, direction), expected);
    }

    void framesOnAnotherDisplay_data()
    {
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<QRectF>("destination");
        QTest::addColumn<QRectF>("expected");

        // No free width on the source, so the window is centred: (2000 - 1000) / 2 gives x 1500.
        // Vertically a gap of 100 in 400 free is 0.25, and 0.25 of 800 gives y 200.
        QTest::newRow("as wide as the source: centred across a wider destination")
            << QRectF(0, 100, 1000, 400) << QRectF(1000, 0, 2000, 1200) << QRectF(1500, 200, 1000, 400);
        // Left gap 100 of 500 free is 0.2, and 0.2 of 1000 gives x 1200; top gap 300 of 400 is
        // 0.75, and 0.75 of 600 from -200 gives y 250.
        QTest::newRow("the free space is shared in the same fractions")
            << QRectF(100, 300, 500, 400) << QRectF(1000, -200, 1500, 1000) << QRectF(1200, 250, 500, 400);
        // With no free space on the destination, the window goes to its top-left corner at full
        // size.
        QTest::newRow("too large for the destination: the size is kept")
            << QRectF(-100, 50, 900, 700) << QRectF(1000, 0, 800, 600) << QRectF(1000, 0, 900, 700);
    }

    void framesOnAnotherDisplay()
    {
        QFETCH(QRectF, window);
        QFETCH(QRectF, destination);
        QFETCH(QRectF, expected);
        QCOMPARE(WindowDisplayLayout::frame(window, QRectF(0, 0, 1000, 800), destination), expected);
    }

    void easing_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QRectF>("expected");
        const QRectF from(0, 0, 100, 100);
        const QRectF to(80, 160, 180, 260);
        // Progress is clamped to 0 through 1, so -0.5 and 2 give the endpoints.
        QTest::newRow("-0.5 is the start") << -0.5 << from;
        QTest::newRow("0 is the start") << 0.0 << from;
        // Seven eighths of each change: x 80 gives 70, y 160 gives 140, width 80 gives 170, height
        // 160 gives 240.
        QTest::newRow("0.5 is seven eighths of the way") << 0.5 << QRectF(70, 140, 170, 240);
        QTest::newRow("1 is the target") << 1.0 << to;
        QTest::newRow("2 is the target") << 2.0 << to;
    }

    void easing()
    {
        QFETCH(double, progress);
        QFETCH(QRectF, expected);
        QCOMPARE(WindowFrameTransition::frame(QRectF(0, 0, 100, 100), QRectF(80, 160, 180, 260), progress), expected);
    }

    // On the desktop

    void windowsOnTwoDisplays_data()
    {
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<bool>("resizing");
        QTest::addColumn<bool>("betweenDisplays");
        QTest::addColumn<QRectF>("expected");

        // One 80-high row down would go past the bottom at 464, so y stops at 464 - 240 = 224.
        QTest::newRow("on the second display a move stays inside its visible frame")
            << QRectF(1700, 300, 400, 240) << Direction::down << false << false << QRectF(1700, 224, 400, 240);
        // Column 1 on 200-wide cells (x 1700 = 1500 + 200) at row 1 (-96 = -176 + 80); two columns
        // grow to three, 600 wide.
        QTest::newRow("on the second display its own cells")
            << QRectF(1700, -96, 400, 240) << Direction::right << true << false << QRectF(1700, -96, 600, 240);
        // It overlaps 200 of main and 400 of second, so the second display's grid applies and its
        // left edge stops the move at 1500.
        QTest::newRow("straddling both: the display it overlaps more")
            << QRectF(1300, 100, 600, 300) << Direction::left << false << false << QRectF(1500, 100, 600, 300);
        // 100 on each side, so the main display, being first, applies and the move is 300 left.
        QTest::newRow("overlapping both equally: the earlier display")
            << QRectF(1400, 100, 200, 300) << Direction::left << false << false << QRectF(1100, 100, 200, 300);
        // On main, the left gap is 450 of 900 free (0.5) and the top gap 110 of 550 (0.2). On
        // second, 0.5 of 400 gives x 1700, and 0.2 of 310 from -176 gives y -114.
        QTest::newRow("to the display on the right, in the same place")
            << QRectF(450, 135, 600, 330) << Direction::right << false << true << QRectF(1700, -114, 600, 330);
        QTest::newRow("no display to the left: nothing")
            << QRectF(450, 135, 600, 330) << Direction::left << false << true << QRectF(450, 135, 600, 330);
    }

    void windowsOnTwoDisplays()
    {
        QFETCH(QRectF, window);
        QFETCH(Direction, direction);
        QFETCH(bool, resizing);
        QFETCH(bool, betweenDisplays);
        QFETCH(QRectF, expected);
        DesktopFixture d(window);
        d.adjust(direction, resizing, betweenDisplays);
        // One second of simulated time is longer than the animation, so it has finished by the
        // check.
        d.f.scheduler.advance(1);
        QCOMPARE(d.frame(), expected);
        QVERIFY(!d.animating());
    }

    void quickPressesAddUp()
    {
        DesktopFixture d(QRectF(300, 135, 300, 330));
        d.start();
        for (int press = 1; press <= 3; ++press) {
            const QRectF before = d.frame();
            d.pressMoveRight();
            // Each press adds one column to the previous target, not to the interrupted frame:
            // 600, 900, then 1200.
            const QRectF target(300 + press * 300, 135, 300, 330);
            QCOMPARE(d.monitor.windowAnimator().target(), std::optional(target));
            // Each animation sets out from where the last one left the window, without a jump.
            d.f.scheduler.advance(WindowFrameAnimator::interval);
            QCOMPARE(d.frame(),
                     WindowFrameTransition::frame(before, target,
                                                  WindowFrameAnimator::interval / WindowFrameAnimator::duration));
            // Interrupted two steps in, well short of the target.
            d.f.scheduler.advance(1.5 * WindowFrameAnimator::interval);
            QVERIFY(d.frame().x() < target.x());
        }
        d.f.scheduler.advance(WindowFrameAnimator::duration);
        // 1200 is the last column, 1500 - 300.
        QCOMPARE(d.frame(), QRectF(1200, 135, 300, 330));
        QVERIFY(!d.animating());
        QCOMPARE(d.f.scheduler.pendingCount(), 0);
    }

    void animationTiming()
    {
        DesktopFixture d;
        d.adjust(Direction::down);
        // Nothing is written at once; the first step comes one interval later.
        QCOMPARE(d.writes(), QStringList());
        d.f.scheduler.advance(WindowFrameAnimator::interval);
        QCOMPARE(d.writes().size(), 1);
        d.f.scheduler.advance(1);
        // Ten steps of 1/60 s cover 0.16 s; the last writes the target.
        QCOMPARE(d.writes().size(), 10);
        // One row down: 135 + 110 = 245.
        QCOMPARE(d.writes().last(), QStringLiteral("ax-set window %1 AXPosition 300,245").arg(d.window.number));
    }

    void reducedMotionWritesOnce()
    {
        DesktopFixture d;
        d.f.desktop.workspace().setReduceMotion(true);
        d.adjust(Direction::down);
        // With reduced motion the target is written once, at once, with nothing scheduled.
        QCOMPARE(d.writes(), QStringList{QStringLiteral("ax-set window %1 AXPosition 300,245").arg(d.window.number)});
        QVERIFY(!d.animating());
        QCOMPARE(d.f.scheduler.pendingCount(), 0);
    }

    void aPressTowardTheSameTargetLeavesTheAnimationAlone()
    {
        // Not aligned to the grid: a plain move right would reach 1000 and is capped at 900, where
        // the right edge meets 1500.
        DesktopFixture d(QRectF(700, 135, 600, 330));
        d.adjust(Direction::right);
        d.f.scheduler.advance(3 * WindowFrameAnimator::interval);
        const auto target = d.monitor.windowAnimator().target();
        QCOMPARE(target, std::optional(QRectF(900, 135, 600, 330)));
        // Against the edge: the same target again, so the animation neither restarts nor stops.
        d.adjust(Direction::right);
        QCOMPARE(d.monitor.windowAnimator().target(), target);
        d.f.scheduler.advance(1);
        // Ten writes in all, the same as an uninterrupted run.
        QCOMPARE(d.writes().size(), 10);
        QCOMPARE(d.frame(), *target);
    }

    void resizingWritesSizePositionSize()
    {
        // One column at the right edge: growing to 600 wide moves x back to 900.
        DesktopFixture d(QRectF(1200, 135, 300, 330));
        d.f.desktop.workspace().setReduceMotion(true);
        d.adjust(Direction::right, true);
        const QString window = QStringLiteral("ax-set window %1 ").arg(d.window.number);
        // Each resize step writes size, then position, then size again, in that order.
        QCOMPARE(d.writes(),
                 (QStringList{window + "AXSize 600x330", window + "AXPosition 900,135", window + "AXSize 600x330"}));
        QCOMPARE(d.frame(), QRectF(900, 135, 600, 330));
    }

    void windowsThatLimitResizing_data()
    {
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QSizeF>("minimumSize");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QRectF>("expected");
        // Every size write is refused; the position follows the widened frame to the left.
        QTest::newRow("a fixed-size window still moves")
            << QRectF(1200, 135, 300, 330) << false << QSizeF(1, 1) << Direction::right << QRectF(900, 135, 300, 330);
        // Two columns shrink to one, 300 wide, but the window's minimum width of 400 wins.
        QTest::newRow("a window keeps its minimum size")
            << QRectF(0, 135, 600, 330) << true << QSizeF(400, 100) << Direction::left << QRectF(0, 135, 400, 330);
    }

    void windowsThatLimitResizing()
    {
        QFETCH(QRectF, window);
        QFETCH(bool, resizable);
        QFETCH(QSizeF, minimumSize);
        QFETCH(Direction, direction);
        QFETCH(QRectF, expected);
        DesktopFixture d(window, resizable, minimumSize);
        d.adjust(direction, true);
        d.f.scheduler.advance(1);
        QCOMPARE(d.frame(), expected);
        // The animation ran its course: ten steps of three writes.
        QCOMPARE(d.writes().size(), 30);
    }

    void aRefusedPositionWriteEndsTheAnimation()
    {
        DesktopFixture d;
        d.adjust(Direction::right);
        d.f.scheduler.advance(3 * WindowFrameAnimator::interval);
        const QRectF reached = d.frame();
        // After three of ten steps the window is partway from 300 to 600.
        QVERIFY(reached.x() > 300 && reached.x() < 600);
        // From now on position writes are refused; the next step's write fails and stops the
        // animation.
        d.ax().setMovable(d.window.element, false);
        d.f.scheduler.advance(WindowFrameAnimator::interval);
        QVERIFY(!d.animating());
        d.f.scheduler.advance(1);
        // Three writes that took effect, plus the refused fourth, which is still recorded.
        QCOMPARE(d.writes().size(), 4);
        QCOMPARE(d.frame(), reached);
        QCOMPARE(d.f.scheduler.pendingCount(), 0);
    }

    void switchingWindowManagementOffStopsTheAnimation()
    {
        DesktopFixture d;
        d.start();
        d.pressMoveRight();
        d.f.scheduler.advance(2 * WindowFrameAnimator::interval);
        const QRectF reached = d.frame();
        d.settings.setWindowManagementEnabled(false);
        // Runs the queued reaction to the setting change, which stops the animation where it is.
        d.f.scheduler.runPending();
        QVERIFY(!d.animating());
        d.f.scheduler.advance(1);
        QCOMPARE(d.frame(), reached);
    }

    void aSlowApplicationCostsAtMostItsTimeOut()
    {
        DesktopFixture d;
        // The app is made to answer after 5 seconds, far longer than the adjustment may wait.
        d.ax().setResponseDelay(d.app.pid(), 5);
        d.ax().resetBlockedSeconds();
        d.adjust(Direction::right);
        d.f.scheduler.advance(1);
        // All blocking for the adjustment stays within 0.2 s, and with no answer nothing is
        // written.
        QVERIFY(d.ax().blockedSeconds() <= 0.2 + 1e-6);
        QCOMPARE(d.writes(), QStringList());
        QCOMPARE(d.frame(), QRectF(300, 135, 600, 330));
    }

    void nothingChanges_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char* fault :
             {"gate closed", "no trust", "no front application", "no focused window", "focused window not an element",
              "zero width", "position not a point", "size unreadable", "no screens"})
            QTest::newRow(fault) << QString::fromLatin1(fault);
    }

    void nothingChanges()
    {
        QFETCH(QString, fault);
        DesktopFixture d;
        const auto appNode = d.ax().applicationNode(d.app.pid());
        const QHash<QString, std::function<void()>> faults{
            {"gate closed", [&] { d.safety.setEnabled(false); }},
            {"no trust", [&] { d.f.desktop.permissions().setAccessibility(false); }},
            {"no front application", [&] { d.f.desktop.workspace().setFrontmost(0); }},
            {"no focused window", [&] { d.ax().setFocusedWindow(d.app.pid(), 0); }},
            {"focused window not an element",
             [&] { d.ax().setAttribute(appNode, QStringLiteral("AXFocusedWindow"), QStringLiteral("Notes")); }},
            {"zero width", [&] { d.ax().setAttribute(d.window.element, QStringLiteral("AXSize"), QSizeF(0, 330)); }},
            {"position not a point",
             [&] { d.ax().setAttribute(d.window.element, QStringLiteral("AXPosition"), QSizeF(300, 135)); }},
            {"size unreadable",
             [&] {
                 d.ax().setAttributeError(d.window.element, QStringLiteral("AXSize"),
                                          platform::AccessibilityError::CannotComplete);
             }},
            {"no screens", [&] { d.f.desktop.displays().setScreens({}); }},
        };
        // Each row name must match a key here: value() of a missing key returns an empty
        // std::function, and calling that throws std::bad_function_call.
        faults.value(fault)();
        // Every direction in all three modes (move, resize, between displays) must leave the
        // window alone.
        for (const Direction direction : {Direction::left, Direction::right, Direction::up, Direction::down}) {
            d.adjust(direction);
            d.adjust(direction, true);
            d.adjust(direction, false, true);
        }
        d.f.scheduler.advance(1);
        QCOMPARE(d.writes(), QStringList());
        QCOMPARE(d.frame(), QRectF(300, 135, 600, 330));
    }
};

QTEST_MAIN(TestWindowMoves)
#include "tst_windowmoves.moc"
