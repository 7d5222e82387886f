/*
 * Tests the four- and five-finger pinch that fades the launcher. The Session arithmetic, the
 * bounding radius and the workspace-swipe rule are checked on their own. Whole touches are
 * replayed as Steps through `play`, which moves a ManualScheduler to each step's time, runs
 * whatever fell due and the queue work it hands on, posts the frame to the pinch's manual
 * WorkQueue, and then runs what reached the main thread. The replay goes either to a
 * RecordingLauncher that logs fade steps and settles, or through RawContactPinchLauncher to the
 * real OverlayManager. Both fixtures count step times from `start`.
 */
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "base/WorkQueue.h"
#include "gestures/RawContactPinch.h"
#include "gestures/RawContactPinchLauncher.h"
#include "gestures/WorkspaceSwipeMotion.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "support/LauncherAnnouncements.h"
#include "support/LauncherFixture.h"
#include "support/TouchFrames.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace quillora;
using LauncherState = RawContactPinch::LauncherState;
using Session = RawContactPinch::Session;

namespace {

/// One thing the hand does at `time` (seconds from the start): `count` fingers whose spread is
/// `spread`, the hand moved by `shift`; every finger lifted; or nothing until then.
struct Step {
    // A `lift` step sends an empty frame. A `wait` step only moves the clock, so a pending settle
    // can fall due.
    enum Kind { fingers, lift, wait } kind = fingers;
    // Seconds after the fixture's `start`. It is also passed as the frame's own timestamp.
    double time = 0;
    double spread = 0.3;
    int count = 4;
    QPointF shift;
};
using Steps = QList<Step>;

Step fingers(double time, double spread, int count = 4, QPointF shift = {})
{
    return {Step::fingers, time, spread, count, shift};
}
// Spread and count are unused: `play` sends an empty list for a lift.
Step lift(double time)
{
    return {Step::lift, time, 0, 0, {}};
}
// Carries no fingers. `play` skips straight to the next step once the clock reaches `time`.
Step waitUntil(double time)
{
    return {Step::wait, time, 0, 0, {}};
}

// The first four fingers sit on the corners of a square whose half-diagonal is the spread, so a
// pinch moves each along a diagonal; any more rest inside it.
QList<MTTouch> hand(const Step& step)
{
    QList<MTTouch> touches;
    const QPointF centre = QPointF(0.5, 0.5) + step.shift;
    for (int i = 0; i < step.count; ++i) {
        // Fingers past the fourth lie on a horizontal row through the centre: the fifth at the
        // centre, the sixth 0.01 to its right.
        QPointF at = centre + QPointF(0.01 * (i - 4), 0);
        if (i < 4) {
            // The angles are 45°, 135°, 225° and 315°. Opposite corners are therefore 2 × spread
            // apart, and the bounding radius (half the farthest pair's distance, as the
            // boundingRadius rows show) equals the spread.
            const double angle = std::numbers::pi / 4 + i * std::numbers::pi / 2;
            at = centre + step.spread * QPointF(std::cos(angle), std::sin(angle));
        }
        // Finger IDs run from 1, so IDs stay the same from frame to frame and the pinch can match
        // each finger to its last position.
        touches.append(test::touchAt(i + 1, float(at.x()), float(at.y())));
    }
    return touches;
}

/// Plays `steps` as the listener would: each frame on the pinch's queue at its time, the settle
/// delay on the scheduler, and whatever reaches the main thread run there.
void play(ManualScheduler& scheduler, WorkQueue& queue, RawContactPinch& pinch, double start, const Steps& steps)
{
    // Moves the clock to `start + time`, stopping at every scheduled item on the way rather than
    // jumping past them.
    const auto advanceTo = [&](double time) {
        // Due items one at a time, each followed by the queue work it hands on.
        for (;;) {
            // A negative value means nothing is scheduled.
            const double due = scheduler.nextDueIn();
            const double left = start + time - scheduler.uptime();
            // An item due after the target is left for a later step.
            if (due < 0 || due > left)
                break;
            scheduler.advance(due);
            // Runs the queue after each item, so work an item hands to the queue happens before
            // the next item fires.
            queue.runAll();
        }
        // The max keeps the clock from going backwards when a step's time is already past, for
        // example when the last item landed exactly on it.
        scheduler.advance(std::max(0.0, start + time - scheduler.uptime()));
        queue.runAll();
    };
    for (const Step& step : steps) {
        advanceTo(step.time);
        if (step.kind == Step::wait)
            continue;
        const QList<MTTouch> touches = step.kind == Step::lift ? QList<MTTouch>() : hand(step);
        // The touches are captured by copy, because the frame runs on the queue after this loop
        // iteration's list would be gone.
        queue.async([&pinch, touches, time = step.time] { pinch.handleTouches(touches, int(touches.size()), time); });
        queue.runAll();
        // Main-thread work the frame posted, such as a fade step, runs here before the next step.
        scheduler.runPending();
    }
}

// A display with a fixed ID. RecordingLauncher reports it as the launcher's screen and checks that
// every fade and settle names it back.
platform::Screen pinchDisplay()
{
    platform::Screen screen;
    screen.displayID = 7;
    screen.name = QStringLiteral("Pinch Display");
    return screen;
}

/// The launcher as the pinch reaches it, answering reads from its own record and logging the
/// fade steps and the settles (with the time they were asked for).
class RecordingLauncher : public RawContactPinch::Launcher {
public:
    RecordingLauncher(const Clock& clock, double start)
        : m_clock(clock),
          m_start(start)
    { }

