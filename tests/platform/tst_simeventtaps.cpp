/*
 * Drives the simulated desktop's event taps and checks the order in which events reach them,
 * swallowing, time-outs, the age of the last event of each type, and the input-monitoring gate.
 * Taps are created first and only take part once enabled. keyDown and keyUp return the reference
 * of the tap that swallowed the event, or 0 when every tap passed it.
 */
#include "base/ManualScheduler.h"
#include "platform/sim/SimDesktop.h"

#include <QTest>

#include <cmath>
#include <thread>

using namespace quillora;
using platform::EventTaps;

namespace {

// A tap callback that logs what it sees into the QStringList given as user information and
// swallows key downs of key 40.
EventTaps::Verdict logging(EventTaps::TapRef tap, quint32 type, const EventTaps::Event& event, void* userInfo)
{
    // Tap references come out as 1, 2 and 3 in creation order, so a, b and the listener log as t1,
    // t2 and t3; the expected lines show keyDown as type 10 and keyUp as 11.
    static_cast<QStringList*>(userInfo)->append(QStringLiteral("t%1 %2 %3").arg(tap).arg(type).arg(event.keyCode));
    // The callback always asks to swallow key down 40, but a listen-only tap's swallow is ignored
    // by the taps.
    return type == EventTaps::keyDown && event.keyCode == 40 ? EventTaps::Verdict::swallow : EventTaps::Verdict::pass;
}

} // namespace

class TestSimEventTaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eventsPassTheTapsInOrderUntilOneSwallows()
    {
        sim::SimDesktop desktop;
        QStringList seen;
        auto& taps = desktop.eventTaps();
        // tailAppend puts a last, and each later headInsert tap goes in front, which gives the
        // listener, b, a order checked below.
        const auto a = taps.createTap(EventTaps::Location::session, EventTaps::Placement::tailAppend,
                                      EventTaps::Options::defaultTap, EventTaps::keyboardMask, &logging, &seen);
        const auto b =
            taps.createTap(EventTaps::Location::session, EventTaps::Placement::headInsert,
                           EventTaps::Options::defaultTap, EventTaps::maskBit(EventTaps::keyDown), &logging, &seen);
        const auto listener = taps.createTap(EventTaps::Location::session, EventTaps::Placement::headInsert,
                                             EventTaps::Options::listenOnly, EventTaps::keyboardMask, &logging, &seen);
        QCOMPARE(taps.taps(), (QList<EventTaps::TapRef>{listener, b, a}));
        // A disabled tap is skipped, so with none enabled the key down reaches no callback and the
        // return is 0.
        QCOMPARE(taps.keyDown(40), 0u); // nothing is enabled yet
        taps.enableTap(a);
        taps.enableTap(b);
        taps.enableTap(listener);

        QCOMPARE(taps.keyDown(40), b); // the listener's swallow does not count; a never sees it
        QCOMPARE(taps.keyUp(40), 0u); // b does not want key ups
        // Trace: on key down 40 the listener logs first (t3) and its swallow is ignored; b
        // swallows (t2), so a is never reached. On key up the listener logs, b's mask holds only
        // keyDown, and a passes it (t1).
        QCOMPARE(seen, (QStringList{"t3 10 40", "t2 10 40", "t3 11 40", "t1 11 40"}));

        seen.clear();
        // A time-out switches a off and sends a's callback a tapDisabledByTimeout event with key
        // code 0; that callback's pass is what timeOut returns.
        QCOMPARE(taps.timeOut(a), EventTaps::Verdict::pass);
        QVERIFY(!taps.isTapEnabled(a));
        QCOMPARE(seen, QStringList{QStringLiteral("t1 %1 0").arg(EventTaps::tapDisabledByTimeout)});
        taps.removeTap(b);
        QCOMPARE(taps.taps(), (QList<EventTaps::TapRef>{listener, a}));
    }

    // The session's state counts every event of a type, whether or not a tap saw it, and answers
    // any thread.
    void secondsSinceTheLastEventOfAType()
    {
        sim::SimDesktop desktop;
        ManualScheduler clock;
        auto& taps = desktop.eventTaps();
        taps.setClock(&clock);
        const auto since = [&taps](quint32 type) {
            return taps.secondsSinceLastEventType(EventTaps::SourceState::combinedSession, type);
        };
        // Before any key down, the age is infinite rather than 0.
        QVERIFY(std::isinf(since(EventTaps::keyDown)));

        taps.keyDown(0);
        clock.advance(0.2);
        taps.keyUp(0);
        clock.advance(0.1);
        // The key down came at 0 and the key up at 0.2 on the manual clock, and both are read at
        // 0.3, giving ages 0.3 and 0.1.
        QCOMPARE(since(EventTaps::keyDown), 0.3);
        QCOMPARE(since(EventTaps::keyUp), 0.1);
        double fromWorker = 0;
        std::thread worker([&] { fromWorker = since(EventTaps::keyDown); });
        worker.join();
        QCOMPARE(fromWorker, 0.3);
        // A key the program posts is not the user typing.
        taps.postKeyboardEvent(EventTaps::SourceState::hidSystem, EventTaps::Location::hid, 0, true);
        QCOMPARE(since(EventTaps::keyDown), 0.3);
    }

    void creationNeedsInputMonitoring()
    {
        sim::SimDesktop desktop;
        desktop.permissions().setInputMonitoring(false);
        QStringList seen;
        // With input monitoring off, createTap returns 0 instead of a tap reference, and the
        // recorder notes the refusal.
        QCOMPARE(desktop.eventTaps().createTap(EventTaps::Location::session, EventTaps::Placement::headInsert,
                                               EventTaps::Options::defaultTap, EventTaps::keyboardMask, &logging,
                                               &seen),
                 0u);
        QCOMPARE(desktop.recorder().actions(), QStringList{"create-tap refused"});
    }
};

// Runs without a GUI application, since these tests open no windows.
QTEST_GUILESS_MAIN(TestSimEventTaps)
#include "tst_simeventtaps.moc"
