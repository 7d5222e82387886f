/*
 * These tests cover pointer centring in two ways. WindowPointerMover::destination is checked as a
 * plain function on frames and display lists. The fixture's pointerCentring object is driven on
 * the fake scheduler, which works in steps of 0.05 seconds: it finds the window in one step and
 * measures it in the next, or keeps retrying for a set number of attempts. Each test checks the
 * warp-pointer and post-mouse-moved actions recorded by the simulated desktop, and the time
 * runToEnd reports. The pointer starts at 5,5, so a test can tell when no move happened.
 */
#include "support/WindowServiceFixture.h"
#include "windows/WindowPointerMover.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quillora;
using Spec = sim::SimAccessibility::WindowSpec;

namespace {

// This returns the largest double smaller than value, used for expected points pulled just inside
// a display's far edge.
double below(double value)
{
    return std::nextafter(value, -std::numeric_limits<double>::infinity());
}

// Notes in front with one window, the pointer elsewhere.
struct Centring : test::WindowServiceFixture {
    test::ScenarioApp notes = scenario.launch(QStringLiteral("Notes"));

    Centring() { f.desktop.displays().movePointer(QPointF(5, 5)); }

    sim::SimAccessibility& ax() { return scenario.ax(); }

    /// Advances the scheduler step by step until nothing waits; returns the seconds that took.
    double runToEnd()
    {
        const double start = f.scheduler.uptime();
        while (f.scheduler.pendingCount() > 0)
            f.scheduler.advance(f.scheduler.nextDueIn());
        // Rounding to whole milliseconds removes the error left by summing 0.05 steps, so that
        // 0.10 and 2.05 compare exactly.
        return std::round((f.scheduler.uptime() - start) * 1000) / 1000; // whole milliseconds
    }

    QStringList moves() { return f.desktop.recorder().actionsWithPrefix("warp-pointer"); }
};

} // namespace

