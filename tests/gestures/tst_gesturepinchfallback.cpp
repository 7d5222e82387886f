/*
 * Checks the pinch fallback that shows and hides the launcher. The gesture manager reads the
 * fingers from gesture events meant for other applications, runs detection on its work queue and
 * sends the action to the main thread. The capture views on each screen's overlay panel read the
 * same fingers from touch events. Both kinds of detector are GesturePinchDetector, and the main
 * table plays the same steps to each and expects the same actions and remaining state. Steps
 * describe rings of fingers; FallbackFixture turns them into events and logs the launcher's show
 * and hide announcements. Further tests cover the safety gate, resets, empty deliveries, actions
 * after the manager is gone, and building panels and gesture monitors per screen.
 */
#include "gestures/GestureCaptureView.h"
#include "gestures/GestureManager.h"
#include "gestures/GestureWindowController.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayWindow.h"
#include "support/LauncherAnnouncements.h"
#include "support/LauncherFixture.h"
#include "support/SimFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace quillora;
using platform::GestureEvents;

namespace {

/// One thing the fingers do: a delivery of `count` fingers on a circle of `radius` around a
/// centre moved `dx` to the side, at `time`; or the end of the touches.
struct Step {
    // By default four fingers on a ring of radius 0.3 around (0.5, 0.5) at time 0, so a reset step
    // carries time 0.
    enum Kind { deliver, reset } kind = deliver;
    int count = 4;
    double radius = 0.3;
    double time = 0;
    double dx = 0;
};

Step fingers(double radius, double time, int count = 4, double dx = 0)
{
    // Example: fingers(0.2, 0.4) is four fingers on a ring of radius 0.2 at time 0.4.
    return Step{Step::deliver, count, radius, time, dx};
}

Step liftFingers()
{
    return Step{Step::reset};
}

// Places the fingers evenly on the step's ring, with identities 1 to count. The same identities in
// every step let a detector pair each finger with its last position. For four fingers at radius
// 0.3 the positions are (0.8, 0.5), (0.5, 0.8), (0.2, 0.5) and (0.5, 0.2), whose mean radius about
// their centroid is 0.3.
QList<GestureEvents::Touch> touches(const Step& step,
                                    GestureEvents::TouchPhase phase = GestureEvents::TouchPhase::moved)
{
    QList<GestureEvents::Touch> result;
    for (int i = 0; i < step.count; ++i) {
        const double angle = 2 * std::numbers::pi * i / step.count;
        result.append({quint64(i + 1),
                       QPointF(0.5 + step.dx + step.radius * std::cos(angle), 0.5 + step.radius * std::sin(angle)),
                       phase});
    }
    return result;
}

// The defaults allow four fingers only and both pinch directions. Aggregate rows set the fields in
// declaration order, so Settings{false, false} turns off both counts.
struct Settings {
    bool four = true;
    bool five = false;
    bool pinchIn = true;
    bool pinchOut = true;
};

/// What a detector did over a run of steps, and the state it was left in.
struct Outcome {
    QStringList actions;
    std::optional<double> lastRadius;
    double lastTriggerTime = 0;
    // Read from isIgnoringWorkspaceSwipe(): the latch set by fingers moving sideways together.
    bool latched = false;
    // True when the detector still holds positions by identity.
    bool hasPositions = false;
};

Outcome outcomeOf(const QStringList& actions, const GesturePinchDetector& detector)
{
    return {actions, detector.lastRadius(), detector.lastTriggerTime(), detector.isIgnoringWorkspaceSwipe(),
            !detector.lastPositionsByIdentity().isEmpty()};
}

/// The launcher on the simulated desktop, the gate open, and a gesture manager for it.
struct FallbackFixture {
    FallbackFixture()
        : safety(launcher.f.scheduler, launcher.f.notifications),
          overlay(launcher.settings, launcher.store, launcher.services())
    {
        safety.setEnabled(true);
        // Only "show" and "hide" announcements are appended to actions.
        observations = test::logLauncherAnnouncements(launcher.f.notifications, actions, "show", "hide");
        manager = std::make_unique<GestureManager>(
            launcher.settings, overlay,
            GestureManager::Services{launcher.f.platform(), launcher.f.scheduler, safety, WorkQueue::Mode::Manual});
    }

