/*
 * Tests of the scheduling layer. ManualScheduler runs posted work in due-time order when its clock
 * is advanced by hand, and QtScheduler hands work to the real main thread. WorkQueue runs closures
 * either in Manual mode, where runAll drains them, or on named worker threads, and delivers
 * results back through the scheduler it was given. NotificationCenter posts through a scheduler as
 * well. Each test builds its own schedulers and queues, so no state carries over between tests.
 * With ManualScheduler, posted work waits until advance or runPending is called, which keeps every
 * step of those tests deterministic.
 */
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "base/QtScheduler.h"
#include "base/WorkQueue.h"

#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace quillora;

class TestScheduling : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ties at the same due time must keep the order in which they were posted, and post() counts
    // as due at once.
    void runsInTimeOrderWithTiesInPostingOrder()
    {
        ManualScheduler s;
        QStringList log;
        s.postAfter(0.3, [&] { log << "c"; });
        s.postAfter(0.1, [&] { log << "a1"; });
        s.post([&] { log << "now"; });
        s.postAfter(0.1, [&] { log << "a2"; });
        s.postAfter(0.5, [&] { log << "late"; });
        // Traced: "now" is due at 0, a1 and a2 at 0.1 in posting order, and c at exactly 0.3,
        // which still counts inside the window; that makes 4. "late" at 0.5 stays pending, so
        // nextDueIn is 0.5 - 0.3 = 0.2.
        QCOMPARE(s.advance(0.3), 4);
        QCOMPARE(log, (QStringList{"now", "a1", "a2", "c"}));
        QCOMPARE(s.pendingCount(), 1);
        QCOMPARE(s.nextDueIn(), 0.2);
    }

    void workScheduledByWorkRunsAtItsOwnTime()
    {
        ManualScheduler s;
        QList<double> times;
        const double start = s.uptime();
        // Work posted from inside work is timed from the clock as it stands at that moment. The
        // inner postAfter falls due at 0.2, and the inner post falls due at once, at 0.1, during
        // the same advance.
        s.postAfter(0.1, [&] {
            times << s.uptime() - start;
            s.postAfter(0.1, [&] { times << s.uptime() - start; });
            s.post([&] { times << s.uptime() - start; });
        });
        s.advance(1.0);
        QCOMPARE(times.size(), 3);
        QCOMPARE(times[0], 0.1);
        QCOMPARE(times[1], 0.1);
        // 0.1 + 0.1 in double arithmetic need not equal the literal 0.2 exactly, hence the
        // tolerance here and not in the exact comparisons above.
        QVERIFY(qAbs(times[2] - 0.2) < 1e-9);
        // advance moves the clock by the full amount even after the last pending item has run.
        QCOMPARE(s.uptime() - start, 1.0);
    }

    void cancellationIsHonouredAndIdempotent()
    {
        ManualScheduler s;
        int ran = 0;
        auto handle = s.postAfter(0.2, [&] { ++ran; });
        s.advance(0.1);
        // Cancelled before it falls due; the second cancel must do nothing and must not throw.
        handle.cancel();
        handle.cancel();
        s.advance(1);
        QCOMPARE(ran, 0);
        QVERIFY(handle.isCancelled());
    }

    void repeatingTimerFiresUntilCancelled()
    {
        ManualScheduler s;
        int ticks = 0;
        // The handle is declared before repeating() so the closure can capture it by reference and
        // cancel its own timer. Without the cancel, advance(10) would give 10 ticks.
        ScheduledHandle handle;
        handle = s.repeating(1.0, [&] {
            if (++ticks == 3)
                handle.cancel();
        });
        s.advance(10);
        QCOMPARE(ticks, 3);
    }

    void workQueueManualModeDeliversThroughScheduler()
    {
        ManualScheduler s;
        WorkQueue q(QStringLiteral("Quillora.Test"), 1, s, WorkQueue::Mode::Manual);
        QObject context;
        QList<int> results;
        q.run<int>([] { return 41 + 1; }, &context, [&](int v) { results << v; });
        QCOMPARE(results.size(), 0);
        // runAll returns how many jobs it ran on the queue; the result callback is a separate step
        // posted to the scheduler.
        QCOMPARE(q.runAll(), 1);
        QCOMPARE(results.size(), 0); // delivery waits for the main thread
        s.runPending();
        QCOMPARE(results, QList<int>{42});
    }

    void workQueueDropsResultsForCancelledTokensAndDeadContexts()
    {
        ManualScheduler s;
        WorkQueue q(QStringLiteral("Quillora.Test"), 2, s, WorkQueue::Mode::Manual);
        int delivered = 0;
        CancellationToken token;
        // No context object is given here, so only the cancellation token can stop the delivery.
        q.run<int>([] { return 1; }, nullptr, [&](int) { ++delivered; }, token);
        auto context = std::make_unique<QObject>();
        q.run<int>([] { return 2; }, context.get(), [&](int) { ++delivered; });
        // Both computations have run already; the token is cancelled and the context destroyed
        // only afterwards, so what gets dropped is just the delivery step.
        q.runAll();
        token.cancel();
        context.reset();
        s.runPending();
        QCOMPARE(delivered, 0);
    }

    // Fifty jobs on a queue of width 1 must run one after another, in order, on a worker thread
    // named after the queue.
    void serialThreadQueueKeepsOrderOffTheMainThread()
    {
        QtScheduler main;
        WorkQueue q(QStringLiteral("Quillora.Serial"), 1, main);
        std::vector<int> order;
        std::atomic<bool> offMain{true};
        QThread* mainThread = QThread::currentThread();
        QString threadName;
        for (int i = 0; i < 50; ++i)
            q.async([&, i] {
                if (QThread::currentThread() == mainThread)
                    offMain = false;
                threadName = QThread::currentThread()->objectName();
                order.push_back(i);
            });
        q.waitForIdle();
        QCOMPARE(order.size(), size_t(50));
        // A sorted log proves the jobs ran one at a time in posting order, since any overlap or
        // reordering would break the sequence.
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QVERIFY(offMain);
        QCOMPARE(threadName, QStringLiteral("Quillora.Serial"));
    }

    // A synchronous hand-over waits behind the work queued before it and runs as the queue's own;
    // from inside the queue it runs at once; in manual mode it leaves pending work pending.
    void syncRunsAfterEarlierWorkAndReturnsWhenDone()
    {
        // sync blocks until the 20 earlier async jobs are done, so its push of 20 lands last and
        // the 21 entries stay sorted.
        QtScheduler main;
        WorkQueue q(QStringLiteral("Quillora.Serial"), 1, main);
        std::vector<int> order;
        for (int i = 0; i < 20; ++i)
            q.async([&, i] { order.push_back(i); });
        bool onQueue = false;
        bool nested = false;
        q.sync([&] {
            onQueue = q.isCurrent();
            order.push_back(20);
            q.sync([&] { nested = true; });
        });
        QCOMPARE(order.size(), size_t(21));
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QVERIFY(onQueue);
        QVERIFY(nested);

        ManualScheduler s;
        WorkQueue manual(QStringLiteral("Quillora.Manual"), 1, s, WorkQueue::Mode::Manual);
        QList<int> ran;
        manual.async([&] { ran << 1; });
        // In manual mode sync runs its block at once, with isCurrent true, while the async job
        // posted before it stays queued; pendingCount 1 confirms this.
        manual.sync([&] { ran << (manual.isCurrent() ? 2 : -2); });
        QCOMPARE(ran, QList<int>{2});
        QCOMPARE(manual.pendingCount(), 1);
    }

    // Four rows cross the two queue modes with the two ways of ending a queue: destroying it or
    // calling stop().
    void delayedWorkOfAQueueThatIsGone_data()
    {
        QTest::addColumn<bool>("threads");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("manual, destroyed") << false << true;
        QTest::newRow("manual, stopped") << false << false;
        QTest::newRow("threads, destroyed") << true << true;
        QTest::newRow("threads, stopped") << true << false;
    }

    // Work delayed on a queue that is destroyed or stopped before the delay is over is dropped
    // when it falls due, and lets go of what it holds; the queue is never touched again.
    void delayedWorkOfAQueueThatIsGone()
    {
        QFETCH(bool, threads);
        QFETCH(bool, destroyed);
        ManualScheduler s;
        auto q = std::make_unique<WorkQueue>(QStringLiteral("Quillora.Test"), 1, s,
                                             threads ? WorkQueue::Mode::Threads : WorkQueue::Mode::Manual);
        const auto held = std::make_shared<int>(0);
        std::atomic<int> ran{0};
        // The closure holds a copy of the shared_ptr. At the end use_count must be 1 again, which
        // proves the dropped closure was destroyed and not leaked.
        q->asyncAfter(0.5, [&ran, held] { ++ran; });
        if (destroyed)
            q.reset();
        else
            q->stop();
        // The timer entry still fires on the scheduler when it falls due (count 1), but must find
        // the queue gone and run nothing.
        QCOMPARE(s.advance(1), 1);
        // Only the stopped case still has a queue; the destroyed one was reset above.
        if (q)
            q->waitForIdle();
        QCOMPARE(ran.load(), 0);
        QCOMPARE(held.use_count(), 1);
    }

    // Stopping drops the work that has not started (letting the running work on its way),
    // refuses later work and returns once the running work is done.
    void stopDropsQueuedWorkAndWaitsForTheRunningOne()
    {
        QtScheduler main;
        WorkQueue q(QStringLiteral("Quillora.Serial"), 1, main);
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool released = false;
        std::atomic<bool> finished{false};
        std::atomic<int> laterRan{0};
        // The first job signals that it has started and then blocks until released. Once free, it
        // tries to enqueue more work, which stop() must refuse.
        q.async([&] {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            lock.unlock();
            q.async([&] { ++laterRan; });
            finished = true;
        });
        {
            std::unique_lock lock(mutex);
            // Waiting until the first job is really running makes stop() act mid-work; the
            // 20-second limit keeps a hang from stalling the whole run.
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
        }
        // Queued behind the running work, it lets that work go on when it is dropped.
        struct Release {
            Release(std::mutex& m, std::condition_variable& c, bool& r)
                : mutex(m),
                  changed(c),
                  released(r)
            { }
            Release(const Release&) = delete;
            Release& operator=(const Release&) = delete;
            ~Release()
            {
                {
                    const std::lock_guard lock(mutex);
                    released = true;
                }
                changed.notify_all();
            }
            std::mutex& mutex;
            std::condition_variable& changed;
            bool& released;
        };
        q.async([&laterRan, release = std::make_shared<Release>(mutex, changed, released)] { ++laterRan; });
        // Dropping the queued closure destroys Release, the running job finishes, and only then
        // does stop() return; that is why finished is already true.
        q.stop();
        QVERIFY(finished);
        q.async([&] { ++laterRan; });
        // After stop, sync must also return without running its block rather than blocking.
        q.sync([&] { ++laterRan; });
        QCOMPARE(laterRan.load(), 0);
        QCOMPARE(q.pendingCount(), 0);
    }

    // A queue of width 3 still delivers its result on the thread of the context object.
    void threadQueueDeliversOnTheMainThread()
    {
        QtScheduler main;
        WorkQueue q(QStringLiteral("Quillora.Wide"), 3, main);
        QObject context;
        bool onMain = false;
        int value = 0;
        q.run<int>([] { return 7; }, &context,
                   [&](int v) {
                       onMain = QThread::currentThread() == context.thread();
                       value = v;
                   });
        // QTRY_COMPARE spins the event loop while polling, which QtScheduler needs before it can
        // deliver to the main thread.
        QTRY_COMPARE(value, 7);
        QVERIFY(onMain);
    }

    // A queue knows its own work: in both modes, and never on the main thread or in the work of
    // another queue, also when that queue is drained from inside this one's work.
    void workQueueKnowsWhetherItRunsTheCallingThread()
    {
        // The expected seen list traces as follows. Inside manual's job: manual true, other false.
        // Inside other's job, drained from within manual's: manual false, other true. Back in
        // manual's job after runAll: true again.
        ManualScheduler s;
        WorkQueue manual(QStringLiteral("Quillora.Manual"), 1, s, WorkQueue::Mode::Manual);
        WorkQueue other(QStringLiteral("Quillora.Other"), 1, s, WorkQueue::Mode::Manual);
        QList<bool> seen;
        manual.async([&] {
            seen << manual.isCurrent() << other.isCurrent();
            other.async([&] { seen << manual.isCurrent() << other.isCurrent(); });
            other.runAll();
            seen << manual.isCurrent();
        });
        QVERIFY(!manual.isCurrent());
        manual.runAll();
        QCOMPARE(seen, (QList<bool>{true, false, false, true, true}));
        QVERIFY(!manual.isCurrent());

        QtScheduler main;
        WorkQueue threads(QStringLiteral("Quillora.Threads"), 1, main);
        WorkQueue wide(QStringLiteral("Quillora.Wide"), 2, main);
        std::atomic<int> ownWork{0};
        std::atomic<int> otherWork{0};
        // Each job checks that only its own queue reports being current; four jobs per queue give
        // the expected 4 and 4.
        for (int i = 0; i < 4; ++i) {
            threads.async([&] { ownWork += threads.isCurrent() && !wide.isCurrent() ? 1 : 0; });
            wide.async([&] { otherWork += !threads.isCurrent() && wide.isCurrent() ? 1 : 0; });
        }
        threads.waitForIdle();
        wide.waitForIdle();
        QCOMPARE(ownWork.load(), 4);
        QCOMPARE(otherWork.load(), 4);
        QVERIFY(!threads.isCurrent());
    }

    // Observers are called in the order they registered, and synchronously when post is called on
    // this thread. An observation ends when its context is destroyed or its returned handle is
    // reset.
    void notificationsReachObserversInOrderAndEnd()
    {
        ManualScheduler s;
        NotificationCenter center(s);
        QStringList log;
        auto first = center.observe("Quillora.x", nullptr,
                                    [&](const Notification& n) { log << "first:" + n.userInfo.value("k").toString(); });
        auto context = std::make_unique<QObject>();
        auto second = center.observe("Quillora.x", context.get(), [&](const Notification&) { log << "second"; });
        // The third argument is the userInfo map that the first observer reads "k" from.
        center.post("Quillora.x", {}, {{"k", "v"}});
        QCOMPARE(log, (QStringList{"first:v", "second"}));
        context.reset();
        first.reset();
        center.post("Quillora.x");
        QCOMPARE(log.size(), 2);
        // Both ways of ending an observation also remove it from the count.
        QCOMPARE(center.observerCount("Quillora.x"), 0);
    }

    // A post from another thread is not delivered there; it waits on the scheduler until
    // runPending runs it.
    void notificationsFromWorkerThreadsArriveOnTheMainTurn()
    {
        ManualScheduler s;
        NotificationCenter center(s);
        int seen = 0;
        auto obs = center.observe("Quillora.y", nullptr, [&](const Notification&) { ++seen; });
        std::thread worker([&] { center.post("Quillora.y"); });
        worker.join();
        QCOMPARE(seen, 0);
        s.runPending();
        QCOMPARE(seen, 1);
    }
};

// QTEST_MAIN creates an application object with an event loop, which QtScheduler and QTRY_COMPARE
// rely on.
QTEST_MAIN(TestScheduling)
#include "tst_scheduling.moc"