    // Each session reads the launcher once at its start. The `reads` count lets tests see that a
    // disallowed finger count never starts one.
    std::optional<LauncherState> readState() override
    {
        ++reads;
        return LauncherState{visible, screen};
    }
    // Logs two decimals, so 0.4812 shows as "alpha 0.48". The launcher counts as visible only
    // while the alpha is above the controller's interactive threshold.
    void setInteractiveAlpha(double alpha, const std::optional<platform::Screen>& on) override
    {
        QCOMPARE(on, screen);
        log << QStringLiteral("alpha %1").arg(alpha, 0, 'f', 2);
        visible = alpha > OverlayWindowController::interactiveThreshold;
    }
    void settle(bool show, const std::optional<platform::Screen>& on) override
    {
        QCOMPARE(on, screen);
        // The time is printed relative to `start`. With a last moving step at 0.03 and the 0.16 s
        // delay, this prints "show @0.19".
        log << QStringLiteral("%1 @%2").arg(show ? "show" : "hide").arg(m_clock.uptime() - m_start, 0, 'f', 2);
        visible = show;
    }

    bool visible = false;
    std::optional<platform::Screen> screen = pinchDisplay();
    QStringList log;
    int reads = 0;

private:
    const Clock& m_clock;
    double m_start;
};

/// The pinch on a manual queue, with four fingers allowed, towards a recording launcher.
struct PinchFixture {
    // Four fingers are enabled for every pinch test. Tests that need other counts change this
    // themselves.
    PinchFixture() { settings.setEnableFourFinger(true); }

    // The leading `::` calls the free function; without it the call would name this member.
    void play(const Steps& steps) { ::play(scheduler, queue, *pinch, start, steps); }

    ManualScheduler scheduler;
    // Members initialise in declaration order, so `start`, `queue`, `launcher` and `pinch` each
    // see the members they use already built.
    const double start = scheduler.uptime();
    UserDefaults defaults;
    SettingsStore settings{defaults};
    // Manual mode: nothing runs on the queue until a test calls runAll.
    WorkQueue queue{QStringLiteral("Quillora.multitouch"), 1, scheduler, WorkQueue::Mode::Manual};
    RecordingLauncher launcher{scheduler, start};
    // Held by pointer so a test can destroy the pinch while its settle is still pending.
    std::unique_ptr<RawContactPinch> pinch = std::make_unique<RawContactPinch>(settings, queue, launcher);
};

// The default threshold 0.092: dead zone 0.01104, fade over the next 0.08096 of spread.
const Steps closingFully{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.235), fingers(0.03, 0.20),
                         waitUntil(1)};
// Traced: 0.285 is 0.015 past the start (more than 0.01104), so the pinch confirms, re-bases at
// 0.285 and sends 0. At 0.235, (0.05 − 0.01104)/0.08096 = 0.4812. At 0.20, (0.085 −
// 0.01104)/0.08096 = 0.9135. That is over half, so the settle 0.16 s after 0.03 shows the
// launcher.
const QStringList closingFullyLog{"alpha 0.00", "alpha 0.48", "alpha 0.91", "show @0.19"};
const Steps spreadingFully{fingers(0, 0.30), fingers(0.01, 0.315), fingers(0.02, 0.365), fingers(0.03, 0.40),
                           waitUntil(1)};