    void apply(const Settings& s)
    {
        launcher.settings.setEnableFourFinger(s.four);
        launcher.settings.setEnableFiveFinger(s.five);
        launcher.settings.setEnablePinchIn(s.pinchIn);
        launcher.settings.setEnablePinchOut(s.pinchOut);
    }

    /// Runs the queue's work and then what it sent to the main thread.
    void settle()
    {
        // This order matters: the queue's detection work posts the launcher action to the
        // scheduler, which must run next for the action to reach actions.
        manager->detectionQueue().runAll();
        launcher.f.scheduler.runPending();
    }

    /// The steps as gesture events of another application; the end of a gesture resets.
    void playToManager(const QList<Step>& steps)
    {
        for (const Step& step : steps) {
            if (step.kind == Step::reset)
                gestures().deliverToOtherApplication({GestureEvents::endGesture, {}, step.time, 0});
            else
                gestures().deliverToOtherApplication({GestureEvents::gesture, touches(step), step.time, 0});
            // Settling after every step lets each delivery be detected before the next one
            // arrives.
            settle();
        }
    }

    /// The steps as touches on the capture view under the pointer.
    void playToView(const QList<Step>& steps)
    {
        // The first step, and the first step after a lift, must be a TouchBegin; later steps are
        // TouchUpdates.
        bool touching = false;
        for (const Step& step : steps) {
            if (step.kind == Step::reset) {
                // The lift always sends the default four fingers, with phase ended.
                gestures().touchViewUnderPointer(QEvent::TouchEnd,
                                                 touches(fingers(0.3, 0), GestureEvents::TouchPhase::ended), step.time);
                touching = false;
                continue;
            }
            QVERIFY(gestures().touchViewUnderPointer(touching ? QEvent::TouchUpdate : QEvent::TouchBegin, touches(step),
                                                     step.time));
            touching = true;
        }
    }

    sim::SimGestureEvents& gestures() { return launcher.f.desktop.gestureEvents(); }

    // Declared first because safety and overlay are built from it in the constructor's initializer
    // list, and members are initialized in declaration order.
    test::LauncherFixture launcher;
    GlobalInputSafety safety;
    OverlayManager overlay;
    std::vector<NotificationCenter::Observation> observations;
    QStringList actions;
    // Held by pointer so that a test can destroy the manager while its work is still pending.
    std::unique_ptr<GestureManager> manager;
};

} // namespace

// Step and Settings must be registered to serve as QTest columns, alone and inside QList.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Settings)

