/*
 * Checks the launchpad's page-turning rules: arrow steps, trackpad swipes judged by their speed,
 * wheel steps with a lock, momentum suppression, and inputs that must never turn a page.
 * PagingFixture joins a LaunchpadPaging to a LaunchpadPageState and a simulated scheduler, then
 * feeds OverlayScrollWheelPayload values to scroll() or calls navigate(). Each test then reads the
 * page index, the interactive offset and the pending timers. Two clocks are in play: payload
 * timestamps drive the momentum window, while scheduler time, moved by advance(), drives the swipe
 * finish timer and the wheel lock.
 */
#include "common/Notifications.h"
#include "launcher/LaunchpadGridLayout.h"
#include "launcher/LaunchpadPageState.h"
#include "launcher/LaunchpadPaging.h"
#include "support/SimFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// The paging rules over a page state of `pages` pages, 1000 points wide.
struct PagingFixture {
    // The page count and width go to the paging object and the starting page to the state; a width
    // of 1000 keeps the offset and rubber-band numbers easy to follow.
    explicit PagingFixture(int pages, int page = 0)
    {
        paging.setPageCount(pages);
        paging.setGridWidth(1000);
        state.setPageIndex(page);
    }

    // A precise payload is what a trackpad sends; with the defaults a bare call is a mid-gesture
    // event with no momentum.
    static OverlayScrollWheelPayload trackpad(double dx, double timestamp, quint64 phase = ScrollPhase::changed,
                                              quint64 momentum = ScrollPhase::none)
    {
        OverlayScrollWheelPayload p;
        p.dx = dx;
        p.precise = true;
        p.phase = phase;
        p.momentumPhase = momentum;
        p.timestamp = timestamp;
        return p;
    }
    // A non-precise payload with phase none, as a mouse wheel sends; dy lets a test build vertical
    // or diagonal cases.
    static OverlayScrollWheelPayload wheel(double dx, double dy = 0)
    {
        OverlayScrollWheelPayload p;
        p.dx = dx;
        p.dy = dy;
        p.phase = ScrollPhase::none;
        return p;
    }

    // `steps` trackpad events of `dx` each, `interval` seconds apart from `start`; the last one
    // carries the ended phase when `end` is set.
    void swipe(double dx, int steps, double interval, double start = 100, bool end = true)
    {
        for (int i = 0; i < steps; ++i) {
            const bool last = i == steps - 1;
            // The first event carries began and middle events carry changed; the last carries
            // ended only when end is set, so with end false the gesture stays open, waiting on its
            // finish timer.
            paging.scroll(
                trackpad(dx, start + i * interval,
                         last && end ? ScrollPhase::ended : (i == 0 ? ScrollPhase::began : ScrollPhase::changed)));
        }
    }

    test::SimFixture f;
    LaunchpadPageState state;
    // Members are built in declaration order, so f and state already exist when this initializer
    // uses them.
    LaunchpadPaging paging{state, f.scheduler};
};

} // namespace

// Lets whatNeverPages_data put whole payloads in a QTest column.
Q_DECLARE_METATYPE(OverlayScrollWheelPayload)

