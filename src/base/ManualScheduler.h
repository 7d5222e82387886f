#pragma once

#include "base/Scheduler.h"

#include <QThread>

#include <cstdint>
#include <mutex>
#include <vector>

namespace quillora {

/// A scheduler and clock for tests: nothing runs until the test advances time. Work posted from
/// any thread is queued; `advance` and `runPending` run it on the calling thread in time order
/// (ties in posting order), including work that the running work schedules.
class ManualScheduler final : public Scheduler, public Clock {
public:
    explicit ManualScheduler(double startUptime = 1000.0, double startWallTime = 1.8e9);

    void post(Task task) override;
    ScheduledHandle postAfter(double seconds, Task task) override;
    ScheduledHandle repeating(double interval, Task task) override;
    bool isMainThread() const override;

    double uptime() const override;
    double wallTime() const override;

    /// Moves time forward by `seconds`, running every item that falls due on the way at its own
    /// time. Returns how many items ran.
    int advance(double seconds);

    /// Runs everything due now (posted work and zero delays), repeatedly, without moving time.
    int runPending();

    /// Runs the one item due now that comes first, without moving time, as one turn of an event
    /// loop would; false when nothing is due.
    bool runNext();

    /// Items waiting (cancelled ones not counted).
    int pendingCount() const;

    /// Seconds until the next waiting item, or -1 when none waits.
    double nextDueIn() const;

private:
    struct Item {
        double due = 0;
        std::uint64_t sequence = 0;
        double interval = 0; // > 0 for repeating items
        std::shared_ptr<ScheduledHandle::Flag> cancelled;
        Task task;
    };

    ScheduledHandle enqueue(double delay, double interval, Task task);
    bool takeNextDue(double limit, Item& out);

    mutable std::mutex m_mutex;
    std::vector<Item> m_items;
    std::uint64_t m_sequence = 0;
    double m_uptime;
    double m_wallOffset;
    QThread* m_thread;
};

} // namespace quillora