class TestGesturePinchFallback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pinch rule, the same for the manager and the capture views.

    void thePinchRuleHoldsForBothDetectors_data()
    {
        QTest::addColumn<QString>("detector");
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("expectedActions");
        // The state left: the radius (negative: none), the last trigger and the latch.
        QTest::addColumn<double>("expectedRadius");
        QTest::addColumn<double>("expectedTriggerTime");
        QTest::addColumn<bool>("expectedLatch");

        // onlyFive allows five fingers only. pinchInOff allows four fingers, with pinch-out on and
        // pinch-in off.
        const Settings onlyFive{false, true, true, true};
        const Settings pinchInOff{true, false, false, true};
        struct Row {
            const char* name;
            Settings settings;
            QList<Step> steps;
            QStringList actions;
            double radius;
            double triggerTime;
            bool latch;
        };
        // Worked example: the radius going from 0.3 at 0.2 s to 0.2 at 0.4 s closes by 0.1, at
        // least 0.4 s after the last trigger at 0, so the launcher shows, the trigger time becomes
        // 0.4 and the radius 0.2 is kept. Steps of 0.05 never fire. A crossing only 0.2 s after a
        // trigger is ignored but still updates the radius. The latch rows move the ring's centre
        // 0.02 to the left, after which even a 0.1 change fires nothing.
        const QList<Row> rows{
            {"both counts off (the defaults): nothing fires, every delivery resets",
             Settings{false, false},
             {fingers(0.3, 0.2, 5), fingers(0.2, 0.6, 5), fingers(0.3, 1.2, 4)},
             {},
             -1,
             0,
             false},
            {"four fingers with only five allowed: every delivery resets",
             onlyFive,
             {fingers(0.3, 0.2), fingers(0.2, 0.6)},
             {},
             -1,
             0,
             false},
            {"closing by 0.1, 0.4 s after the last trigger: shows",
             Settings{},
             {fingers(0.3, 0.2), fingers(0.2, 0.4)},
             {"show"},
             0.2,
             0.4,
             false},
            {"spreading by 0.1: hides", Settings{}, {fingers(0.2, 0.2), fingers(0.3, 0.4)}, {"hide"}, 0.3, 0.4, false},
            {"five fingers with five allowed: shows",
             onlyFive,
             {fingers(0.3, 0.2, 5), fingers(0.2, 0.4, 5)},
             {"show"},
             0.2,
             0.4,
             false},
            {"shrinking 0.05 per delivery never fires",
             Settings{},
             {fingers(0.4, 0.5), fingers(0.35, 1.0), fingers(0.3, 1.5), fingers(0.25, 2.0), fingers(0.2, 2.5)},
             {},
             0.2,
             0,
             false},
            {"a second crossing 0.2 s after a trigger does not fire; its radius is kept",
             Settings{},
             {fingers(0.3, 0.2), fingers(0.2, 0.4), fingers(0.3, 0.6)},
             {"show"},
             0.3,
             0.4,
             false},
            {"pinch-in off: a closing crossing fires nothing but restarts the debounce",
             pinchInOff,
             {fingers(0.3, 0.2), fingers(0.2, 0.4), fingers(0.3, 0.6)},
             {},
             0.3,
             0.4,
             false},
            {"four fingers moving left together latch until the next reset",
             Settings{},
             {fingers(0.3, 0.2), fingers(0.3, 0.3, 4, -0.02), fingers(0.2, 0.8, 4, -0.02), fingers(0.3, 1.4, 4, -0.02)},
             {},
             -1,
             0,
             true},
            {"the end of the touches lifts the latch",
             Settings{},
             {fingers(0.3, 0.2), fingers(0.3, 0.3, 4, -0.02), liftFingers(), fingers(0.3, 1.0), fingers(0.2, 1.4)},
             {"show"},
             0.2,
             1.4,
             false},
            {"a count not allowed lifts the latch",
             Settings{},
             {fingers(0.3, 0.2), fingers(0.3, 0.3, 4, -0.02), fingers(0.3, 0.5, 3), fingers(0.3, 1.0),
              fingers(0.2, 1.4)},
             {"show"},
             0.2,
             1.4,
             false},
            {"the first delivery after a reset never fires",
             Settings{},
             {fingers(0.3, 0.2), liftFingers(), fingers(0.2, 0.6)},
             {},
             0.2,
             0,
             false},
        };
        // Each row runs twice, once against the manager and once against a view, with the same
        // expectations.
        for (const char* detector : {"manager", "view"}) {
            for (const Row& row : rows) {
                QTest::addRow("%s: %s", detector, row.name)
                    << QString::fromLatin1(detector) << row.settings << row.steps << row.actions << row.radius
                    << row.triggerTime << row.latch;
            }
        }
    }

    void thePinchRuleHoldsForBothDetectors()
    {
        QFETCH(QString, detector);
        QFETCH(Settings, settings);
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, expectedActions);
        QFETCH(double, expectedRadius);
        QFETCH(double, expectedTriggerTime);
        QFETCH(bool, expectedLatch);

        FallbackFixture f;
        f.apply(settings);
        // The manager builds the panels and views, so it is started for either detector.
        f.manager->start();
        Outcome outcome;
        if (detector == QLatin1String("manager")) {
            f.playToManager(steps);
            outcome = outcomeOf(f.actions, f.manager->detectionState());
        } else {
            f.playToView(steps);
            // A view's action reaches the launcher only through the scheduler.
            f.launcher.f.scheduler.runPending();
            // The front controller belongs to the only screen here.
            outcome = outcomeOf(f.actions, f.manager->windowControllers().front()->view().detector());
        }
        QCOMPARE(outcome.actions, expectedActions);
        // A negative expected radius means the detector must hold none.
        if (expectedRadius < 0) {
            QVERIFY(!outcome.lastRadius);
        } else {
            QVERIFY(outcome.lastRadius);
            QVERIFY(std::abs(*outcome.lastRadius - expectedRadius) < 1e-9);
        }
        QCOMPARE(outcome.lastTriggerTime, expectedTriggerTime);
        QCOMPARE(outcome.latched, expectedLatch);
        // Positions are kept exactly while a gesture is followed: none after a reset by count.
        QCOMPARE(outcome.hasPositions, outcome.lastRadius.has_value() || outcome.latched);
    }

    // A capture view takes each finger's position on the pad from the event, wherever on which
    // screen the pointer stands, so that the threshold is a share of the pad on every system.
    void theViewReadsTheFingersOnThePad_data()
    {
        QTest::addColumn<QPointF>("pointer");
        // The pad coordinates do not depend on these pointer positions, which lie on different
        // displays.
        QTest::newRow("the middle of the built-in display") << QPointF(864, 558);
        QTest::newRow("its top left corner") << QPointF(3, 3);
        QTest::newRow("the second display") << QPointF(3000, 700);
    }

    void theViewReadsTheFingersOnThePad()
    {
        QFETCH(QPointF, pointer);
        FallbackFixture f;
        test::addSecondDisplay(f.launcher.f.desktop.displays());
        f.apply(Settings{});
        f.manager->start();
        // One panel per display.
        QCOMPARE(f.manager->windowControllers().size(), size_t(2));
        f.launcher.f.desktop.displays().movePointer(pointer);

        // Closing by 0.1 of the pad shows the launcher; by 0.08 it does nothing.
        f.playToView({fingers(0.3, 0.2), fingers(0.2, 0.4), liftFingers(), fingers(0.3, 1.0), fingers(0.22, 1.4)});
        QCOMPARE(f.actions, QStringList{"show"});
    }

    void theManagerIgnoresDeliveriesWhileTheGateIsClosedAndTheViewsDoNot()
    {
        FallbackFixture f;
        f.apply(Settings{});
        f.manager->start();
        // The gate is closed after start, so only later deliveries meet it.
        f.safety.setEnabled(false);

        f.playToManager({fingers(0.3, 0.2), fingers(0.2, 0.4)});
        QCOMPARE(f.actions, QStringList());
        QVERIFY(!f.manager->detectionState().lastRadius());
        QVERIFY(f.manager->detectionState().lastPositionsByIdentity().isEmpty());

        // The same pinch on a view still fires with the gate closed.
        f.playToView({fingers(0.3, 0.2), fingers(0.2, 0.4)});
        QCOMPARE(f.actions, QStringList{"show"});
    }

    void anEmptyDeliveryLeavesTheStateAlone()
    {
        FallbackFixture f;
        f.apply(Settings{});
        f.manager->start();
        f.playToManager({fingers(0.3, 0.2)});
        // Fingers all lifting arrive as an event without touching fingers.
        f.gestures().deliverToProgram(
            {GestureEvents::gesture, touches(fingers(0.2, 0), GestureEvents::TouchPhase::ended), 0.3, 0});
        f.settle();
        // The radius 0.3 from the first delivery is still there.
        QVERIFY(f.manager->detectionState().lastRadius());
        QVERIFY(std::abs(*f.manager->detectionState().lastRadius() - 0.3) < 1e-9);
    }

    // The other resets: a gesture beginning or the manager stopping, touches cancelled on a view.
    // Each forgets the fingers but keeps the last trigger, so that the next delivery only records.
    void theOtherResetsKeepOnlyTheLastTrigger_data()
    {
        QTest::addColumn<QString>("reset");
        QTest::newRow("manager: a gesture begins") << "begin";
        QTest::newRow("manager: stopped and started again") << "stop";
        QTest::newRow("view: touches cancelled") << "cancel";
    }

    void theOtherResetsKeepOnlyTheLastTrigger()
    {
        QFETCH(QString, reset);
        FallbackFixture f;
        f.apply(Settings{});
        f.manager->start();
        // Only the cancel case plays to a view; the other two play to the manager.
        const bool onView = reset == QLatin1String("cancel");
        const auto play = [&](const QList<Step>& steps) { onView ? f.playToView(steps) : f.playToManager(steps); };
        // A pinch shows the launcher at 0.4 and the fingers rest closed.
        play({fingers(0.3, 0.2), fingers(0.2, 0.4), fingers(0.2, 0.5)});
        QCOMPARE(f.actions, QStringList{"show"});

        if (reset == QLatin1String("begin")) {
            // A gesture begins at 0.6, with the fingers still closed at radius 0.2.
            f.gestures().deliverToOtherApplication({GestureEvents::beginGesture, touches(fingers(0.2, 0)), 0.6, 0});
            f.settle();
        } else if (reset == QLatin1String("stop")) {
            f.manager->stop();
            f.manager->start();
            f.settle();
        } else {
            f.gestures().touchViewUnderPointer(QEvent::TouchCancel,
                                               touches(fingers(0.2, 0), GestureEvents::TouchPhase::cancelled), 0.6);
        }
        const GesturePinchDetector& detector =
            onView ? f.manager->windowControllers().front()->view().detector() : f.manager->detectionState();
        QVERIFY(!detector.lastRadius());
        QVERIFY(detector.lastPositionsByIdentity().isEmpty());
        QCOMPARE(detector.lastTriggerTime(), 0.4);

        // Spread far from the closed hand: against a radius kept from before it would hide.
        play({fingers(0.4, 1.0)});
        QCOMPARE(f.actions, QStringList{"show"});
    }

    // The launcher actions

    void hidingAnnouncesAndClearsTheFlagAlsoWhenTheLauncherIsHidden()
    {
        FallbackFixture f;
        f.apply(Settings{});
        f.manager->start();
        QVERIFY(!f.overlay.isVisible());
        // The launcher starts hidden, yet a spread still announces "hide" and emits
        // isVisibleChanged(false) once.
        QSignalSpy visibility(&f.overlay, &OverlayManager::isVisibleChanged);
        f.playToManager({fingers(0.2, 0.2), fingers(0.3, 0.4)});
        QCOMPARE(f.actions, QStringList{"hide"});
        QCOMPARE(visibility.size(), 1);
        QCOMPARE(visibility.first().first().toBool(), false);

        // A pinch shows the launcher, the next spread closes it.
        f.playToManager({fingers(0.3, 1.0), fingers(0.2, 1.4), fingers(0.3, 1.8)});
        QCOMPARE(f.actions, (QStringList{"hide", "show", "hide"}));
        QVERIFY(!f.overlay.isVisible());
    }

    void anActionArrivingAfterTheManagerIsGoneDoesNothing()
    {
        FallbackFixture f;
        f.apply(Settings{});
        f.manager->start();
        f.gestures().deliverToProgram({GestureEvents::gesture, touches(fingers(0.3, 0.2)), 0.2, 0});
        f.gestures().deliverToProgram({GestureEvents::gesture, touches(fingers(0.2, 0.4)), 0.4, 0});
        // The queue detects the pinch and posts the action, but the manager is destroyed before
        // the scheduler runs it.
        f.manager->detectionQueue().runAll();
        f.manager.reset();
        f.launcher.f.scheduler.runPending();
        QCOMPARE(f.actions, QStringList());
        QVERIFY(!f.overlay.isVisible());
    }

    // Panels, monitors and the screen observer

    void startBuildsAPanelPerScreenAndTheMonitorsOnce()
    {
        FallbackFixture f;
        auto& recorder = f.launcher.f.desktop.recorder();
        recorder.clear();
        f.manager->start();
        // A second start adds no monitors. The first adds a local monitor m1 and a global monitor
        // m2 with the same mask.
        f.manager->start();
        QCOMPARE(recorder.take(),
                 (QStringList{"add-gesture-monitor local m1 0x60180000", "add-gesture-monitor global m2 0x60180000"}));

        const auto panelsCoverTheScreens = [&f] {
            const QList<platform::Screen> screens = f.launcher.f.desktop.displays().screens();
            const auto& controllers = f.manager->windowControllers();
            if (controllers.size() != size_t(screens.size()))
                return false;
            for (qsizetype i = 0; i < screens.size(); ++i) {
                const OverlayWindow& panel = controllers[size_t(i)]->window();
                // Each panel must cover its screen, be visible at alpha 0.01 and let mouse events
                // through, with focus on its view and the view filling it.
                if (panel.frame() != screens[i].frame || !panel.isVisible() || panel.alpha() != 0.01
                    || !panel.ignoresMouseEvents() || panel.focusWidget() != &controllers[size_t(i)]->view()
                    || controllers[size_t(i)]->view().geometry() != QRect(QPoint(), panel.size()))
                    return false;
            }
            return true;
        };
        QVERIFY(panelsCoverTheScreens());

        // A display connected while started gets its own panel.
        test::addSecondDisplay(f.launcher.f.desktop.displays());
        QCOMPARE(f.manager->windowControllers().size(), size_t(2));
        QVERIFY(panelsCoverTheScreens());

        f.manager->stop();
        // Stopping removes both monitors and all panels, and a delivery to the program afterwards
        // returns 0.
        QCOMPARE(recorder.take(), (QStringList{"remove-gesture-monitor m1", "remove-gesture-monitor m2"}));
        QVERIFY(f.manager->windowControllers().empty());
        QVERIFY(!f.manager->didStart());
        QCOMPARE(f.gestures().deliverToProgram({GestureEvents::gesture, touches(fingers(0.3, 0)), 0, 0}), 0);

        // Stopped, the manager no longer follows the screens; started again, it builds anew.
        test::addSecondDisplay(f.launcher.f.desktop.displays());
        QVERIFY(f.manager->windowControllers().empty());
        f.manager->start();
        QVERIFY(panelsCoverTheScreens());
    }

    void stopRunsInFullAlsoWhenNeverStarted()
    {
        FallbackFixture f;
        auto& recorder = f.launcher.f.desktop.recorder();
        recorder.clear();
        // Nothing was added, so nothing is removed.
        f.manager->stop();
        QCOMPARE(recorder.take(), QStringList());
        QVERIFY(f.manager->windowControllers().empty());
        // Its reset still goes to the queue, and a start afterwards works as ever.
        f.manager->detectionQueue().runAll();
        f.manager->start();
        QCOMPARE(f.manager->windowControllers().size(), size_t(1));
    }

    void refusedMonitorsAreNotStoredNorRemoved()
    {
        FallbackFixture f;
        auto& recorder = f.launcher.f.desktop.recorder();
        f.gestures().setRefusesMonitors(true);
        recorder.clear();
        f.manager->start();
        f.manager->stop();
        // Both refused attempts are recorded, and stop records no removal, since neither monitor
        // was kept.
        QCOMPARE(recorder.take(), (QStringList{"add-gesture-monitor refused", "add-gesture-monitor refused"}));
    }
};

// QTEST_MAIN creates the application object that the overlay panels and capture views need.
QTEST_MAIN(TestGesturePinchFallback)
#include "tst_gesturepinchfallback.moc"
