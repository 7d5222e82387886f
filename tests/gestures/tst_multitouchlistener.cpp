#include "gestures/MultitouchSupportListener.h"
#include "input/GlobalInputSafety.h"
#include "launcher/OverlayManager.h"
#include "platform/sim/SimMultitouch.h"
#include "support/WindowSwitcherManagerFixture.h"
#include "switcher/WindowSwitcherCursorController.h"

#include <QTest>

#include <memory>

using namespace quillora;
using platform::EventTaps;
using platform::Multitouch;
using sim::SimMultitouch;

namespace {

using Contact = SimMultitouch::Contact;
using Contacts = QList<Contact>;
using Phase = WindowSwitcherSwipePhase;
using Direction = WindowSwitcherDirection;

// The pair (path indexes 1 and 2) 0.01 apart around mean x `meanX`.
Contacts pair(double meanX, double y = 0.5)
{
    return {{1, 4, {meanX - 0.005, y}}, {2, 4, {meanX + 0.005, y + 0.05}}};
}

// Four fingers on the corners of a square around the middle, `spread` from its centre, all in
// `state`.
Contacts hand(double spread, quint32 state = 4)
{
    const double d = spread * 0.7071;
    return {{1, state, {0.5 - d, 0.5 - d}},
            {2, state, {0.5 + d, 0.5 - d}},
            {3, state, {0.5 - d, 0.5 + d}},
            {4, state, {0.5 + d, 0.5 + d}}};
}

// The settings' defaults: a band of 0.03 on the built-in trackpad and 0.06 on an external one,
// the switcher opening after 0.065 of travel and moving a card every 0.095 after that.
constexpr double landing = 0.02;

// The real switcher (Mail's Inbox in front, Drafts behind) and launcher on the simulated desktop,
// the gate open, the trackpad library delivering at once and every queue run by hand.
struct ListenerFixture : test::WindowSwitcherManagerFixture {
    ListenerFixture()
    {
        s.f.desktop.haptics().setClock(&s.f.scheduler);
        s.f.desktop.eventTaps().setClock(&s.f.scheduler);
        multitouch().setDelivery(SimMultitouch::Delivery::atOnce);
        safety.setEnabled(true);
    }

    SimMultitouch& multitouch() { return s.f.desktop.multitouch(); }
    QStringList actions(const QString& prefix) { return s.f.desktop.recorder().actionsWithPrefix(prefix); }

    std::unique_ptr<MultitouchSupportListener> makeListener()
    {
        return std::make_unique<MultitouchSupportListener>(
            settings, launcher, manager.get(), nullptr,
            MultitouchSupportListener::Services{s.f.platform(), s.f.scheduler, s.f.scheduler, safety,
                                                WorkQueue::Mode::Manual});
    }
    MultitouchSupportListener& started()
    {
        listener = makeListener();
        [&] { QVERIFY(listener->start()); }();
        return *listener;
    }

    /// Runs the listener's queue and the main queue until both are quiet, the switcher's too.
    void pump()
    {
        for (;;) {
            settle();
            if (listener->queue().runAll() == 0 && s.f.scheduler.runPending() == 0)
                break;
        }
    }
    /// Advances the clock by `seconds`, running whatever falls due on the way, queues included.
    void advance(double seconds)
    {
        const double until = s.f.scheduler.uptime() + seconds;
        for (;;) {
            pump();
            const double next = s.f.scheduler.nextDueIn();
            if (next < 0 || s.f.scheduler.uptime() + next > until + 1e-9)
                break;
            s.f.scheduler.advance(next);
        }
        s.f.scheduler.advance(until - s.f.scheduler.uptime());
        pump();
    }

    /// One frame of `contacts` at the clock's time on `device`, then a tick of the frame rate.
    void frame(Multitouch::DeviceRef device, const Contacts& contacts)
    {
        multitouch().play(device, {{s.f.scheduler.uptime(), contacts}});
        advance(1.0 / 120);
    }
    /// The fingers resting as `contacts` for `seconds`: the trackpad keeps sending frames while
    /// fingers touch it, at 120 a second.
    void rest(Multitouch::DeviceRef device, const Contacts& contacts, double seconds)
    {
        for (double elapsed = 0; elapsed < seconds - 1e-9; elapsed += 1.0 / 120)
            frame(device, contacts);
    }
    /// Whether pointer motion and sideways scrolling reach the applications.
    bool pointerPasses()
    {
        sim::SimEventTaps& taps = s.f.desktop.eventTaps();
        return taps.post(EventTaps::mouseMoved) == 0 && taps.scroll({.pointAxis2 = 8}) == 0;
    }
    /// A pair landing at the left edge and sliding right to `meanX`; the switcher opens at 0.12.
    void swipeTo(Multitouch::DeviceRef device, double meanX)
    {
        for (double x = landing; x < meanX; x += 0.02)
            frame(device, pair(x));
        frame(device, pair(meanX));
    }