// The mirror of closing: a visible launcher starts at alpha 1, so the values are 1 − 0.4812 and 1
// − 0.9135, and the settle hides it.
const QStringList spreadingFullyLog{"alpha 1.00", "alpha 0.52", "alpha 0.09", "hide @0.19"};
// Every change is 0.0005, well inside the 0.01104 dead zone, so nothing is sent and the lift has
// nothing to settle.
const Steps resting{fingers(0, 0.30), fingers(0.1, 0.3005), fingers(0.2, 0.2995), lift(0.3), waitUntil(1)};

/// The real launcher on the simulated desktop behind the pinch's bridge to it, the gate open,
/// the launcher's notifications logged.
struct LauncherPinchFixture {
    LauncherPinchFixture()
        : launcher(l.settings, l.store, l.services())
    {
        l.settings.setEnableFourFinger(true);
        // Opens the gate. theLauncherSettles closes it before the last step to show the settle
        // being refused.
        safety.setEnabled(true);
    }

    void play(const Steps& steps) { ::play(l.f.scheduler, queue, pinch, start, steps); }
    double alpha() const
    {
        // No controller exists until the launcher first shows, and that case reads as alpha 0.
        const OverlayWindowController* controller = launcher.existingWindowController();
        return controller ? controller->window().alpha() : 0;
    }

    test::LauncherFixture l;
    OverlayManager launcher;
    GlobalInputSafety safety{l.f.scheduler, l.f.notifications};
    WorkQueue queue{QStringLiteral("Quillora.multitouch"), 1, l.f.scheduler, WorkQueue::Mode::Manual};
    // Declared after `launcher` and `safety` and before `pinch`, because initialisation follows
    // declaration order and each member uses the ones above it.
    RawContactPinchLauncher bridge{&launcher, safety, l.f.platform(), l.f.scheduler};
    RawContactPinch pinch{l.settings, queue, bridge};
    QStringList notes;
    // The observations are kept for the fixture's lifetime so that "will show" and "will hide"
    // keep reaching `notes`.
    std::vector<NotificationCenter::Observation> observations =
        test::logLauncherAnnouncements(l.f.notifications, notes, "will show", "will hide");
    /// Step times count from here.
    double start = l.f.scheduler.uptime();
};

} // namespace

// Lets QTest carry whole step lists as a data column.
Q_DECLARE_METATYPE(Steps)

