/*
 * Feeds lists of WindowSwitcherSwipeEvent to WindowSwitcherSwipeApplier and checks what they do to
 * the real window switcher: its visibility, the store's selection, the progress drawn on the rail,
 * haptic pulses, and the window raised after commit. The fixture wires the applier to the
 * settings, the GlobalInputSafety gate, GestureHapticFeedback and the manager, all on one manual
 * scheduler, so time moves only through advance. The blocked cases show a disabled setting, a
 * closed gate or a missing manager leading to no pulses, no raise and no change of selection.
 */
#include "gestures/GestureHapticFeedback.h"
#include "gestures/WindowSwitcherSwipeApplier.h"
#include "input/GlobalInputSafety.h"
#include "support/WindowSwitcherManagerFixture.h"
#include "switcher/WindowSwitcherRailView.h"
#include "switcher/WindowSwitcherRootView.h"

#include <QTest>

using namespace quillora;
using platform::HapticPattern;

namespace {

using Event = WindowSwitcherSwipeEvent;
using Events = QList<Event>;
using Direction = WindowSwitcherDirection;

// Builds a progressChanged event; forward is the default direction because most swipes here move
// forward.
Event progress(int sourceIndex, double toNext, Direction direction = Direction::forward)
{
    return Event::progressChanged({sourceIndex, toNext, direction});
}

// The real switcher on the simulated desktop (Inbox in front, Drafts behind), an open gate and
// the simulated haptics on the manual clock.
struct ApplierFixture : test::WindowSwitcherManagerFixture {
    ApplierFixture()
    {
        // Puts the simulated haptics on the manual scheduler's clock, so pulse timing follows
        // advance.
        s.f.desktop.haptics().setClock(&s.f.scheduler);
        // Opens the gate, which a swipe needs to have any effect; aBlockedSwipeDoesNothing closes
        // it again.
        safety.setEnabled(true);
    }

    void apply(const Events& events) { applier.applyWindowSwitcherSwipeEvents(events); }
    QStringList pulses()
    {
        QStringList names;
        for (const auto& pulse : s.f.desktop.haptics().pulses())
            names << platform::toString(pulse.pattern);
        return names;
    }
    std::optional<WindowSwitcherGestureProgress> drawnProgress()
    {
        // Yields nullopt both when there is no root view and when the rail holds no gesture
        // progress.
        return manager->rootView() ? manager->rootView()->rail().gestureProgress() : std::nullopt;
    }

    // Members are built in declaration order, so safety and haptics exist before the applier that
    // takes them. The applier receives the manager as a raw pointer, and aBlockedSwipeDoesNothing
    // resets that manager.
    GlobalInputSafety safety{s.f.scheduler, s.f.notifications};
    GestureHapticFeedback haptics{s.f.desktop.haptics(), s.f.scheduler, s.f.scheduler};
    WindowSwitcherSwipeApplier applier{settings, safety, haptics, manager.get()};
};

} // namespace

