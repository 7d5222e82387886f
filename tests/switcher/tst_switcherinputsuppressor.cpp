/*
 * Checks that the window switcher input suppressor installs one event tap on a simulated desktop
 * and swallows the right input: pointer motion during a trackpad swipe, and mostly sideways
 * scrolling during the swipe and its momentum tail. Each test builds a SuppressorFixture. The
 * fixture opens the GlobalInputSafety gate, gives the suppressor a cursor controller, the
 * simulated event taps and the fixture's scheduler, and collects status strings and gate-trip
 * notices. Tests call begin and end, advance the simulated scheduler clock to expire tails or fire
 * install retries, post events through the simulated taps, and read the desktop recorder's action
 * log. Time moves only when a test advances or drains the scheduler, so every expiry and retry
 * happens at a known point.
 */
#include "base/WorkQueue.h"
#include "common/Notifications.h"
#include "input/GlobalInputSafety.h"
#include "support/SimFixture.h"
#include "switcher/WindowSwitcherCursorController.h"
#include "switcher/WindowSwitcherInputSuppressor.h"

#include <QRegularExpression>
#include <QTest>

#include <mutex>
#include <thread>

using namespace quillora;
using namespace quillora::test;
using platform::EventTaps;
using Scroll = EventTaps::ScrollDeltas;

// Registers ScrollDeltas with Qt's metatype system, so that data rows can carry it in a QTest
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(quillora::platform::EventTaps::ScrollDeltas)

namespace {

// The suppressor on the simulated desktop with the gate open; its status reports are collected
// (from whatever thread they come).
struct SuppressorFixture {
    // By the time this body runs, the members f and safety are already built, so the suppressor
    // can take references to them.
    SuppressorFixture()
    {
        // The gate must be open before any start(). The closed-gate tests show that start() with
        // the gate shut installs nothing and schedules no retry.
        safety.setEnabled(true);
        // The suppressor owns its cursor controller. The controller and the tap API come from the
        // fixture's platform, and the simulated desktop accessors below inspect that same
        // platform.
        suppressor = std::make_unique<WindowSwitcherInputSuppressor>(
            std::make_unique<WindowSwitcherCursorController>(*f.platform().pointer), safety, *f.platform().eventTaps,
            f.scheduler);
        // Status reports may come from a worker thread, as in the thread and gesture-queue tests,
        // so each append takes statusLock. takeStatuses reads under the same lock.
        suppressor->onStatusChange = [this](const QString& status) {
            const std::lock_guard lock(statusLock);
            statuses << status;
        };
        // The Observation is kept as a member, so it lives exactly as long as the fixture.
        // tripNotices is not locked, because the trip test reads it on the test thread after
        // draining the scheduler.
        trips = f.notifications.observe(Notifications::globalInputSafetyDidTrip(), nullptr,
                                        [this](const Notification&) { tripNotices << QStringLiteral("trip"); });
    }

    sim::SimEventTaps& taps() { return f.desktop.eventTaps(); }
    sim::SimDisplays& pointer() { return f.desktop.displays(); }
    // Returns the recorder's actions that begin with prefix, for example every "create-tap" or
    // "associate-cursor" line, in the order they happened.
    QStringList record(const QString& prefix) { return f.desktop.recorder().actionsWithPrefix(prefix); }
    QStringList takeStatuses()
    {
        const std::lock_guard lock(statusLock);
        // std::exchange hands back everything gathered so far and leaves the list empty. Each call
        // therefore returns only the reports made since the previous call.
        return std::exchange(statuses, {});
    }
    /// Starts the suppressor and forgets what installing it reported.
    void startReady()
    {
        suppressor->start();
        QVERIFY(suppressor->hasEventTap());
        // Discarding the install's "ready" report lets later comparisons list only the statuses
        // caused by the test's own calls.
        takeStatuses();
    }
    // The simulated tap returns nonzero when the suppressor swallowed the event and zero when it
    // let the event through.
    bool swallowed(quint32 type) { return taps().post(type) != 0; }
    bool swallowed(const Scroll& scroll) { return taps().scroll(scroll) != 0; }
    /// A trackpad scroll sideways, as two fingers swiping give it.
    bool sidewaysScrollSwallowed() { return swallowed(Scroll{.pointAxis2 = 6}); }