class TestLaunchpadPaging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrowsStepWithoutWrapping()
    {
        PagingFixture p(3);
        QSignalSpy changes(&p.state, &LaunchpadPageState::pageIndexChanged);
        // From page 0, a step back has nowhere to go and emits no page change.
        p.paging.navigate(-1);
        QCOMPARE(changes.count(), 0); // nothing before the first page, no animation either
        p.paging.navigate(1);
        p.paging.navigate(1);
        p.paging.navigate(1);
        QCOMPARE(p.state.pageIndex(), 2);
        QCOMPARE(changes.count(), 2);
        // The second signal argument is the transition; key steps are expected to use the spring.
        QCOMPARE(changes.last().at(1).value<StripTransition>(), StripTransition::spring());
        p.paging.navigate(-1);
        QCOMPARE(p.state.pageIndex(), 1);
        // From page 1 the most negative qint64 must clamp to page 0, not overflow or wrap.
        p.paging.navigate(std::numeric_limits<qint64>::min()); // an absurd delta stays among the pages
        QCOMPARE(p.state.pageIndex(), 0);
    }

    void quickSwipeTurnsOnePageSlowSwipeSpringsBack_data()
    {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("interval");
        QTest::addColumn<int>("endPage");
        // Ten events: the average speed is 10 * |dx| over 9 intervals.
        QTest::newRow("quick to the left: next page") << 1 << -30.0 << 0.01 << 2;
        QTest::newRow("quick to the right: previous page") << 1 << 30.0 << 0.01 << 0;
        // 1000 points over 1.8 s is about 556 points per second: too slow, so the page stays even
        // after a full width of travel.
        QTest::newRow("slow and long: back to the start") << 1 << -100.0 << 0.2 << 1;
        QTest::newRow("just at the flick speed") << 1 << -135.0 << 0.125 << 2; // 1350 / 1.125 = 1200
        // 1340 / 1.125 is about 1191, just under 1200.
        QTest::newRow("just below the flick speed") << 1 << -134.0 << 0.125 << 1;
        // Page 2 is the last of three, so a flick to the left has no next page and the page stays
        // put.
        QTest::newRow("quick past the last page") << 2 << -30.0 << 0.01 << 2;
        QTest::newRow("quick past the first page") << 0 << 30.0 << 0.01 << 0;
    }
    void quickSwipeTurnsOnePageSlowSwipeSpringsBack()
    {
        QFETCH(int, startPage);
        QFETCH(double, dx);
        QFETCH(double, interval);
        QFETCH(int, endPage);
        PagingFixture p(3, startPage);
        // Nine events without the ended phase leave the swipe open, so the offset can be read
        // mid-gesture.
        p.swipe(dx, 9, interval, 100, false);
        QVERIFY(p.paging.isSwipeActive());
        // The offset follows the summed deltas scaled by followFactor: for dx -30 it is -270 ×
        // followFactor.
        const double raw = 9 * dx * LaunchpadPaging::followFactor;
        // A pull to the right on the first page, or to the left on the last, is expected to be
        // damped by rubberBandOffset against the 1000-point width.
        const bool resisting = (startPage == 0 && raw > 0) || (startPage == 2 && raw < 0);
        QCOMPARE(p.state.interactiveOffsetX(), resisting ? rubberBandOffset(raw, 1000) : raw);
        // The tenth event ends the gesture at the timestamp that keeps the intervals even.
        p.paging.scroll(PagingFixture::trackpad(dx, 100 + 9 * interval, ScrollPhase::ended));
        QVERIFY(!p.paging.isSwipeActive());
        QCOMPARE(p.state.pageIndex(), endPage);
        QCOMPARE(p.state.interactiveOffsetX(), 0.0);
        // Ending the gesture must also drop the finish timer that each event had armed.
        QVERIFY(!p.paging.hasPendingSwipeFinish());
    }

    void aSwipeWithoutAnEndFinishesAfterItsLastEvent()
    {
        PagingFixture p(3, 1);
        // Five events at timestamps 100 to 100.04, with no end.
        p.swipe(-30, 5, 0.01, 100, false);
        // The finish timer runs 0.08 s of scheduler time after the last event: still open at
        // 0.079, finished at 0.080.
        p.f.scheduler.advance(0.079);
        QVERIFY(p.paging.isSwipeActive());
        p.f.scheduler.advance(0.001);
        QVERIFY(!p.paging.isSwipeActive());
        QCOMPARE(p.state.pageIndex(), 2); // 150 points in 0.04 s of event time
        // The momentum window runs 0.35 s past the last event's timestamp, 100.04.
        QCOMPARE(p.paging.ignoreMomentumUntil(), 100.04 + 0.35);
    }

    void momentumAfterASwipeIsIgnored()
    {
        PagingFixture p(4, 1);
        // This swipe ends at 100.04, so momentum is ignored until 100.39.
        p.swipe(-30, 5, 0.01);
        QCOMPARE(p.state.pageIndex(), 2);
        // The momentum that follows, and even a new precise event, within 0.35 s of event time.
        p.paging.scroll(PagingFixture::trackpad(-40, 100.2, ScrollPhase::none, ScrollPhase::began));
        // Even a fresh precise began at 100.3 falls inside the window and starts no swipe.
        p.paging.scroll(PagingFixture::trackpad(-40, 100.3, ScrollPhase::began));
        QVERIFY(!p.paging.isSwipeActive());
        QCOMPARE(p.state.interactiveOffsetX(), 0.0);
        // Later momentum finds no swipe and is ignored too.
        p.paging.scroll(PagingFixture::trackpad(-40, 100.5, ScrollPhase::none, ScrollPhase::changed));
        QVERIFY(!p.paging.isSwipeActive());
        QCOMPARE(p.state.pageIndex(), 2);
        // A new swipe afterwards works.
        p.swipe(-30, 5, 0.01, 101);
        QCOMPARE(p.state.pageIndex(), 3);
    }

    void momentumDuringASwipeFinishesIt()
    {
        PagingFixture p(3, 1);
        p.swipe(-40, 4, 0.01, 100, false);
        // Momentum arriving while the swipe is open ends it at once: 160 points in 0.03 s turns
        // the page, and no finish timer remains.
        p.paging.scroll(PagingFixture::trackpad(-40, 100.05, ScrollPhase::none, ScrollPhase::began));
        QVERIFY(!p.paging.isSwipeActive());
        QCOMPARE(p.state.pageIndex(), 2);
        QCOMPARE(p.f.scheduler.pendingCount(), 0);
    }

    void wheelTurnsAPageEvery120AndRests()
    {
        PagingFixture p(4, 1);
        // Wheel deltas add up; 60 alone is half a step, and positive dx turns back, as a trackpad
        // pull to the right does.
        p.paging.scroll(PagingFixture::wheel(60));
        QCOMPARE(p.state.pageIndex(), 1);
        p.paging.scroll(PagingFixture::wheel(60)); // exactly 120: back one page
        QCOMPARE(p.state.pageIndex(), 0);
        // A turn locks the wheel for 0.35 s of scheduler time, so one long wheel burst turns only
        // one page.
        QVERIFY(p.paging.isWheelLocked());
        p.paging.scroll(PagingFixture::wheel(-500)); // ignored, not even added up
        QCOMPARE(p.paging.wheelAccumulation(), 0.0);
        p.f.scheduler.advance(0.35);
        QVERIFY(!p.paging.isWheelLocked());
        p.paging.scroll(PagingFixture::wheel(-120));
        QCOMPARE(p.state.pageIndex(), 1);
        p.f.scheduler.advance(0.35);
        // -119.5 stays below the 120 step; adding -1 ten seconds later makes -120.5 and turns the
        // page, since the sum never times out.
        p.paging.scroll(PagingFixture::wheel(-119.5));
        QCOMPARE(p.state.pageIndex(), 1); // no time-out: the remainder waits for more
        p.f.scheduler.advance(10);
        p.paging.scroll(PagingFixture::wheel(-1));
        QCOMPARE(p.state.pageIndex(), 2);
    }

    // Each row is an input that must leave the page, offset, wheel sum and swipe state untouched.
    void whatNeverPages_data()
    {
        QTest::addColumn<OverlayScrollWheelPayload>("payload");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("dragging");
        OverlayScrollWheelPayload vertical = PagingFixture::wheel(0, -240);
        // |dx| equals |dy| here: a tie counts as vertical.
        OverlayScrollWheelPayload diagonal = PagingFixture::wheel(-200, 200);
        OverlayScrollWheelPayload swipe = PagingFixture::wheel(-300);
        swipe.isSwipe = true;
        OverlayScrollWheelPayload wheelMomentum = PagingFixture::wheel(-300);
        wheelMomentum.momentumPhase = ScrollPhase::changed;
        // A NaN delta must be dropped before it reaches the wheel sum, which would otherwise stay
        // NaN.
        OverlayScrollWheelPayload notANumber = PagingFixture::wheel(qQNaN(), 0);
        QTest::newRow("vertical wheel") << vertical << 3 << false;
        QTest::newRow("as much down as sideways") << diagonal << 3 << false;
        QTest::newRow("swipe gesture") << swipe << 3 << false;
        QTest::newRow("wheel momentum") << wheelMomentum << 3 << false;
        QTest::newRow("a delta that is no number") << notANumber << 3 << false;
        QTest::newRow("one page only") << PagingFixture::wheel(-300) << 1 << false;
        QTest::newRow("an icon is being dragged") << PagingFixture::wheel(-300) << 3 << true;
        QTest::newRow("trackpad while dragging") << PagingFixture::trackpad(-300, 100) << 3 << true;
    }
    void whatNeverPages()
    {
        QFETCH(OverlayScrollWheelPayload, payload);
        QFETCH(int, pages);
        QFETCH(bool, dragging);
        PagingFixture p(pages, 0);
        // A non-empty dragging ID marks an icon drag in progress.
        if (dragging)
            p.state.setDraggingID(QStringLiteral("com.example.1"));
        QSignalSpy offsets(&p.state, &LaunchpadPageState::interactiveOffsetXChanged);
        // Three copies and a second of scheduler time make sure that neither repetition nor a
        // timer turns a page.
        for (int i = 0; i < 3; ++i)
            p.paging.scroll(payload);
        p.f.scheduler.advance(1);
        QCOMPARE(p.state.pageIndex(), 0);
        QCOMPARE(offsets.count(), 0);
        QCOMPARE(p.paging.wheelAccumulation(), 0.0);
        QVERIFY(!p.paging.isSwipeActive());
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_MAIN(TestLaunchpadPaging)
#include "tst_launchpadpaging.moc"