class TestRawContactPinch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sessionRanges_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("deadzone");
        QTest::addColumn<double>("fullRange");
        QTest::newRow("default") << 0.092 << 0.01104 << 0.092;
        // Zero, negative and NaN thresholds all fall to the floor values: a 0.002 dead zone and a
        // 0.001 range.
        QTest::newRow("zero: the smallest of both") << 0.0 << 0.002 << 0.001;
        QTest::newRow("negative") << -1.0 << 0.002 << 0.001;
        QTest::newRow("not a number") << qQNaN() << 0.002 << 0.001;
        // The threshold itself stays the full range. The dead zone, 0.12 of the threshold (0.092 →
        // 0.01104), is capped here: 0.06 becomes 0.02.
        QTest::newRow("large: dead zone at most 0.02") << 0.5 << 0.02 << 0.5;
    }

    void sessionRanges()
    {
        QFETCH(double, threshold);
        QFETCH(double, deadzone);
        QFETCH(double, fullRange);
        // Started over a visible launcher, so the initial and last alpha are both 1.
        const Session session = Session::start(0.3, 12.5, threshold, true, std::nullopt);
        QCOMPARE(session.deadzone, deadzone);
        QCOMPARE(session.fullRange, fullRange);
        QCOMPARE(session.startRadius, 0.3);
        QCOMPARE(session.lastRadius, 0.3);
        QCOMPARE(session.startTimestamp, 12.5);
        QCOMPARE(session.initialAlpha, 1.0);
        QCOMPARE(session.lastAlpha, 1.0);
        QVERIFY(!session.pinchConfirmed);
    }

    void alphaFollowsTheSpread_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QList<double>>("spreads"); // the first starts the session
        QTest::addColumn<QList<double>>("alphas"); // -1: nothing sent
        QTest::newRow("closing over a hidden launcher")
            << false << QList<double>{0.30, 0.285, 0.235, 0.20} << QList<double>{-1, 0, 0.4812, 0.9135};
        QTest::newRow("spreading over a visible launcher")
            << true << QList<double>{0.30, 0.315, 0.365, 0.40} << QList<double>{-1, 1, 0.5188, 0.0865};
        QTest::newRow("inside the dead zone: nothing")
            << false << QList<double>{0.30, 0.31, 0.291, 0.3} << QList<double>{-1, -1, -1, -1};
        // Once confirmed, the dead zone around the new start holds the launcher where it was.
        QTest::newRow("confirmed, then within the dead zone")
            << false << QList<double>{0.30, 0.285, 0.29, 0.28} << QList<double>{-1, 0, 0, 0};
        // At 0.05 the change from 0.285 is 0.235, far over the range, which gives 1. At 0.6 the
        // spread has widened, which gives 0.
        QTest::newRow("clamped at both ends")
            << false << QList<double>{0.30, 0.285, 0.05, 0.6} << QList<double>{-1, 0, 1, 0};
    }

    void alphaFollowsTheSpread()
    {
        QFETCH(bool, visible);
        QFETCH(QList<double>, spreads);
        QFETCH(QList<double>, alphas);
        Session session = Session::start(spreads.first(), 0, 0.092, visible, std::nullopt);
        for (qsizetype i = 1; i < spreads.size(); ++i) {
            const std::optional<double> alpha = session.follow(spreads.at(i));
            QCOMPARE(alpha.has_value(), alphas.at(i) >= 0);
            if (alpha) {
                QVERIFY2(std::abs(*alpha - alphas.at(i)) < 0.0001, qPrintable(QString::number(*alpha)));
                QCOMPARE(session.lastAlpha, *alpha);
                QCOMPARE(session.lastRadius, spreads.at(i));
            }
        }
        // In these rows the pinch has confirmed exactly when the last spread sent something,
        // because a confirmed session sends on every follow.
        QCOMPARE(session.pinchConfirmed, alphas.constLast() >= 0);
        if (session.pinchConfirmed)
            QCOMPARE(session.startRadius, spreads.at(1)); // re-based where it was confirmed
    }

    void followKeepsItsLargestProgress()
    {
        Session session = Session::start(0.30, 0, 0.092, false, std::nullopt);
        // Going from 0.20 back out to 0.235 lowers the alpha to 0.4812, while the largest
        // progress, 0.9135, is kept.
        for (double spread : {0.285, 0.20, 0.235})
            session.follow(spread);
        QVERIFY(std::abs(session.maxProgress - 0.9135) < 0.0001);
        QVERIFY(std::abs(session.lastAlpha - 0.4812) < 0.0001);
    }

    void boundingRadius_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("radius");
        QTest::newRow("none") << QList<QPointF>{} << 0.0;
        QTest::newRow("one") << QList<QPointF>{{0.4, 0.4}} << 0.0;
        // The farthest pair is 0.1 and 0.9, 0.8 apart, and half of that is 0.4.
        QTest::newRow("the farthest pair, not the mean")
            << QList<QPointF>{{0.1, 0.5}, {0.2, 0.5}, {0.5, 0.5}, {0.9, 0.5}} << 0.4;
        // (0.2, 0.2) and (0.5, 0.6) are 0.5 apart, giving 0.25.
        QTest::newRow("diagonal") << QList<QPointF>{{0.2, 0.2}, {0.5, 0.6}, {0.3, 0.3}} << 0.25;
        // Not clamped: positions just outside the surface count as they are.
        QTest::newRow("outside 0...1") << QList<QPointF>{{-0.1, 0.5}, {1.1, 0.5}} << 0.6;
    }

    void boundingRadius()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, radius);
        QVERIFY(std::abs(RawContactPinch::boundingRadius(points) - radius) < 1e-12);
    }

    void pinches_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("resting fingers leave a hidden launcher alone") << false << resting << QStringList{};
        QTest::newRow("resting fingers leave a visible launcher alone") << true << resting << QStringList{};
        QTest::newRow("closing fades in and settles shown 0.16 s after the last step")
            << false << closingFully << closingFullyLog;
        QTest::newRow("closing less than half settles hidden")
            << false << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.26), waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.17", "hide @0.18"};
        QTest::newRow("spreading a visible launcher fades it out and hides it")
            << true << spreadingFully << spreadingFullyLog;
        QTest::newRow("the settle waits for the last step that moved the alpha")
            << false << Steps{fingers(0, 0.30),   fingers(0.01, 0.285), fingers(0.1, 0.235),
                              fingers(0.2, 0.20), fingers(0.3, 0.2001), waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.48", "alpha 0.91", "alpha 0.91", "show @0.36"};
        QTest::newRow("lifting mid-fade decides at once: shown")
            << false << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.20), lift(0.05), waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.91", "show @0.05"};
        QTest::newRow("lifting mid-fade decides at once: hidden")
            << false << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.26), lift(0.05), waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.17", "hide @0.05"};
        // Three fingers are not an allowed count, so that frame ends the pinch just as a lift
        // would.
        QTest::newRow("three fingers mid-pinch settle it")
            << false
            << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.20), fingers(0.05, 0.20, 3), waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.91", "show @0.05"};
        // Five fingers are enabled in `pinches`, but six are not, so the sixth finger settles the
        // pinch.
        QTest::newRow("six fingers mid-pinch settle it")
            << true
            << Steps{fingers(0, 0.30), fingers(0.01, 0.315), fingers(0.02, 0.40), fingers(0.05, 0.40, 6), waitUntil(1)}
            << QStringList{"alpha 1.00", "alpha 0.09", "hide @0.05"};
        // Lifting after the settle ends a session the launcher's new state started: no second settle.
        QTest::newRow("fingers still down after the settle, then lifted")
            << false << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.20), fingers(0.5, 0.20),
                              lift(0.6),        waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.91", "show @0.18"};
        // The second touch confirms at 0.51 and last moves at 0.52, so it settles at 0.68.
        QTest::newRow("a horizontal swipe is ignored until the lift, even when it then pinches")
            << false
            << Steps{fingers(0, 0.30),
                     fingers(0.01, 0.30, 4, {0.01, 0}),
                     fingers(0.02, 0.20, 4, {0.01, 0}),
                     fingers(0.03, 0.10, 4, {0.01, 0}),
                     lift(0.04),
                     fingers(0.5, 0.30),
                     fingers(0.51, 0.285),
                     fingers(0.52, 0.20),
                     waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.91", "show @0.68"};
        // The centre moves by (0.01, 0.012) each frame; the fingers share that direction, so the
        // latch holds although the motion is far from horizontal.
        QTest::newRow("a parallel swipe is ignored until the lift")
            << false
            << Steps{fingers(0, 0.30), fingers(0.01, 0.30, 4, {0.01, 0.012}), fingers(0.02, 0.20, 4, {0.01, 0.012}),
                     lift(0.04), waitUntil(1)}
            << QStringList{};
        // Five fingers are allowed here, so switching to them does not release the latch, and the
        // pinch that follows is ignored.
        QTest::newRow("the latch holds through a count that stays allowed")
            << false
            << Steps{fingers(0, 0.30), fingers(0.01, 0.30, 4, {0.01, 0}), fingers(0.02, 0.20, 5, {0.01, 0}),
                     fingers(0.03, 0.10, 4, {0.01, 0}), waitUntil(1)}
            << QStringList{};
        QTest::newRow("once confirmed, a sideways slide no longer latches")
            << false
            << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.285, 4, {0.01, 0}),
                     fingers(0.03, 0.20, 4, {0.01, 0}), waitUntil(1)}
            << QStringList{"alpha 0.00", "alpha 0.00", "alpha 0.91", "show @0.19"};
    }

    void pinches()
    {
        QFETCH(bool, visible);
        QFETCH(Steps, steps);
        QFETCH(QStringList, log);
        PinchFixture t;
        // Enables five fingers so that the five-finger latch row can pass; six fingers stay
        // outside the allowed counts.
        t.settings.setEnableFiveFinger(true);
        t.launcher.visible = visible;
        t.play(steps);
        QCOMPARE(t.launcher.log, log);
        // Every row ends in a lift or a settle, so nothing may be left behind.
        QVERIFY(!t.pinch->session());
        QVERIFY(!t.pinch->hasPendingFinalize());
    }

    void onlyTheFingerCountsAllowedPinch_data()
    {
        QTest::addColumn<bool>("four");
        QTest::addColumn<bool>("five");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pinches");
        QTest::newRow("four allowed, four fingers") << true << false << 4 << true;
        QTest::newRow("four allowed, five fingers") << true << false << 5 << false;
        QTest::newRow("five allowed, five fingers") << false << true << 5 << true;
        QTest::newRow("five allowed, four fingers") << false << true << 4 << false;
        QTest::newRow("both off") << false << false << 4 << false;
        QTest::newRow("both on, three fingers") << true << true << 3 << false;
    }

    void onlyTheFingerCountsAllowedPinch()
    {
        QFETCH(bool, four);
        QFETCH(bool, five);
        QFETCH(int, count);
        QFETCH(bool, pinches);
        PinchFixture t;
        t.settings.setEnableFourFinger(four);
        t.settings.setEnableFiveFinger(five);
        // No wait step: the lift at 0.05 settles at once, so the log is complete when play
        // returns.
        t.play({fingers(0, 0.30, count), fingers(0.01, 0.285, count), fingers(0.02, 0.20, count), lift(0.05)});
        const QStringList pinched{"alpha 0.00", "alpha 0.91", "show @0.05"};
        QCOMPARE(t.launcher.log, pinches ? pinched : QStringList());
        // A count that is not allowed never even asks about the launcher.
        QCOMPARE(t.launcher.reads, pinches ? 1 : 0);
        // Finger positions are forgotten whether a session ran or not.
        QVERIFY(t.pinch->lastPositionsByFingerID().isEmpty());
    }

    void theFallbacksPinchSettingsPlayNoPart_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("closing") << false << closingFully << closingFullyLog;
        QTest::newRow("spreading") << true << spreadingFully << spreadingFullyLog;
    }

    void theFallbacksPinchSettingsPlayNoPart()
    {
        QFETCH(bool, visible);
        QFETCH(Steps, steps);
        QFETCH(QStringList, log);
        PinchFixture t;
        t.settings.setEnablePinchIn(false);
        t.settings.setEnablePinchOut(false);
        // A debounce of 10 s would hold back every step if the pinch used it; the logs stay the
        // same as with the defaults.
        t.settings.setDebounceInterval(10);
        t.launcher.visible = visible;
        t.play(steps);
        QCOMPARE(t.launcher.log, log);
    }

    void theThresholdSetsTheRange()
    {
        PinchFixture t;
        t.settings.setPinchThreshold(0.5);
        // Dead zone 0.02, fade over the next 0.48: closing by 0.01 is nothing yet, by 0.25 past
        // the dead zone just over half.
        t.play({fingers(0, 0.40), fingers(0.01, 0.39), fingers(0.02, 0.37), fingers(0.03, 0.10), lift(0.05)});
        // 0.39 is inside the 0.02 dead zone. 0.37 confirms and re-bases. 0.10 is 0.27 further:
        // (0.27 − 0.02)/0.48 = 0.52.
        QCOMPARE(t.launcher.log, (QStringList{"alpha 0.00", "alpha 0.52", "show @0.05"}));
    }

    void resetForgetsTheTouchWithoutSettling()
    {
        PinchFixture t;
        t.play({fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.20)});
        QVERIFY(t.pinch->hasPendingFinalize());
        t.pinch->reset();
        QVERIFY(!t.pinch->session());
        QVERIFY(t.pinch->lastPositionsByFingerID().isEmpty());
        QVERIFY(!t.pinch->hasPendingFinalize());
        // No settle appears even after the wait: reset dropped it.
        t.play({waitUntil(1)});
        QCOMPARE(t.launcher.log, (QStringList{"alpha 0.00", "alpha 0.91"}));

        // The fingers still down start afresh, from the launcher as it now is.
        t.play({fingers(1.1, 0.20), fingers(1.2, 0.235), fingers(1.3, 0.30), lift(1.4)});
        QCOMPARE(t.launcher.reads, 2);
        QCOMPARE(t.launcher.log.mid(2), (QStringList{"alpha 1.00", "alpha 0.33", "hide @1.40"}));

        // A pinch destroyed with its settle pending leaves nothing behind to run.
        t.play({fingers(2, 0.30), fingers(2.01, 0.285), fingers(2.02, 0.20)});
        t.pinch.reset();
        t.scheduler.advance(1);
        // The destroyed pinch leaves no queue work behind once the settle's time passes.
        QCOMPARE(t.queue.runAll(), 0);
    }

    void aLatchedTouchIsForgottenWithTheLift()
    {
        PinchFixture t;
        t.play({fingers(0, 0.30), fingers(0.01, 0.30, 4, {0.01, 0})});
        // One sideways frame of four fingers latches the swipe before any session starts.
        QVERIFY(t.pinch->isIgnoringWorkspaceSwipe());
        QVERIFY(!t.pinch->session());
        t.play({lift(0.02)});
        QVERIFY(!t.pinch->isIgnoringWorkspaceSwipe());
        QVERIFY(t.pinch->lastPositionsByFingerID().isEmpty());
    }

    // The latch's rule on one frame's finger motions: more than two fingers moving at least
    // 0.0008, on average within 15° of horizontal or within 25° of their common direction.
    void theWorkspaceSwipeRule_data()
    {
        QTest::addColumn<QList<QPointF>>("deltas");
        QTest::addColumn<bool>("latches");
        // A motion of 0.01 at `degrees` from the positive x axis.
        const auto towards = [](double degrees) {
            const double radians = degrees * std::numbers::pi / 180;
            return QPointF(0.01 * std::cos(radians), 0.01 * std::sin(radians));
        };
        const QPointF still;
        QTest::newRow("three of four sliding right") << QList<QPointF>{{0.01, 0}, {0.01, 0}, {0.01, 0}, still} << true;
        QTest::newRow("two of four sliding right") << QList<QPointF>{{0.01, 0}, {0.01, 0}, still, still} << false;
        QTest::newRow("the third finger moving 0.0007") << QList<QPointF>{{0.01, 0}, {0.01, 0}, {0.0007, 0}} << false;
        // 0.0008 counts as moving: the limit is inclusive.
        QTest::newRow("three moving exactly 0.0008") << QList<QPointF>(3, {0.0008, 0}) << true;
        // Fingers parting left and right have no common direction; only the angle can latch.
        QTest::newRow("parting 14° from horizontal")
            << QList<QPointF>{towards(14), towards(166), towards(14), towards(166)} << true;
        QTest::newRow("parting 16° from horizontal")
            << QList<QPointF>{towards(16), towards(164), towards(16), towards(164)} << false;
        // Fingers going up in a V: far from horizontal; only the direction error can latch.
        QTest::newRow("going up within 24° of each other's mean")
            << QList<QPointF>{towards(66), towards(114), towards(66), towards(114)} << true;
        QTest::newRow("going up 26° from their mean")
            << QList<QPointF>{towards(64), towards(116), towards(64), towards(116)} << false;
        // Every finger is 45° from horizontal and the four cancel out, so neither test passes.
        QTest::newRow("a pinch along the diagonals")
            << QList<QPointF>{towards(45), towards(135), towards(225), towards(315)} << false;
        QTest::newRow("the first frame: no motions") << QList<QPointF>{} << false;
    }

    void theWorkspaceSwipeRule()
    {
        QFETCH(QList<QPointF>, deltas);
        QFETCH(bool, latches);
        QCOMPARE(WorkspaceSwipeMotion::looksLikeWorkspaceSwipe(deltas), latches);
    }

    void theBridgeReadsTheLauncherAndThePointersScreen_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("screen");
        QTest::newRow("on the second display, hidden") << QPointF(2000, 300) << false << "second";
        QTest::newRow("on the main display, visible") << QPointF(100, 100) << true << "main";
        // With the pointer on no display, the main screen is used.
        QTest::newRow("off every display: the main one") << QPointF(-500, -500) << false << "main";
    }

    void theBridgeReadsTheLauncherAndThePointersScreen()
    {
        QFETCH(QPointF, pointer);
        QFETCH(bool, visible);
        QFETCH(QString, screen);
        LauncherPinchFixture t;
        const platform::Screen second = test::addSecondDisplay(t.l.f.desktop.displays());
        const platform::Screen main = t.l.f.desktop.displays().screens().first();
        t.l.f.desktop.displays().movePointer(pointer);
        if (visible)
            t.launcher.show();
        const LauncherState expected{visible, screen == "main" ? main : second};

        // Read on the main thread, answered at once.
        QCOMPARE(t.bridge.readState(), std::optional(expected));

        // From another thread the read waits for the main thread's answer.
        std::optional<LauncherState> answer;
        std::atomic<bool> answered = false;
        // The reader blocks until the main thread answers, so this thread must keep running the
        // scheduler until the flag is set; joining first would deadlock.
        std::thread reader([&] {
            answer = t.bridge.readState();
            answered = true;
        });
        while (!answered)
            t.l.f.scheduler.runPending();
        reader.join();
        QCOMPARE(answer, std::optional(expected));
    }

    void theBridgeDoesNothingWithoutItsLauncher()
    {
        LauncherPinchFixture t;
        auto launcher = std::make_unique<OverlayManager>(t.l.settings, t.l.store, t.l.services());
        RawContactPinchLauncher bridge(launcher.get(), t.safety, t.l.f.platform(), t.l.f.scheduler);
        // Both calls are made while the launcher exists, and the launcher is destroyed before the
        // main thread runs them.
        bridge.setInteractiveAlpha(0.5, std::nullopt);
        bridge.settle(true, std::nullopt);
        launcher.reset();
        t.l.f.scheduler.runPending();
        // With the launcher gone the read has nothing to report, and the queued calls announced
        // nothing.
        QCOMPARE(bridge.readState(), std::nullopt);
        QCOMPARE(t.notes, QStringList());
    }

    void aPinchFadesTheLauncherOnTheScreenItStartedOn()
    {
        LauncherPinchFixture t;
        const platform::Screen second = test::addSecondDisplay(t.l.f.desktop.displays());
        // The screen is taken from where the pointer is when the pinch starts.
        t.l.f.desktop.displays().movePointer(second.frame.center());
        t.play({fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.235)});
        QVERIFY(t.launcher.isVisible());
        // (0.05 − 0.01104)/0.08096 at 0.235 gives 0.4812.
        QVERIFY(std::abs(t.alpha() - 0.4812) < 0.001);
        QCOMPARE(t.launcher.existingWindowController()->window().frame(), second.frame);

        // The pointer moving on does not move the launcher.
        t.l.f.desktop.displays().movePointer(QPointF(100, 100));
        // The settle falls due at 0.03 + 0.16 within the wait and shows the launcher on the screen
        // the pinch started on.
        t.play({fingers(0.03, 0.20), waitUntil(1)});
        QCOMPARE(t.notes, QStringList{"will show"});
        QVERIFY(t.launcher.isVisible());
        QCOMPARE(t.alpha(), 1.0);
        QCOMPARE(t.launcher.existingWindowController()->window().frame(), second.frame);
    }

    void theLauncherSettles_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("gateOpenAtTheEnd");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<double>("alphaAfter");
        QTest::newRow("closing shows it") << false << true << closingFully << QStringList{"will show"} << true << 1.0;
        QTest::newRow("spreading hides it, announced")
            << true << true << spreadingFully << QStringList{"will hide"} << false << 0.0;
        QTest::newRow("resting over a visible launcher") << true << true << resting << QStringList{} << true << 1.0;
        QTest::newRow("resting over a hidden launcher") << false << true << resting << QStringList{} << false << 0.0;
        QTest::newRow("gate closed at the finish: the alpha stays")
            << false << false << Steps{fingers(0, 0.30), fingers(0.01, 0.285), fingers(0.02, 0.235), lift(0.05)}
            << QStringList{} << true << 0.4812;
    }

    void theLauncherSettles()
    {
        QFETCH(bool, visible);
        QFETCH(bool, gateOpenAtTheEnd);
        QFETCH(Steps, steps);
        QFETCH(QStringList, notes);
        QFETCH(bool, visibleAfter);
        QFETCH(double, alphaAfter);
        LauncherPinchFixture t;
        if (visible) {
            // Showing first and waiting a second lets that show finish. Clearing the notes and
            // moving `start` keeps its announcement and its time out of the check.
            t.launcher.show();
            t.l.f.scheduler.advance(1);
            t.notes.clear();
            t.start = t.l.f.scheduler.uptime();
        }
        const Step last = steps.constLast();
        // Every step but the last is played with the gate open; the gate is set just before the
        // last one, which is where the settle happens.
        t.play(steps.first(steps.size() - 1));
        t.safety.setEnabled(gateOpenAtTheEnd);
        // Long enough for the settle and the fade it starts.
        t.play({last, waitUntil(3)});
        QCOMPARE(t.notes, notes);
        QCOMPARE(t.launcher.isVisible(), visibleAfter);
        QVERIFY2(std::abs(t.alpha() - alphaAfter) < 0.001, qPrintable(QString::number(t.alpha())));
    }
};

// Generates main() to run every slot of the test class.
QTEST_MAIN(TestRawContactPinch)
#include "tst_rawcontactpinch.moc"
