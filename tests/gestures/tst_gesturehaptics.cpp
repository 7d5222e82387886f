/*
 * Checks the haptic feedback for gestures against the simulated desktop, where a manually advanced
 * scheduler stands in for the main thread and for time. Selection ticks carry a cooldown and are
 * dropped while it runs. Ticks with no cooldown always play and leave the cooldown untouched. Each
 * instance keeps its own cooldown. Ticks performed on another thread are handed to the main thread
 * and judged there, and they still play after their instance is destroyed. The fixture points the
 * haptics clock at the scheduler, so each pulse's uptime can be compared with scheduler.uptime().
 */
#include "gestures/GestureHapticFeedback.h"
#include "support/SimFixture.h"

#include <QTest>
#include <QThread>

#include <memory>

using namespace quillora;
using platform::HapticPattern;

namespace {

struct HapticsFixture : test::SimFixture {
    // Without this clock, pulse uptimes would not follow scheduler.advance(), and the checks on
    // uptime could not hold.
    HapticsFixture() { desktop.haptics().setClock(&scheduler); }

    std::unique_ptr<GestureHapticFeedback> feedback()
    {
        // Each call returns a fresh instance with its own cooldown, while all of them share the
        // fixture's haptics and recorder.
        return std::make_unique<GestureHapticFeedback>(desktop.haptics(), scheduler, scheduler);
    }
    // The played patterns in order, as recorded actions such as "haptic alignment".
    QStringList played() { return desktop.recorder().actionsWithPrefix(QStringLiteral("haptic ")); }
};

// The instance's default cooldown, which the first test pins at 0.03 s, so the gaps below fall on
// either side of it.
constexpr double selectionCooldown = GestureHapticFeedback::defaultSelectionPulseCooldown;

} // namespace

class TestGestureHaptics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectionTicksAreRateLimited_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("ticks");
        // A gap of 0.02 is under the 0.03 cooldown, so the second tick is dropped and one tick
        // plays; 0.04 is over it, so both play; 0 behaves like 0.02.
        QTest::newRow("0.02 s apart") << 0.02 << 1;
        QTest::newRow("0.04 s apart") << 0.04 << 2;
        QTest::newRow("at the same moment") << 0.0 << 1;
    }

    void selectionTicksAreRateLimited()
    {
        QFETCH(double, gap);
        QFETCH(int, ticks);
        HapticsFixture f;
        const auto haptics = f.feedback();
        QCOMPARE(haptics->selectionPulseCooldown(), 0.03);

        const double start = f.scheduler.uptime();
        haptics->perform(HapticPattern::alignment, selectionCooldown);
        f.scheduler.advance(gap);
        haptics->perform(HapticPattern::alignment, selectionCooldown);

        const QList<sim::SimHaptics::Pulse> pulses = f.desktop.haptics().pulses();
        QCOMPARE(pulses.size(), ticks);
        QCOMPARE(platform::toString(pulses.first().pattern), QStringLiteral("alignment"));
        QCOMPARE(pulses.first().uptime, start);
        // With one pulse, first and last are the same pulse at start; with two, the second lands
        // at start + gap, for example start + 0.04.
        QCOMPARE(pulses.last().uptime, ticks == 1 ? start : start + gap);
    }

    void ticksWithoutCooldownAlwaysPlayAndLeaveTheCooldownAlone_data()
    {
        QTest::addColumn<double>("cooldown");
        // A cooldown of zero and a negative cooldown both count as none.
        QTest::newRow("none") << 0.0;
        QTest::newRow("negative") << -1.0;
    }

    void ticksWithoutCooldownAlwaysPlayAndLeaveTheCooldownAlone()
    {
        QFETCH(double, cooldown);
        HapticsFixture f;
        const auto haptics = f.feedback();

        // Timeline: a selection tick at t, two commit ticks at t + 0.01, then a selection tick at
        // t + 0.035. That last tick is 0.035 after the first selection tick and passes the 0.03
        // cooldown, but it would be only 0.025 after the commit ticks.
        haptics->perform(HapticPattern::alignment, selectionCooldown);
        f.scheduler.advance(0.01);
        haptics->perform(HapticPattern::generic, cooldown); // the commit tick, right after a selection
        haptics->perform(HapticPattern::generic, cooldown);
        // Had the commit ticks counted as the last selection tick, this one would be held back.
        f.scheduler.advance(0.025);
        haptics->perform(HapticPattern::alignment, selectionCooldown);

        QCOMPARE(f.played(),
                 (QStringList{QStringLiteral("haptic alignment"), QStringLiteral("haptic generic"),
                              QStringLiteral("haptic generic"), QStringLiteral("haptic alignment")}));
    }

    void eachFeatureHasItsOwnCooldown()
    {
        HapticsFixture f;
        const auto windowSwitcher = f.feedback();
        const auto keymap = f.feedback();
        // keymap's second tick comes at the same moment as its first and is held back by its own
        // cooldown, while windowSwitcher's tick is unaffected: two pulses.
        keymap->perform(HapticPattern::alignment, selectionCooldown);
        windowSwitcher->perform(HapticPattern::alignment, selectionCooldown);
        keymap->perform(HapticPattern::alignment, selectionCooldown);
        QCOMPARE(f.desktop.haptics().pulses().size(), 2);
    }

    void ticksFromOtherThreadsPlayOnTheMainThread()
    {
        HapticsFixture f;
        const auto haptics = f.feedback();
        const double start = f.scheduler.uptime();

        std::unique_ptr<QThread> worker(QThread::create([&] {
            // All three calls run on the worker. The generic tick uses perform's default cooldown
            // and still plays.
            haptics->perform(HapticPattern::alignment, selectionCooldown);
            haptics->perform(HapticPattern::alignment, selectionCooldown);
            haptics->perform(HapticPattern::generic);
        }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(f.desktop.haptics().pulses().isEmpty()); // nothing plays on the worker

        // Advancing runs the ticks handed to the main thread. They all carry the time start rather
        // than start + 0.01, so the second alignment tick falls inside the first one's cooldown
        // and only alignment and generic remain.
        f.scheduler.advance(0.01);
        const QList<sim::SimHaptics::Pulse> pulses = f.desktop.haptics().pulses();
        // The cooldown is judged on the main thread, at the time the tick gets there.
        QCOMPARE(pulses.size(), 2);
        for (const auto& pulse : pulses) {
            // Each pulse records the thread it played on, which must be the test's own thread.
            QCOMPARE(pulse.thread, QThread::currentThread());
            QCOMPARE(pulse.uptime, start);
        }
        QCOMPARE(platform::toString(pulses.last().pattern), QStringLiteral("generic"));
    }

    void aTickHandedOnOutlivesItsInstance()
    {
        HapticsFixture f;
        auto haptics = f.feedback();
        // Played directly on the main thread, and it starts the cooldown.
        haptics->perform(HapticPattern::alignment, selectionCooldown);

        std::unique_ptr<QThread> worker(
            QThread::create([&] { haptics->perform(HapticPattern::alignment, selectionCooldown); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        // The worker's tick is still pending when its instance is destroyed.
        haptics.reset();

        // The clock has not moved, so a live cooldown would have dropped this second tick.
        f.scheduler.runPending();
        // Gone with its instance is the cooldown, not the tick.
        QCOMPARE(f.desktop.haptics().pulses().size(), 2);
    }
};

// Only QCoreApplication is needed, since the haptics are simulated and no window is shown.
QTEST_GUILESS_MAIN(TestGestureHaptics)
#include "tst_gesturehaptics.moc"