class TestPointerCentring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void destination_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QList<QRectF>>("displays");
        QTest::addColumn<QPointF>("expected");

        // The left display ends at x = 1728, which is exactly where the right one begins.
        const QRectF left(0, 0, 1728, 1117);
        const QRectF right(1728, 0, 2560, 1440);
        QTest::newRow("centre on a display")
            << QRectF(100, 100, 800, 600) << QList<QRectF>{left, right} << QPointF(500, 400);
        // The centre is 2000+400 = 2400 across and 100+300 = 400 down.
        QTest::newRow("centre on the second display")
            << QRectF(2000, 100, 800, 600) << QList<QRectF>{left, right} << QPointF(2400, 400);
        // The centre x is 1528+200 = 1728, the first column of the right display.
        QTest::newRow("centre on the shared edge belongs to the display on its right")
            << QRectF(1528, 100, 400, 300) << QList<QRectF>{left, right} << QPointF(1728, 250);
        QTest::newRow("centre below both, more of the window on the right")
            << QRectF(1600, 1000, 1000, 600) << QList<QRectF>{left, right} << QPointF(2100, 1300);
        // The frame overlaps the left display by 1728×117 and the right by 72×400, so the left
        // display wins. The centre (900,1200) is kept across but pulled just above 1117 down.
        QTest::newRow("centre below the left display, more of it on the left")
            << QRectF(0, 1000, 1800, 400) << QList<QRectF>{left, right} << QPointF(900, below(1117));
        // The centre x of 4300 passes the right display's edge at 1728+2560 = 4288, so it is
        // clamped to just below that edge.
        QTest::newRow("centre right of every display, clamped inside its right edge")
            << QRectF(4000, 100, 600, 400) << QList<QRectF>{left, right} << QPointF(below(4288), 300);
        // The centre (-2750,-1800) is clamped into the first display, which lands on its corner at
        // 0,0.
        QTest::newRow("off every display goes to the first display")
            << QRectF(-3000, -2000, 500, 400) << QList<QRectF>{left, right} << QPointF(0, 0);
        // The frame overlaps each display by 100×100. The centre (1728,1217) is clamped into the
        // left display, just inside both of its far edges.
        QTest::newRow("equal overlaps go to the earlier display")
            << QRectF(1628, 1117, 200, 200) << QList<QRectF>{QRectF(0, 0, 1728, 1217), QRectF(1728, 0, 1728, 1217)}
            << QPointF(below(1728), below(1217));
        // With no displays, the centre -3000+250, -2000+200 is returned unclamped.
        QTest::newRow("no displays: the centre")
            << QRectF(-3000, -2000, 500, 400) << QList<QRectF>{} << QPointF(-2750, -1800);
    }

    void destination()
    {
        QFETCH(QRectF, frame);
        QFETCH(QList<QRectF>, displays);
        QFETCH(QPointF, expected);
        const QPointF point = WindowPointerMover::destination(frame, displays);
        // Exact: a point on a display's far edge would lie on the next display.
        QVERIFY2(point.x() == expected.x() && point.y() == expected.y(),
                 qPrintable(QStringLiteral("%1,%2").arg(point.x(), 0, 'g', 17).arg(point.y(), 0, 'g', 17)));
    }

    void centresOnTheFrontWindow()
    {
        Centring c;
        c.scenario.activate(c.notes);
        c.scenario.open(c.notes, QStringLiteral("Ideas"), QRectF(100, 100, 800, 600));
        c.pointerCentring.centerPointerOnFrontmostWindow(c.notes.running, PointerCentring::Attempts);
        QCOMPARE(c.runToEnd(), 0.10); // one step finds the window, the next measures it
        // The warp is followed by a mouse-moved event at the same point.
        QCOMPARE(c.f.desktop.recorder().actions(), (QStringList{"warp-pointer 500,400", "post-mouse-moved 500,400"}));
    }

    void waitsForAWindowThatShowsUpLate()
    {
        Centring c;
        c.scenario.activate(c.notes);
        const auto window = c.scenario.open(c.notes, QStringLiteral("Ideas"));
        // Clearing both the focused and the main window makes the first lookups find nothing until
        // focus returns at 0.52.
        c.ax().setFocusedWindow(c.notes.pid(), 0);
        c.ax().setMainWindow(c.notes.pid(), 0);
        c.f.scheduler.postAfter(0.52, [&] { c.ax().setFocusedWindow(c.notes.pid(), window.element); });
        c.pointerCentring.centerPointerOnFrontmostWindow(c.notes.running, PointerCentring::Attempts);
        c.f.scheduler.advance(0.57);
        QVERIFY(c.moves().isEmpty()); // found at 0.55; measured at the next step
        c.f.scheduler.advance(0.05);
        QCOMPARE(c.moves(), (QStringList{"warp-pointer 650,450"}));
        // No retry is left pending after the move.
        QCOMPARE(c.f.scheduler.pendingCount(), 0);
    }

    void neverReadyWindowsGetNoPointer_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("minimised") << "minimized";
        QTest::newRow("off screen") << "offscreen";
        QTest::newRow("application not active") << "inactive";
        QTest::newRow("no frame and no window-server entry") << "unknown";
        QTest::newRow("no focused window") << "nothing";
    }

    void neverReadyWindowsGetNoPointer()
    {
        QFETCH(QString, situation);
        Centring c;
        auto& ax = c.ax();
        if (situation != "inactive")
            c.scenario.activate(c.notes);
        Spec spec;
        spec.title = QStringLiteral("Ideas");
        // A window with no frame and no window-server listing cannot be measured.
        if (situation == "unknown") {
            spec.frame.reset();
            spec.listed = false;
        }
        if (situation == "offscreen")
            spec.onscreen = false;
        const auto window = c.scenario.open(c.notes, spec);
        if (situation == "minimized")
            ax.setAttribute(window.element, QStringLiteral("AXMinimized"), true);
        if (situation == "nothing")
            ax.setFocusedWindow(c.notes.pid(), 0);
        if (situation == "nothing")
            ax.setMainWindow(c.notes.pid(), 0);

        c.pointerCentring.centerPointerOnFrontmostWindow(c.notes.running, PointerCentring::Attempts);
        // Finding the window takes one step and waiting for it 40 (about 2 s); without a
        // window, the 40 steps go into looking for one.
        QCOMPARE(c.runToEnd(), situation == "nothing" ? 2.0 : 2.05);
        QVERIFY(c.moves().isEmpty());
        // The pointer is left at its starting point.
        QCOMPARE(c.f.desktop.displays().location(), QPointF(5, 5));
    }

    void windowOffEveryDisplayButOnScreenGoesToTheFirstDisplay()
    {
        Centring c;
        c.scenario.activate(c.notes);
        platform::Screen second;
        second.displayID = 2;
        second.frame = QRectF(1728, 0, 2560, 1440);
        c.f.desktop.displays().addScreen(second);
        c.scenario.open(c.notes, QStringLiteral("Far"), QRectF(-3000, 2000, 800, 600));
        c.pointerCentring.centerPointerOnFrontmostWindow(c.notes.running, 40);
        c.runToEnd();
        // The centre (-2600,2300) is clamped into the first display, 0..1728 by 0..1117, which
        // gives 0 across and just below 1117 down.
        QCOMPARE(c.moves(), (QStringList{"warp-pointer 0,1116.9999999999998"}));
    }

    void waitsForTheRequestedWindow()
    {
        Centring c;
        c.scenario.activate(c.notes);
        const auto inbox = c.scenario.open(c.notes, QStringLiteral("Inbox"), QRectF(0, 100, 800, 600));
        const auto drafts = c.scenario.open(c.notes, QStringLiteral("Drafts"), QRectF(900, 100, 600, 400));
        QCOMPARE(c.ax().focusedWindow(c.notes.pid()), inbox.element);

        // Inbox is in front while the pointer is to go to Drafts (the user brought Inbox back
        // after Drafts was raised): the pointer waits for Drafts.
        c.pointerCentring.centerPointerWhenReady(c.ax().element(drafts.element), drafts.number, c.notes.running,
                                                 PointerCentring::Attempts);
        c.f.scheduler.advance(0.52);
        QVERIFY(c.moves().isEmpty());
        c.ax().setFocusedWindow(c.notes.pid(), drafts.element);
        c.f.scheduler.advance(0.05);
        // Drafts' centre is 900+300 = 1200 across and 100+200 = 300 down.
        QCOMPARE(c.moves(), (QStringList{"warp-pointer 1200,300"}));
    }

    void warpsWithoutAnEventWhenNoneCanBeMade()
    {
        Centring c;
        c.scenario.activate(c.notes);
        c.scenario.open(c.notes, QStringLiteral("Ideas"), QRectF(100, 100, 800, 600));
        // Without mouse events, only the warp is recorded.
        c.f.desktop.displays().setMouseEventsUnavailable(true);
        c.pointerCentring.centerPointerOnFrontmostWindow(c.notes.running, 40);
        c.runToEnd();
        QCOMPARE(c.f.desktop.recorder().actions(), (QStringList{"warp-pointer 500,400"}));
    }

    void terminatedOrUnresponsiveApplicationEndsTheChain()
    {
        Centring c;
        c.scenario.activate(c.notes);
        const auto window = c.scenario.open(c.notes, QStringLiteral("Ideas"));
        c.ax().setAttribute(window.element, QStringLiteral("AXMinimized"), true);
        c.pointerCentring.centerPointerOnFrontmostWindow(c.notes.running, 40);
        // The application is ended 0.2 seconds into waiting for the minimised window; the next
        // step then ends the chain, which is why runToEnd reports 0.05.
        c.f.scheduler.advance(0.2);
        c.f.desktop.workspace().terminate(c.notes.pid());
        QCOMPARE(c.runToEnd(), 0.05);

        Centring hung;
        hung.scenario.activate(hung.notes);
        hung.scenario.open(hung.notes, QStringLiteral("Ideas"));
        // The first accessibility call blocks for one time-out, and the chain ends after that
        // single step.
        hung.ax().setResponseDelay(hung.notes.pid(), 60);
        hung.ax().resetBlockedSeconds();
        hung.pointerCentring.centerPointerOnFrontmostWindow(hung.notes.running, 40);
        QCOMPARE(hung.runToEnd(), 0.05);
        QCOMPARE(hung.ax().blockedSeconds(), double(AccessibilityReader::MessagingTimeout));
    }
};

QTEST_GUILESS_MAIN(TestPointerCentring)
#include "tst_pointercentring.moc"