    const WindowSwitcherSwipeRecognizer& recognizer() { return listener->windowSwitcherSwipeRecognizer(); }
    bool cursorDetached() { return s.f.desktop.displays().isCursorDetached(); }
    QStringList pulses()
    {
        QStringList names;
        for (const auto& pulse : s.f.desktop.haptics().pulses())
            names << platform::toString(pulse.pattern);
        return names;
    }

    GlobalInputSafety safety{s.f.scheduler, s.f.notifications};
    OverlayManager launcher{settings, appStore, services()};
    std::unique_ptr<MultitouchSupportListener> listener;
};

} // namespace

class TestMultitouchListener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Start

    void startNeedsTheLibraryAndItsFunctions_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("starts");
        QTest::newRow("the library absent") << "library" << false;
        for (const char* name : {Multitouch::createListFunction, Multitouch::registerCallbackFunction,
                                 Multitouch::deviceStartFunction, Multitouch::isBuiltInFunction})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
        QTest::newRow("the identifier function (optional)")
            << QString::fromLatin1(Multitouch::deviceIDFunction) << true;
    }

    void startNeedsTheLibraryAndItsFunctions()
    {
        QFETCH(QString, missing);
        QFETCH(bool, starts);
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 7);
        if (missing == "library")
            t.multitouch().setFrameworkPresent(false);
        else
            t.multitouch().setFunctionMissing(missing);
        t.listener = t.makeListener();

        QCOMPARE(t.listener->start(), starts);
        QCOMPARE(t.listener->isStarted(), starts);
        QCOMPARE(t.multitouch().callbackCount(trackpad), starts ? 1 : 0);
        QCOMPARE(t.multitouch().isStarted(trackpad), starts);
        QCOMPARE(t.listener->windowSwitcherInputSuppressor().hasEventTap(), starts);
        if (starts)
            return;

        // Nothing was kept: once the library is whole, the next start loads it afresh.
        t.multitouch().setFrameworkPresent(true);
        t.multitouch().setFunctionMissing(missing, false);
        QVERIFY(t.listener->start());
        QCOMPARE(t.actions("mt-open").size(), 2);
        QCOMPARE(t.multitouch().callbackCount(trackpad), 1);
    }

    void aSecondStartRegistersNothingTwice()
    {
        ListenerFixture t;
        const auto builtIn = t.multitouch().connectTrackpad(true, 1);
        const auto unidentified = t.multitouch().connectTrackpad(false);
        MultitouchSupportListener& listener = t.started();
        const QStringList first = t.s.f.desktop.recorder().take();
        QCOMPARE(first.filter(QStringLiteral("mt-")),
                 (QStringList{"mt-open " + QLatin1String(Multitouch::frameworkPath), "mt-register d1", "mt-start d1 0",
                              "mt-register d2", "mt-start d2 0"}));

        QVERIFY(listener.start());
        t.advance(10); // five rescans
        QCOMPARE(t.s.f.desktop.recorder().take().filter(QStringLiteral("mt-")), QStringList());
        QCOMPARE(t.multitouch().callbackCount(builtIn), 1);
        QCOMPARE(t.multitouch().callbackCount(unidentified), 1);
        QCOMPARE(t.s.f.desktop.eventTaps().taps().size(), 1); // the suppressor's
    }

    // Devices

    void rescansFollowTrackpadsComingAndGoing()
    {
        ListenerFixture t;
        t.multitouch().connectTrackpad(true, 1);
        t.multitouch().connectTrackpad(false);
        t.started();
        t.s.f.desktop.recorder().clear();
        const auto registrations = [&t] {
            return t.s.f.desktop.recorder().take().filter(QStringLiteral("mt-register"));
        };

        // Plugged in after start: registered by the next rescan, within 2 s.
        const auto external = t.multitouch().connectTrackpad(false, 2);
        t.advance(1.9);
        QCOMPARE(registrations(), QStringList());
        t.advance(0.1);
        QCOMPARE(registrations(), QStringList{"mt-register d3"});
        QCOMPARE(t.listener->registeredDeviceIDs(), (QSet<quint64>{1, 2}));

        // Unplugged, then plugged in again: forgotten by one pass, registered again by the next.
        t.multitouch().disconnectTrackpad(external);
        t.advance(2);
        QCOMPARE(t.listener->registeredDeviceIDs(), QSet<quint64>{1});
        const auto replugged = t.multitouch().connectTrackpad(false, 2);
        t.advance(2);
        QCOMPARE(registrations(), QStringList{"mt-register d" + QString::number(replugged)});

        // A trackpad without an identifier counts on the first pass only.
        t.multitouch().connectTrackpad(false);
        t.advance(4);
        QCOMPARE(registrations(), QStringList());

        // A pass without a list changes nothing, not even what is registered.
        t.multitouch().setAnswersNoList(true);
        const auto late = t.multitouch().connectTrackpad(false, 3);
        t.advance(4);
        QCOMPARE(registrations(), QStringList());
        QCOMPARE(t.listener->registeredDeviceIDs(), (QSet<quint64>{1, 2}));
        t.multitouch().setAnswersNoList(false);
        t.advance(2);
        QCOMPARE(registrations(), QStringList{"mt-register d" + QString::number(late)});
    }

    // Frames

    void aSwipeOnTheTrackpadDrivesTheSwitcher()
    {
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        t.swipeTo(trackpad, 0.12);
        QCOMPARE(t.recognizer().phase(), Phase::active);
        QVERIFY(t.manager->isVisible());
        QVERIFY(t.listener->isInputSuppressionActive());
        QVERIFY(t.cursorDetached());

        // The pointer and sideways scrolling are swallowed; clicks and vertical scrolling pass.
        sim::SimEventTaps& taps = t.s.f.desktop.eventTaps();
        const EventTaps::TapRef suppressor = t.listener->windowSwitcherInputSuppressor().eventTap();
        const EventTaps::TapRef passed = 0;
        QCOMPARE(taps.post(EventTaps::mouseMoved), suppressor);
        QCOMPARE(taps.scroll({.pointAxis1 = 1, .pointAxis2 = 8}), suppressor);
        QCOMPARE(taps.scroll({.pointAxis1 = 8, .pointAxis2 = 1}), passed);
        QCOMPARE(taps.post(EventTaps::leftMouseDown), passed);

        // One card further: Drafts, with an alignment tick.
        const auto firstCard = t.store().selectedWindowID();
        t.frame(trackpad, pair(0.12 + 0.1));
        QVERIFY(t.store().selectedWindowID() != firstCard);
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.drafts.number));
        QCOMPARE(t.pulses(), QStringList{"alignment"});

        // Lifting commits: Drafts comes forward, the cursor is free at once, sideways scrolling
        // stays swallowed for the momentum tail.
        t.s.f.scheduler.advance(0.05);
        t.multitouch().play(trackpad, {{t.s.f.scheduler.uptime(), {}}});
        t.pump();
        QVERIFY(!t.manager->isVisible());
        QVERIFY(!t.cursorDetached());
        QVERIFY(!t.listener->isInputSuppressionActive());
        QCOMPARE(taps.post(EventTaps::mouseMoved), passed);
        QCOMPARE(taps.scroll({.pointAxis2 = 8}), suppressor);
        QCOMPARE(t.pulses(), (QStringList{"alignment", "generic"}));
        t.advance(WindowSwitcherInputSuppressor::momentumTail);
        QCOMPARE(taps.scroll({.pointAxis2 = 8}), passed);
        QCOMPARE(t.raises(), QStringList{t.raise(t.drafts.number)});
    }

    // A trackpad that stops sending frames mid-swipe (unplugged, asleep) sends no last empty
    // frame: after half a second without one, the pointer and the cursor are the user's again and
    // the swipe is forgotten, while the switcher stays for the keyboard or the mouse to finish.
    void aTrackpadThatFallsSilentReleasesThePointer_data()
    {
        QTest::addColumn<QString>("fingers");
        QTest::addColumn<double>("silence");
        QTest::addColumn<bool>("released");
        QTest::newRow("moving, then silent for 0.49 s") << "moving" << 0.49 << false;
        QTest::newRow("moving, then silent for 0.51 s") << "moving" << 0.51 << true;
        QTest::newRow("resting at the right edge, then silent") << "edge" << 0.51 << true;
        QTest::newRow("resting, frames still coming for 2 s") << "resting" << 2.0 << false;
    }

    void aTrackpadThatFallsSilentReleasesThePointer()
    {
        QFETCH(QString, fingers);
        QFETCH(double, silence);
        QFETCH(bool, released);
        ListenerFixture t;
        // Wide steps, so that fingers at the right edge are still on the first card.
        t.settings.setWindowSwitcherSwipeStepWidth(1.0);
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        t.swipeTo(trackpad, 0.12);
        if (fingers == "edge") {
            t.frame(trackpad, pair(0.95));
            QCOMPARE(t.listener->repeatingEdge(), std::optional(Direction::forward));
        }
        QVERIFY(t.cursorDetached());
        QVERIFY(!t.pointerPasses());

        if (fingers == "resting")
            t.rest(trackpad, pair(0.3), silence);
        else
            t.advance(silence - 1.0 / 120); // the last frame was a tick ago
        QCOMPARE(t.cursorDetached(), !released);
        QCOMPARE(t.listener->isInputSuppressionActive(), !released);
        QCOMPARE(t.recognizer().phase(), released ? Phase::idle : Phase::active);
        QVERIFY(t.manager->isVisible());
        if (!released)
            return;
        QCOMPARE(t.listener->repeatingEdge(), std::nullopt);
        QCOMPARE(t.s.f.desktop.eventTaps().post(EventTaps::mouseMoved), EventTaps::TapRef(0));
        t.advance(WindowSwitcherInputSuppressor::momentumTail);
        QVERIFY(t.pointerPasses());
        const QStringList raisesBefore = t.raises();

        // Escape closes the switcher; nothing is raised and the pointer stays free.
        t.manager->cancel();
        t.advance(1);
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.raises(), raisesBefore);
        QVERIFY(t.pointerPasses());

        // The trackpad back: the fingers still on it count as lifted only once they are, and
        // a new swipe works as before.
        t.frame(trackpad, pair(0.4));
        t.frame(trackpad, {});
        t.swipeTo(trackpad, 0.12);
        QVERIFY(t.manager->isVisible());
        QVERIFY(t.cursorDetached());
    }

    void aClosedGateDropsFrames_data()
    {
        QTest::addColumn<QString>("closedAt");
        QTest::newRow("on arrival") << "arrival";
        QTest::newRow("on the queue") << "queue";
        QTest::newRow("in the applier") << "applier";
    }

    void aClosedGateDropsFrames()
    {
        QFETCH(QString, closedAt);
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        for (double x : {landing, 0.05, 0.08}) {
            t.multitouch().play(trackpad, {{t.s.f.scheduler.uptime(), pair(x)}});
            t.pump();
            t.s.f.scheduler.advance(0.01);
        }
        QCOMPARE(t.recognizer().phase(), Phase::awaitingTrigger);

        // The frame that would open the switcher.
        if (closedAt == "arrival")
            t.safety.setEnabled(false);
        t.multitouch().play(trackpad, {{t.s.f.scheduler.uptime(), pair(0.12)}});
        QCOMPARE(t.listener->queue().pendingCount(), closedAt == "arrival" ? 0 : 1);
        if (closedAt == "queue")
            t.safety.setEnabled(false);
        t.listener->queue().runAll();
        if (closedAt == "applier")
            t.safety.setEnabled(false);
        t.pump();

        QCOMPARE(t.recognizer().phase(), closedAt == "applier" ? Phase::active : Phase::awaitingTrigger);
        QVERIFY(!t.manager->isVisible());
        // Past the queue's check the swipe began, and with it the suppression; the shell's
        // suspension releases it.
        QCOMPARE(t.cursorDetached(), closedAt == "applier");
        QCOMPARE(t.pulses(), QStringList());
    }

    void eachFrameUsesTheBandOfTheTrackpadThatSentIt_data()
    {
        QTest::addColumn<bool>("builtIn");
        QTest::addColumn<double>("landingX");
        QTest::addColumn<bool>("opens");
        QTest::newRow("built-in, in its band") << true << 0.02 << true;
        QTest::newRow("built-in, beyond 0.03") << true << 0.045 << false;
        QTest::newRow("external, beyond 0.03 but in its band") << false << 0.045 << true;
        QTest::newRow("external, beyond 0.06") << false << 0.07 << false;
    }

    void eachFrameUsesTheBandOfTheTrackpadThatSentIt()
    {
        QFETCH(bool, builtIn);
        QFETCH(double, landingX);
        QFETCH(bool, opens);
        ListenerFixture t;
        // Both trackpads are in use: frames of the other one come in between.
        const auto builtInPad = t.multitouch().connectTrackpad(true, 1);
        const auto externalPad = t.multitouch().connectTrackpad(false, 2);
        t.started();
        const auto swiping = builtIn ? builtInPad : externalPad;
        const auto other = builtIn ? externalPad : builtInPad;

        t.frame(other, {});
        QCOMPARE(t.recognizer().leftEdgeMaximumX(), builtIn ? 0.06 : 0.03);
        for (double x = landingX; x < landingX + 0.12; x += 0.02) {
            t.frame(swiping, pair(x));
            QCOMPARE(t.recognizer().leftEdgeMaximumX(), builtIn ? 0.03 : 0.06);
        }
        t.frame(swiping, pair(landingX + 0.12));
        QCOMPARE(t.manager->isVisible(), opens);
    }

    void settingsAreClampedOnEveryFrame_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("used");
        QTest::newRow("band 2 → 1") << "band" << 2.0 << 1.0;
        QTest::newRow("band -0.5 → 0") << "band" << -0.5 << 0.0;
        QTest::newRow("grace -1 → 0") << "grace" << -1.0 << 0.0;
        QTest::newRow("trigger -0.1 → 0") << "trigger" << -0.1 << 0.0;
        QTest::newRow("step 0 → 0.001") << "step" << 0.0 << 0.001;
        QTest::newRow("step 0.2 as it is") << "step" << 0.2 << 0.2;
    }

    void settingsAreClampedOnEveryFrame()
    {
        QFETCH(QString, setting);
        QFETCH(double, value);
        QFETCH(double, used);
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        t.frame(trackpad, {});
        // Changed on the main thread between two frames: the next frame uses it.
        if (setting == "band")
            t.settings.setWindowSwitcherSwipeBuiltInDetectionArea(value);
        else if (setting == "grace")
            t.settings.setWindowSwitcherSwipeToleranceDuration(value);
        else if (setting == "trigger")
            t.settings.setWindowSwitcherSwipeTriggerOffsetThreshold(value);
        else
            t.settings.setWindowSwitcherSwipeStepWidth(value);
        t.frame(trackpad, {});
        const WindowSwitcherSwipeRecognizer& r = t.recognizer();
        if (setting == "band") {
            QCOMPARE(r.leftEdgeMaximumX(), used);
            QCOMPARE(r.contactRecognizer().leftEdgeMaximumX(), used);
        } else if (setting == "grace") {
            QCOMPARE(r.secondFingerGracePeriod(), used);
            QCOMPARE(r.contactRecognizer().secondFingerGracePeriod(), used);
        } else if (setting == "trigger") {
            QCOMPARE(r.triggerOffsetThreshold(), used);
        } else {
            QCOMPARE(r.windowOffset(), used);
        }
    }

    void aKeyTypedJustBeforeBlocksTheSwipe_data()
    {
        QTest::addColumn<double>("keyBefore");
        QTest::addColumn<bool>("opens");
        QTest::newRow("0.2 s before") << 0.2 << false;
        QTest::newRow("0.5 s before") << 0.5 << true;
    }

    void aKeyTypedJustBeforeBlocksTheSwipe()
    {
        QFETCH(double, keyBefore);
        QFETCH(bool, opens);
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        t.s.f.desktop.eventTaps().keyDown(0);
        t.advance(keyBefore);
        t.swipeTo(trackpad, 0.12);
        QCOMPARE(t.manager->isVisible(), opens);
        if (!opens)
            QCOMPARE(t.recognizer().blockReason(), std::optional(WindowSwitcherSwipeBlockReason::recentTyping));
    }

    // Turning the swipe off commits the swipe under way; suspending forgets it without a commit.
    void aSwipeUnderWayEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("commits");
        QTest::newRow("swipe setting off") << "setting" << true;
        QTest::newRow("suspended") << "suspend" << false;
        QTest::newRow("suspended with the opening frame still queued") << "suspend queued" << false;
    }

    void aSwipeUnderWayEnds()
    {
        QFETCH(QString, how);
        QFETCH(bool, commits);
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        if (how == "suspend queued") {
            t.swipeTo(trackpad, 0.06);
            t.multitouch().play(trackpad, {{t.s.f.scheduler.uptime(), pair(0.22)}});
        } else {
            t.swipeTo(trackpad, 0.22);
            QVERIFY(t.manager->isVisible());
            QVERIFY(t.cursorDetached());
        }

        if (how == "setting") {
            t.settings.setEnableWindowSwitcherSwipe(false);
            t.frame(trackpad, pair(0.23));
        } else {
            t.listener->suspendInputMonitoring();
            QVERIFY(!t.listener->windowSwitcherInputSuppressor().hasEventTap());
            t.pump();
        }
        QCOMPARE(t.recognizer().phase(), Phase::idle);
        QVERIFY(!t.listener->isInputSuppressionActive());
        QVERIFY(!t.cursorDetached());
        QCOMPARE(t.listener->repeatingEdge(), std::nullopt);
        // A suspension leaves the switcher to the shell, which cancels it.
        if (!commits)
            t.manager->cancel();
        t.advance(1);
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.raises().size(), commits ? 1 : 0);
        QCOMPARE(t.pulses().contains("generic"), commits);
    }

    void aHeldEdgeStepsWhileTheSwitcherShows()
    {
        ListenerFixture t;
        t.s.scenario.open(t.mail, QStringLiteral("Outbox"), QRectF(200, 150, 500, 300));
        t.s.scenario.open(t.mail, QStringLiteral("Sent"), QRectF(250, 180, 500, 300));
        // Wide steps, so that the fingers reach the right edge still on the first card.
        t.settings.setWindowSwitcherSwipeStepWidth(1.0);
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        t.swipeTo(trackpad, 0.12);
        QCOMPARE(t.store().windows().size(), 4);
        QCOMPARE(t.recognizer().windowCount(), 4);
        const auto selectedAt = [&t](int index) { return std::optional(t.store().windows().at(index).id); };
        QCOMPARE(t.store().selectedWindowID(), selectedAt(0));

        // Resting at the right edge: a card further every 0.2 s.
        t.frame(trackpad, pair(0.95));
        QCOMPARE(t.listener->repeatingEdge(), std::optional(Direction::forward));
        QCOMPARE(t.store().selectedWindowID(), selectedAt(0));
        t.rest(trackpad, pair(0.95), MultitouchSupportListener::edgeRepeatInterval);
        QCOMPARE(t.store().selectedWindowID(), selectedAt(1));
        t.rest(trackpad, pair(0.95), MultitouchSupportListener::edgeRepeatInterval);
        QCOMPARE(t.store().selectedWindowID(), selectedAt(2));
        QVERIFY(t.cursorDetached());

        // The switcher went away meanwhile: the next step resets the swipe instead, and the
        // pointer is the user's again although the fingers have not lifted.
        t.manager->cancel();
        t.advance(MultitouchSupportListener::edgeRepeatInterval);
        QCOMPARE(t.recognizer().phase(), Phase::idle);
        QCOMPARE(t.listener->repeatingEdge(), std::nullopt);
        QVERIFY(!t.listener->isInputSuppressionActive());
        QVERIFY(!t.cursorDetached());
        QCOMPARE(t.s.f.desktop.eventTaps().post(EventTaps::mouseMoved), EventTaps::TapRef(0));
        t.advance(WindowSwitcherInputSuppressor::momentumTail);
        QCOMPARE(t.s.f.scheduler.pendingCount(), 1); // the rescan timer alone
        QVERIFY(t.pointerPasses());
    }

    // Only fingers on the surface (states 3 and 4) count for the pinch; hovering, lifting and
    // leaving fingers never fade the launcher.
    void onlyTouchingFingersReachThePinch_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<bool>("reaches");
        for (quint32 state = 0; state <= 7; ++state)
            QTest::addRow("state %u", state) << state << (state == 3 || state == 4);
    }

    void onlyTouchingFingersReachThePinch()
    {
        QFETCH(quint32, state);
        QFETCH(bool, reaches);
        ListenerFixture t;
        t.settings.setEnableFourFinger(true);
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        for (const double spread : {0.3, 0.2, 0.1})
            t.frame(trackpad, hand(spread, state));
        QCOMPARE(t.listener->pinch().session().has_value(), reaches);
        QCOMPARE(t.launcher.isVisible(), reaches);
    }

    // Global input going off forgets the Keymap's swipe and the pinch where they stand: the
    // pinch's settle is dropped and the launcher left as it was.
    void suspendingForgetsTheKeymapSwipeAndThePinch_data()
    {
        QTest::addColumn<bool>("pinch");
        QTest::newRow("Keymap swipe") << false;
        QTest::newRow("pinch") << true;
    }

    void suspendingForgetsTheKeymapSwipeAndThePinch()
    {
        QFETCH(bool, pinch);
        ListenerFixture t;
        t.settings.setEnableFourFinger(true);
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        if (pinch) {
            // The second frame confirms the pinch, the third fades the launcher and puts off its
            // settle.
            for (const double spread : {0.3, 0.25, 0.2})
                t.frame(trackpad, hand(spread));
            QVERIFY(t.listener->pinch().session().has_value());
            QVERIFY(t.listener->pinch().hasPendingFinalize());
        } else {
            t.frame(trackpad, {{1, 4, {0.2, 0.99}}, {2, 4, {0.3, 0.99}}});
            QVERIFY(t.listener->topEdgeKeymapSwipeRecognizer().pendingRegion().has_value());
        }
        const bool visibleBefore = t.launcher.isVisible();

        t.listener->suspendInputMonitoring();
        t.pump();
        QVERIFY(!t.listener->topEdgeKeymapSwipeRecognizer().pendingRegion().has_value());
        QCOMPARE(t.listener->pinch().session(), std::nullopt);
        QVERIFY(!t.listener->pinch().hasPendingFinalize());
        t.advance(1);
        QCOMPARE(t.launcher.isVisible(), visibleBefore);
    }

    // A frame the library should never send is an empty frame: the fingers count as lifted.
    void malformedFramesCountAsEmpty_data()
    {
        QTest::addColumn<bool>("withRecords");
        QTest::addColumn<int>("count");
        QTest::newRow("negative count") << true << -2;
        QTest::newRow("no records with a count") << false << 2;
    }

    void malformedFramesCountAsEmpty()
    {
        QFETCH(bool, withRecords);
        QFETCH(int, count);
        ListenerFixture t;
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.started();
        t.swipeTo(trackpad, 0.12);
        QVERIFY(t.manager->isVisible());
        const QByteArray records = withRecords ? SimMultitouch::records(pair(0.13), 0, 0) : QByteArray();
        t.multitouch().playRaw(trackpad, records, count, t.s.f.scheduler.uptime());
        t.pump();
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.recognizer().phase(), Phase::idle);
    }

    // Frames come from the library's own thread and are worked on the listener's queue threads.
    void framesFromTheLibrarysThreadReachTheSwitcher()
    {
        ListenerFixture t;
        t.multitouch().setDelivery(SimMultitouch::Delivery::frameThread);
        const auto trackpad = t.multitouch().connectTrackpad(true, 1);
        t.listener = std::make_unique<MultitouchSupportListener>(
            t.settings, t.launcher, t.manager.get(), nullptr,
            MultitouchSupportListener::Services{t.s.f.platform(), t.s.f.scheduler, t.s.f.scheduler, t.safety});
        QVERIFY(t.listener->start());
        QList<SimMultitouch::Frame> frames;
        for (int i = 0; i <= 6; ++i)
            frames.append({1000.0 + i * 0.01, pair(landing + i * 0.02)});
        t.multitouch().play(trackpad, frames);
        t.multitouch().waitUntilPlayed();
        t.listener->queue().waitForIdle();
        t.settle();
        QVERIFY(t.manager->isVisible());

        // Gone while frames still flow: none of them reaches it.
        QList<SimMultitouch::Frame> more;
        for (int i = 0; i < 500; ++i)
            more.append({1001.0 + i * 0.01, pair(0.5)});
        t.multitouch().play(trackpad, more);
        t.listener.reset();
        t.multitouch().waitUntilPlayed();
        QCOMPARE(t.multitouch().callbackCount(trackpad), 0);
    }
};

QTEST_MAIN(TestMultitouchListener)
#include "tst_multitouchlistener.moc"