    SimFixture f;
    // Declared after f, so it is built from an already constructed scheduler and notification
    // center. Moving it above f would hand it unbuilt objects.
    GlobalInputSafety safety{f.scheduler, f.notifications};
    std::mutex statusLock;
    QStringList statuses;
    // Held by unique_ptr so a test can destroy the suppressor while the fixture stays alive.
    // Members are destroyed in reverse order, so the suppressor goes before safety and f.
    std::unique_ptr<WindowSwitcherInputSuppressor> suppressor;
    NotificationCenter::Observation trips;
    QStringList tripNotices;
};

// idle means nothing has begun; suppressing means between beginSuppression and
// endSuppressionAfterMomentum; tail means the end has been called and half the momentum tail has
// passed.
enum class Phase { idle, suppressing, tail };

void enter(SuppressorFixture& s, Phase phase)
{
    if (phase != Phase::idle)
        s.suppressor->beginSuppression();
    if (phase == Phase::tail) {
        s.suppressor->endSuppressionAfterMomentum();
        // Half the tail puts the test in the middle of it, so tail-only behaviour can be checked
        // without the tail expiring.
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail / 2);
    }
}

} // namespace

// Data-driven slot pairs use the _data suffix. Every test builds its own fixture, so no state
// carries over between rows or tests.
class TestSwitcherInputSuppressor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startInstallsOneTapForPointerMotionAndScrolling()
    {
        SuppressorFixture s;
        s.suppressor->start();
        // The second start must leave the single existing tap in place. The recorder shows one
        // create-tap and the status list shows one "ready".
        s.suppressor->start();
        QCOMPARE(s.record("create-tap"), QStringList{"create-tap t1 session head default 0x84000e0"});
        // Pins the mask constant to the value the create-tap record carries, so the constant and
        // the installed tap cannot drift apart.
        QCOMPARE(WindowSwitcherInputSuppressor::eventMask, quint64(0x084000E0));
        QVERIFY(s.taps().isTapEnabled(s.suppressor->eventTap()));
        QCOMPARE(s.takeStatuses(), QStringList{"ready"});
    }

    void startFromAnotherThreadInstallsOnTheMainThread()
    {
        SuppressorFixture s;
        // start() runs on a foreign thread and is joined before the checks. It must not install
        // the tap there.
        std::thread([&s] { s.suppressor->start(); }).join();
        QVERIFY(!s.suppressor->hasEventTap());
        // Installation happens only when the main-thread scheduler drains its pending work. The
        // status report then arrives from that work.
        s.f.scheduler.runPending();
        QVERIFY(s.suppressor->hasEventTap());
        QCOMPARE(s.takeStatuses(), QStringList{"ready"});
    }

    // Builds the cross product of 11 event types and 3 phases, giving 33 rows with names such as
    // "left drag tail". The phase is stored as an int because that is the column's type.
    void pointerEvents_data()
    {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<bool>("motion");
        QTest::addColumn<int>("phase");
        const struct {
            const char* name;
            quint32 type;
            bool motion;
        } types[] = {
            {"moved", EventTaps::mouseMoved, true},
            {"left drag", EventTaps::leftMouseDragged, true},
            {"right drag", EventTaps::rightMouseDragged, true},
            {"other drag", EventTaps::otherMouseDragged, true},
            {"left down", EventTaps::leftMouseDown, false},
            {"left up", EventTaps::leftMouseUp, false},
            {"right down", EventTaps::rightMouseDown, false},
            {"right up", EventTaps::rightMouseUp, false},
            {"other down", EventTaps::otherMouseDown, false},
            {"other up", EventTaps::otherMouseUp, false},
            {"key down", EventTaps::keyDown, false},
        };
        const struct {
            const char* name;
            Phase phase;
        } phases[] = {{"idle", Phase::idle}, {"suppressing", Phase::suppressing}, {"tail", Phase::tail}};
        for (const auto& t : types)
            for (const auto& p : phases)
                QTest::addRow("%s %s", t.name, p.name) << t.type << t.motion << int(p.phase);
    }

    // Motion is swallowed only while the swipe runs; clicks and keys are not even asked for.
    void pointerEvents()
    {
        QFETCH(quint32, type);
        QFETCH(bool, motion);
        QFETCH(int, phase);
        SuppressorFixture s;
        s.startReady();
        enter(s, Phase(phase));
        // Motion is swallowed only in the suppressing phase. For example, "moved tail" expects
        // false, because after the end only scrolling is held back.
        QCOMPARE(s.swallowed(type), motion && Phase(phase) == Phase::suppressing);
        // The tap's mask includes motion types only. For "left down" the mask bit is clear, so
        // clicks and keys never reach the suppressor at all.
        QCOMPARE(bool(s.taps().eventsOfInterest(s.suppressor->eventTap()) & EventTaps::maskBit(type)), motion);
    }

    // The rows expect each axis to take its first nonzero value from point, then fixed point, then
    // line deltas. A scroll counts as horizontal when the second axis's magnitude is nonzero and
    // at least the first axis's magnitude.
    void scrolling_data()
    {
        QTest::addColumn<Scroll>("scroll");
        QTest::addColumn<bool>("horizontal");
        // A tie at 3 and 3 counts as horizontal.
        QTest::newRow("diagonal, equal parts") << Scroll{.pointAxis1 = 3, .pointAxis2 = 3} << true;
        QTest::newRow("mostly vertical") << Scroll{.pointAxis1 = 3, .pointAxis2 = 2} << false;
        QTest::newRow("vertical only") << Scroll{.pointAxis1 = 3} << false;
        // Zero on both axes is not horizontal, even though the magnitudes tie.
        QTest::newRow("no movement") << Scroll{} << false;
        QTest::newRow("leftwards") << Scroll{.pointAxis1 = 2, .pointAxis2 = -3} << true;
        QTest::newRow("line delta on axis 2 only") << Scroll{.lineAxis2 = 1} << true;
        QTest::newRow("fixed point before line") << Scroll{.lineAxis1 = 3, .lineAxis2 = 9, .fixedPtAxis2 = 2} << false;
        // Point values 4 and 5 win over fixed-point values 1 and 0.5. Since 5 ≥ 4, the scroll is
        // horizontal, although the fixed-point pair alone would read as vertical.
        QTest::newRow("point before fixed point")
            << Scroll{.fixedPtAxis1 = 1, .fixedPtAxis2 = 0.5, .pointAxis1 = 4, .pointAxis2 = 5} << true;
        QTest::newRow("vertical in line delta only") << Scroll{.lineAxis1 = 5, .pointAxis2 = 4} << false;
    }

    // Mostly horizontal scrolling is swallowed during the swipe and its tail; nothing while idle.
    void scrolling()
    {
        QFETCH(Scroll, scroll);
        QFETCH(bool, horizontal);
        SuppressorFixture s;
        s.startReady();
        // While idle, even a horizontal scroll passes.
        QVERIFY(!s.swallowed(scroll));
        s.suppressor->beginSuppression();
        QCOMPARE(s.swallowed(scroll), horizontal);
        s.suppressor->endSuppressionAfterMomentum();
        // After the end, the tail keeps swallowing exactly what the swipe swallowed.
        QCOMPARE(s.swallowed(scroll), horizontal);
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);
        // Once a full momentumTail has elapsed, nothing is swallowed.
        QVERIFY(!s.swallowed(scroll));
    }

    // The cursor is held still during the swipe and released at once when it ends; the tail ends
    // with "ready".
    void aSwipeFreezesTheCursorUntilItEnds()
    {
        SuppressorFixture s;
        s.startReady();
        s.suppressor->beginSuppression();
        QVERIFY(s.pointer().isCursorDetached());
        s.suppressor->endSuppressionAfterMomentum();
        // The end thaws the cursor at once instead of waiting for the tail, and motion passes from
        // that moment.
        QVERIFY(!s.pointer().isCursorDetached());
        QVERIFY(!s.swallowed(EventTaps::mouseMoved));
        // 0.01 before the tail's end, sideways scrolling is still held. Reaching exactly
        // momentumTail releases it and reports "ready".
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail - 0.01);
        QVERIFY(s.sidewaysScrollSwallowed());
        s.f.scheduler.advance(0.01);
        QVERIFY(!s.sidewaysScrollSwallowed());
        QCOMPARE(s.takeStatuses(), (QStringList{"active + frozen", "momentum", "ready"}));
        // One freeze (off) at the begin and one release (on) at the end.
        QCOMPARE(s.record("associate-cursor"), (QStringList{"associate-cursor off", "associate-cursor on"}));
    }

    // A swipe that begins within the tail of the last one keeps scrolling swallowed without a gap.
    void aNewSwipeInTheTailKeepsScrollingSwallowed()
    {
        SuppressorFixture s;
        s.startReady();
        s.suppressor->beginSuppression();
        s.suppressor->endSuppressionAfterMomentum();
        s.f.scheduler.advance(0.2);
        // The second begin arrives 0.2 into the first tail. If that tail's expiry still ended
        // suppression, the checks in the loop below would fail partway through.
        s.suppressor->beginSuppression();
        for (int step = 0; step < 4; ++step) { // past the first tail's expiry
            s.f.scheduler.advance(0.1);
            QVERIFY(s.sidewaysScrollSwallowed());
            QVERIFY(s.swallowed(EventTaps::mouseMoved));
        }
        QVERIFY(s.pointer().isCursorDetached());
        s.suppressor->endSuppressionAfterMomentum();
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);
        QVERIFY(!s.sidewaysScrollSwallowed());
        // Only one "ready", at the end. The first tail's expiry reported nothing because a new
        // swipe had begun.
        QCOMPARE(s.takeStatuses(),
                 (QStringList{"active + frozen", "momentum", "active + frozen", "momentum", "ready"}));
    }

    void anEndWithoutABeginOnlyRunsAnEmptyTail()
    {
        SuppressorFixture s;
        s.startReady();
        // No swipe was ever begun, so the tail has nothing to keep swallowing. Even a sideways
        // scroll passes.
        s.suppressor->endSuppressionAfterMomentum();
        QVERIFY(!s.sidewaysScrollSwallowed());
        QVERIFY(!s.swallowed(EventTaps::mouseMoved));
        QCOMPARE(s.takeStatuses(), QStringList{"momentum"});
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);
        QCOMPARE(s.takeStatuses(), QStringList{"ready"});
        // Nothing was frozen, so the cursor is never associated or dissociated.
        QVERIFY(s.record("associate-cursor").isEmpty());
    }

    // Stop ends suppression and a running tail at once; the tail's expiry then changes nothing,
    // not even for a tap installed again and a swipe begun meanwhile.
    void stopEndsTheTailAtOnce()
    {
        SuppressorFixture s;
        s.startReady();
        s.suppressor->beginSuppression();
        s.suppressor->endSuppressionAfterMomentum();
        // Drops the begin and end reports, so only stop's report is compared.
        s.takeStatuses();
        s.suppressor->stop();
        QVERIFY(!s.suppressor->isScrollSuppressionActive());
        QVERIFY(!s.suppressor->hasEventTap());
        // The simulated desktop holds no taps, so stop removed the tap instead of merely disabling
        // it.
        QVERIFY(s.taps().taps().isEmpty());
        QCOMPARE(s.takeStatuses(), QStringList{"unavailable"});

        // A fresh tap after the restart starts out idle and does not inherit the old tail.
        s.startReady();
        QVERIFY(!s.sidewaysScrollSwallowed());
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);
        // The old tail's timer fires here without reporting "ready" or anything else.
        QVERIFY(s.takeStatuses().isEmpty());
    }

    // Stop during a swipe releases the cursor; stop with nothing installed still reports.
    void stopReleasesTheCursorAndAlwaysReports()
    {
        SuppressorFixture s;
        // Stop before any start still reports "unavailable".
        s.suppressor->stop();
        QCOMPARE(s.takeStatuses(), QStringList{"unavailable"});
        s.startReady();
        s.suppressor->beginSuppression();
        s.suppressor->stop();
        QVERIFY(!s.pointer().isCursorDetached());
        QVERIFY(!s.suppressor->isPointerSuppressionActive());
        // The tap installed by startReady is removed under its recorded name.
        QCOMPARE(s.record("remove-tap"), QStringList{"remove-tap t1"});
    }

    // With the gate closed a begin does nothing at all: once the gate reopens, motion and
    // scrolling still pass because no suppression was ever set.
    void aClosedGateIgnoresTheBegin()
    {
        SuppressorFixture s;
        s.startReady();
        s.safety.setEnabled(false);
        // With the gate shut, the begin freezes nothing, reports nothing and records no
        // suppression.
        s.suppressor->beginSuppression();
        QVERIFY(!s.swallowed(EventTaps::mouseMoved));
        s.safety.setEnabled(true);
        // Reopening the gate does not revive the ignored begin.
        QVERIFY(!s.swallowed(EventTaps::mouseMoved));
        QVERIFY(!s.sidewaysScrollSwallowed());
        QVERIFY(s.record("associate-cursor").isEmpty());
        QVERIFY(s.takeStatuses().isEmpty());
    }

    // A gate that closes during a swipe lets everything pass, but the end still releases the
    // cursor.
    void aGateClosedDuringTheSwipeLetsEventsPassAndTheEndReleases()
    {
        SuppressorFixture s;
        s.startReady();
        s.suppressor->beginSuppression();
        s.safety.setEnabled(false);
        // Suppression has begun, yet a closed gate lets motion and scrolling through.
        QVERIFY(!s.swallowed(EventTaps::mouseMoved));
        QVERIFY(!s.sidewaysScrollSwallowed());
        s.suppressor->endSuppressionAfterMomentum();
        // The end still releases the cursor frozen before the gate closed.
        QVERIFY(!s.pointer().isCursorDetached());
    }

    void freezing_data()
    {
        QTest::addColumn<qint32>("associationError");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("associations");
        // With no error, the second begin reports the same status but records no second freeze.
        // The only "on" comes from the end.
        QTest::newRow("frozen, then frozen already") << 0 << QStringList{"active + frozen", "active + frozen"}
                                                     << QStringList{"associate-cursor off", "associate-cursor on"};
        // With a nonzero association error, each begin tries to freeze again, giving two "off"
        // records. There is no "on", because nothing was frozen to release.
        QTest::newRow("freezing fails") << 1001 << QStringList{"active; freeze failed", "active; freeze failed"}
                                        << QStringList{"associate-cursor off", "associate-cursor off"};
    }

    // Two begins in a row (as a restarted swipe gives): a frozen cursor is not frozen twice; a
    // failed freeze is tried again and suppression runs with a free cursor meanwhile.
    void freezing()
    {
        QFETCH(qint32, associationError);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, associations);
        SuppressorFixture s;
        s.startReady();
        s.pointer().setCursorAssociationError(associationError);
        s.suppressor->beginSuppression();
        s.suppressor->beginSuppression();
        // The cursor is detached only when freezing succeeded.
        QCOMPARE(s.pointer().isCursorDetached(), associationError == 0);
        QVERIFY(s.swallowed(EventTaps::mouseMoved));
        // Suppression works whether or not the freeze succeeded.
        QVERIFY(s.sidewaysScrollSwallowed());
        s.suppressor->endSuppressionAfterMomentum();
        // The << appends "momentum" to the fetched list before it is compared, matching the report
        // from the end.
        QCOMPARE(s.takeStatuses(), statuses << "momentum");
        QCOMPARE(s.record("associate-cursor"), associations);
        QVERIFY(!s.pointer().isCursorDetached());
    }

    // A release that fails still counts: the next freeze asks the system again.
    void aFailedReleaseLeavesTheControllerThawed()
    {
        SuppressorFixture s;
        // Drives a cursor controller directly on the fixture's pointer, apart from the suppressor.
        WindowSwitcherCursorController controller(*s.f.platform().pointer);
        QVERIFY(controller.freezeCursor());
        s.pointer().setCursorAssociationError(1001);
        // The release fails under the injected error.
        controller.thawCursor();
        // The failed release still counts as thawed.
        QVERIFY(!controller.isFrozen());
        // Because the controller thinks it is thawed, it asks the system again. The freeze fails
        // under the same error.
        QVERIFY(!controller.freezeCursor());
        s.pointer().setCursorAssociationError(0);
        QVERIFY(controller.freezeCursor());
        // The records read: the first freeze, the failed release, the failed freeze, then the
        // successful freeze.
        QCOMPARE(s.record("associate-cursor"),
                 (QStringList{"associate-cursor off", "associate-cursor on", "associate-cursor off",
                              "associate-cursor off"}));
    }

    void theSystemDisablingTheTapTripsTheGate_data()
    {
        QTest::addColumn<bool>("byUserInput");
        QTest::newRow("time-out") << false;
        QTest::newRow("user input") << true;
    }

    void theSystemDisablingTheTapTripsTheGate()
    {
        QFETCH(bool, byUserInput);
        SuppressorFixture s;
        s.startReady();
        s.suppressor->beginSuppression();
        const auto tap = s.suppressor->eventTap();
        // ignoreMessage hides the expected critical log and fails the test if that log is never
        // printed.
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral("Input suspended: tap=WindowSwitcherInputSuppressor reason=")));
        // The simulated tap reports being disabled by the system. The suppressor answers with a
        // pass verdict for that notice.
        QCOMPARE(byUserInput ? s.taps().disableByUserInput(tap) : s.taps().timeOut(tap), EventTaps::Verdict::pass);
        // A user-input disable maps to userInput and a time-out maps to timeout.
        QCOMPARE(s.safety.failure(),
                 std::optional(byUserInput ? GlobalInputSafety::FailureReason::userInput
                                           : GlobalInputSafety::FailureReason::timeout));
        // The trip notice is delivered only after pending scheduler work runs.
        s.f.scheduler.runPending();
        QCOMPARE(s.tripNotices, QStringList{"trip"});
        // The system left the tap off; the shell restarts it once the gate reopens.
        s.taps().enableTap(tap);
        // Suppression had begun and the tap is on again, yet the tripped gate lets motion pass.
        QVERIFY(!s.swallowed(EventTaps::mouseMoved));
    }

    // Without Input Monitoring the tap is retried every 2 seconds by one timer, until it works.
    void aRefusedTapIsRetriedUntilItIsCreated()
    {
        SuppressorFixture s;
        // With Input Monitoring off, the simulated desktop refuses every tap creation.
        s.f.desktop.permissions().setInputMonitoring(false);
        s.suppressor->start();
        // Before each advance exactly one timer is pending, due in installRetryInterval. The
        // initial start plus two retries gives three refused attempts.
        for (int retry = 0; retry < 2; ++retry) {
            QCOMPARE(s.f.scheduler.pendingCount(), 1);
            QCOMPARE(s.f.scheduler.nextDueIn(), WindowSwitcherInputSuppressor::installRetryInterval);
            s.f.scheduler.advance(WindowSwitcherInputSuppressor::installRetryInterval);
        }
        QCOMPARE(s.record("create-tap"), QStringList(3, QStringLiteral("create-tap refused")));
        // Refused attempts report no status.
        QVERIFY(s.takeStatuses().isEmpty());
        s.f.desktop.permissions().setInputMonitoring(true);
        // Permission returns, but the pending retry is due only at the full interval. The tap
        // appears on the tick that reaches it.
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::installRetryInterval - 0.01);
        QVERIFY(!s.suppressor->hasEventTap());
        s.f.scheduler.advance(0.01);
        QVERIFY(s.suppressor->hasEventTap());
        QVERIFY(!s.suppressor->isRetryingInstall());
        // The test reads -1.0 as nothing scheduled: once the tap exists, the retry timer is gone.
        QCOMPARE(s.f.scheduler.nextDueIn(), -1.0);
        QCOMPARE(s.takeStatuses(), QStringList{"ready"});
        QCOMPARE(s.record("create-tap").last(), QStringLiteral("create-tap t1 session head default 0x84000e0"));
    }

    // A closed gate installs nothing and schedules no retry; stop drops a running retry.
    void noTapAndNoRetryWhileTheGateIsClosedOrAfterStop()
    {
        SuppressorFixture s;
        // With the gate shut, start creates nothing and schedules no timer.
        s.safety.setEnabled(false);
        s.suppressor->start();
        QVERIFY(s.record("create-tap").isEmpty());
        QCOMPARE(s.f.scheduler.nextDueIn(), -1.0);

        s.safety.setEnabled(true);
        s.f.desktop.permissions().setInputMonitoring(false);
        s.suppressor->start();
        // A refused creation starts the retry timer.
        QVERIFY(s.suppressor->isRetryingInstall());
        s.safety.setEnabled(false);
        s.f.desktop.permissions().setInputMonitoring(true);
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::installRetryInterval);
        QVERIFY(!s.suppressor->hasEventTap()); // firing with the gate closed does nothing
        s.suppressor->stop();
        // After stop, no retry is pending and no timer remains.
        QVERIFY(!s.suppressor->isRetryingInstall());
        QCOMPARE(s.f.scheduler.nextDueIn(), -1.0);
    }

    // Destroying the suppressor removes its tap and releases the cursor; a tail still pending
    // then finds nothing to do.
    void destructionReleasesTheTapAndTheCursor()
    {
        SuppressorFixture s;
        s.startReady();
        s.suppressor->beginSuppression();
        s.suppressor->endSuppressionAfterMomentum();
        // A tail is left pending from the first end, then a second swipe begins. Destruction
        // happens with the cursor frozen.
        s.suppressor->beginSuppression();
        s.suppressor.reset();
        QVERIFY(!s.pointer().isCursorDetached());
        QVERIFY(s.taps().taps().isEmpty());
        // The destroyed suppressor's tail timer comes due here.
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);
        // With no tap left, the sideways scroll reaches no suppressor and passes.
        QVERIFY(!s.sidewaysScrollSwallowed());
    }

    void swipesFromTheGestureQueue_data()
    {
        QTest::addColumn<bool>("endsInASwipe");
        QTest::newRow("last swipe ended") << false;
        QTest::newRow("last swipe running") << true;
    }

    // Begins and ends come from the gesture listener's queue while pointer and scroll events flow
    // through the tap on the main thread.
    void swipesFromTheGestureQueue()
    {
        QFETCH(bool, endsInASwipe);
        SuppressorFixture s;
        s.startReady();
        // A serial work queue with one worker, tied to the fixture's scheduler, plays the gesture
        // listener's thread.
        WorkQueue queue(QStringLiteral("Quillora.multitouch"), 1, s.f.scheduler);
        // Queues 200 begin and end pairs. The queue runs them in order on its own thread while
        // this thread posts events.
        for (int swipe = 0; swipe < 200; ++swipe) {
            queue.async([&s] { s.suppressor->beginSuppression(); });
            queue.async([&s] { s.suppressor->endSuppressionAfterMomentum(); });
        }
        if (endsInASwipe)
            queue.async([&s] { s.suppressor->beginSuppression(); });
        // Events keep flowing at least until the queue has started its last item.
        for (int event = 0; event < 2000 || queue.pendingCount() > 0; ++event) {
            // The swallow results are ignored here. The point is concurrent delivery; the final
            // state is checked below.
            s.swallowed(EventTaps::leftMouseDragged);
            s.sidewaysScrollSwallowed();
            if (event % 100 == 0)
                s.f.scheduler.advance(0.1);
        }
        queue.waitForIdle();
        // Lets the last end's tail expire, so that a finished run ends in "ready".
        s.f.scheduler.advance(WindowSwitcherInputSuppressor::momentumTail);

        QCOMPARE(s.pointer().isCursorDetached(), endsInASwipe);
        QCOMPARE(s.swallowed(EventTaps::mouseMoved), endsInASwipe);
        QCOMPARE(s.sidewaysScrollSwallowed(), endsInASwipe);
        const QStringList statuses = s.takeStatuses();
        // The final status reflects the last queued call: a running swipe or an expired tail.
        QCOMPARE(statuses.last(), endsInASwipe ? QStringLiteral("active + frozen") : QStringLiteral("ready"));
        // Freezes and releases alternate: every begin found the cursor released by the last end.
        const QStringList associations = s.record("associate-cursor");
        // Even positions must be "off" and odd positions "on". A second freeze without a release
        // in between would break the pattern.
        for (qsizetype i = 0; i < associations.size(); ++i)
            QCOMPARE(associations[i],
                     i % 2 ? QStringLiteral("associate-cursor on") : QStringLiteral("associate-cursor off"));
        if (endsInASwipe) {
            // Ends the swipe left running, so the fixture is torn down with the cursor free.
            s.suppressor->endSuppressionAfterMomentum();
            QVERIFY(!s.pointer().isCursorDetached());
        }
    }
};

// Runs the tests with a non-GUI application object. The suppressor test needs no widgets.
QTEST_GUILESS_MAIN(TestSwitcherInputSuppressor)
#include "tst_switcherinputsuppressor.moc"
