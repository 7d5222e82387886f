#pragma once

#include "base/CancellationToken.h"
#include "base/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace quillora {

/// A named queue of background work with a fixed width (1 = serial). Results come back on the
/// main thread through the scheduler, to a context object that may be gone by then (the result
/// is then dropped).
///
/// In manual mode nothing runs until `runAll()`; tests then see a fully ordered run on their own
/// thread, and the deliveries wait in the (manual) scheduler.
class WorkQueue {
public:
    enum class Mode { Threads, Manual };

    WorkQueue(QString label, int width, Scheduler& mainScheduler, Mode mode = Mode::Threads);
    ~WorkQueue();

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    const QString& label() const { return m_label; }
    int width() const { return m_width; }
    Mode mode() const { return m_mode; }
    Scheduler& scheduler() const { return m_scheduler; }

    /// Runs `work` on the queue; after `stop`, drops it.
    void async(std::function<void()> work);
    /// Runs `work` on the queue and returns when it is done, after the work queued before it. From
    /// the queue's own work it runs at once (waiting would never end). Manual mode: it runs at once
    /// on the calling thread as the queue's work; what is pending stays pending. After `stop` it
    /// returns at once without running `work`.
    void sync(const std::function<void()>& work);
    /// Runs `work` on the queue once `seconds` have passed on the main scheduler, so that a manual
    /// scheduler drives the delay in tests. A queue stopped or destroyed before the delay is over
    /// drops the work when it falls due.
    void asyncAfter(double seconds, std::function<void()> work);

    /// Ends the queue's work for good: what has not started is dropped (outside the queue's lock,
    /// so dropping may queue more, which is dropped too), later work and delays falling due are
    /// refused, and the call returns once the work running now has finished. For an owner whose
    /// queued work reads things it is about to destroy. Not from the queue's own work. The
    /// destructor stops the queue too.
    void stop();

    /// True while the calling thread runs work of this queue: on one of its threads, or inside
    /// `runAll` in manual mode. False anywhere else, the main thread and other queues' work
    /// included. Any thread.
    bool isCurrent() const;

    /// Runs `work` on the queue and hands its result to `done` on the main thread, unless
    /// `token` was cancelled or `context` was destroyed in the meantime.
    template <typename T>
    void run(std::function<T()> work, QObject* context, std::function<void(T)> done,
             CancellationToken token = CancellationToken())
    {
        QPointer<QObject> guard(context);
        const bool hasContext = context != nullptr;
        Scheduler* main = &m_scheduler;
        async([work = std::move(work), done = std::move(done), token, guard, hasContext, main]() mutable {
            if (token.isCancelled())
                return;
            auto result = std::make_shared<T>(work());
            main->post([done = std::move(done), token, guard, hasContext, result] {
                if (token.isCancelled() || (hasContext && guard.isNull()))
                    return;
                done(std::move(*result));
            });
        });
    }

    /// Manual mode: runs queued work (and work it queues) on the calling thread. Returns the count.
    int runAll();

    /// Items not yet started.
    int pendingCount() const;

    /// Threads mode: blocks until every queued item finished. For tests and benchmarks.
    void waitForIdle();

private:
    /// Queues `work`; false, leaving it with the caller, once the queue is stopped.
    bool enqueue(std::function<void()>& work);
    void startNext();
    /// Runs one item with this queue marked as the current thread's.
    void runItem(const std::function<void()>& item);

    QString m_label;
    int m_width;
    Scheduler& m_scheduler;
    Mode m_mode;
    QThreadPool* m_pool = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_pending;
    int m_running = 0;
    bool m_stopped = false;

    /// What a delay falling due finds of the queue: itself, or nothing once it stopped. Delays hold
    /// it, not the queue, so they may outlive the queue.
    struct Life {
        std::mutex mutex;
        WorkQueue* queue = nullptr;
    };
    std::shared_ptr<Life> m_life;
};

} // namespace quillora