class TestWindowSwitcherSwipeApplier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // began opens the switcher on the first card with progress {0, 0}. The progress events reach
    // card 1, selecting Drafts with one alignment pulse. ended hides the switcher with a generic
    // pulse, and Drafts is raised only after activationDelay.
    void aSwipeOpensScrubsAndCommits()
    {
        ApplierFixture t;
        t.apply({Event::began()});
        t.settle();
        QVERIFY(t.manager->isVisible());
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.inbox.number)); // the first card
        QCOMPARE(t.drawnProgress(), std::optional(WindowSwitcherGestureProgress{0, 0, Direction::forward}));

        t.apply({progress(0, 0.6), progress(1, 0.2)});
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.drafts.number));
        QCOMPARE(t.drawnProgress(), std::optional(WindowSwitcherGestureProgress{1, 0.2, Direction::forward}));
        QCOMPARE(t.pulses(), QStringList{"alignment"});

        t.s.f.scheduler.advance(0.01);
        t.apply({Event::ended()});
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.pulses(), (QStringList{"alignment", "generic"}));
        t.s.f.scheduler.advance(RecentWindowsStore::activationDelay);
        QCOMPARE(t.raises(), QStringList{t.raise(t.drafts.number)});
    }

    // gap is the time between two selection changes: a change 0.02 s after the first gets no
    // pulse, while one 0.04 s after does.
    void selectionChangesTickOncePerCooldown_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("ticks");
        QTest::newRow("back within 0.03 s: held back") << 0.02 << 1;
        QTest::newRow("back after 0.03 s: ticks again") << 0.04 << 2;
    }

    void selectionChangesTickOncePerCooldown()
    {
        QFETCH(double, gap);
        QFETCH(int, ticks);
        ApplierFixture t;
        t.apply({Event::began()});
        t.settle();
        // Both events stay on card 1, so the selection changes only once.
        t.apply({progress(1, 0.1), progress(1, 0.5)}); // one change, one tick
        t.s.f.scheduler.advance(gap);
        t.apply({progress(0, 0.9, Direction::backward)});
        QCOMPARE(t.store().selectedWindowID(), std::optional(t.inbox.number));
        QCOMPARE(t.pulses(), QStringList(ticks, QStringLiteral("alignment")));
    }

    // With the keyboard switcher already showing three windows, a swipe still moves the selection
    // and commits, but no gesture progress is stored or drawn.
    void aSwipeOverTheKeyboardSwitcherMovesAndCommitsWithoutDrawingProgress()
    {
        ApplierFixture t;
        t.s.scenario.open(t.mail, QStringLiteral("Outbox"), QRectF(200, 150, 500, 300));
        t.manager->show(Direction::forward);
        t.settle();
        QCOMPARE(t.store().windows().size(), 3);
        const quint32 third = t.store().windows().at(2).id;
        // The third window must not be selected beforehand, or the check after the swipe would
        // pass without it.
        QVERIFY(third != t.store().selectedWindowID());

        t.apply({Event::began(), progress(2, 0.3)});
        QCOMPARE(t.store().selectedWindowID(), std::optional(third));
        QCOMPARE(t.manager->gestureState().progress(), std::nullopt);
        QCOMPARE(t.drawnProgress(), std::nullopt);
        t.apply({Event::ended()});
        QVERIFY(!t.manager->isVisible());
        QCOMPARE(t.pulses(), (QStringList{"alignment", "generic"}));
        t.s.f.scheduler.advance(RecentWindowsStore::activationDelay);
        QCOMPARE(t.raises(), QStringList{t.raise(third)});
    }

    void aBlockedSwipeDoesNothing_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<bool>("keyboardFirst");
        QTest::newRow("setting off") << "setting" << false;
        QTest::newRow("gate closed") << "gate" << false;
        QTest::newRow("gate closed over the keyboard switcher") << "gate" << true;
        QTest::newRow("manager gone") << "manager" << false;
    }

    // Each row blocks the applier one way, then sends a whole began, progress, ended swipe.
    // Nothing may be pulsed or raised, and where a manager remains its visibility and selection
    // stay as they were, so a switcher opened from the keyboard stays open.
    void aBlockedSwipeDoesNothing()
    {
        QFETCH(QString, block);
        QFETCH(bool, keyboardFirst);
        ApplierFixture t;
        if (keyboardFirst) {
            t.manager->show(Direction::forward);
            t.settle();
        }
        const auto selected = t.store().selectedWindowID();
        if (block == "setting")
            t.settings.setEnableWindowSwitcherSwipe(false);
        else if (block == "gate")
            t.safety.setEnabled(false);
        else
            t.manager.reset();

        t.apply({Event::began(), progress(1, 0.4), Event::ended()});
        // With the manager reset there is nothing to settle or inspect.
        if (t.manager) {
            t.settle();
            QCOMPARE(t.manager->isVisible(), keyboardFirst);
            QCOMPARE(t.store().selectedWindowID(), selected);
        }
        // Lets any scheduled work run before checking that nothing was pulsed or raised.
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.pulses(), QStringList());
        QCOMPARE(t.raises(), QStringList());
    }
};

// QTEST_MAIN creates a GUI application object, unlike the GUI-less main of the other two tests.
QTEST_MAIN(TestWindowSwitcherSwipeApplier)
#include "tst_windowswitcherswipeapplier.moc"
