/*
 * Keeps queued items in a vector, each with a due time on a fake uptime clock, a posting sequence
 * number and a shared cancel flag that the caller holds through the returned handle. `enqueue`
 * stamps items under the mutex. `advance`, `runPending` and `runNext` repeatedly ask `takeNextDue`
 * for the earliest due item, which drops cancelled items, removes a one-shot item or reschedules a
 * repeating one, and moves the clock to that item's due time. Tasks run outside the lock, so a
 * running task can schedule more work, and that work runs in the same call if it falls due before
 * the target.
 */
#include "base/ManualScheduler.h"

#include <algorithm>
#include <limits>

namespace quillora {

ManualScheduler::ManualScheduler(double startUptime, double startWallTime)
    : m_uptime(startUptime),
      m_wallOffset(startWallTime - startUptime),
      m_thread(QThread::currentThread())
{ }

ScheduledHandle ManualScheduler::enqueue(double delay, double interval, Task task)
{
    auto cancelled = std::make_shared<ScheduledHandle::Flag>(false);
    std::lock_guard lock(m_mutex);
    Item item;
    // A negative delay is clamped to zero, so an item is never due before the current uptime.
    item.due = m_uptime + std::max(0.0, delay);
    item.sequence = m_sequence++;
    item.interval = interval;
    item.cancelled = cancelled;
    item.task = std::move(task);
    m_items.push_back(std::move(item));
    return ScheduledHandle(cancelled);
}

void ManualScheduler::post(Task task)
{
    enqueue(0, 0, std::move(task));
}

ScheduledHandle ManualScheduler::postAfter(double seconds, Task task)
{
    return enqueue(seconds, 0, std::move(task));
}

ScheduledHandle ManualScheduler::repeating(double interval, Task task)
{
    // A non-positive interval becomes one millisecond; with zero the item would stay due at the
    // same time after each run and `advance` would never finish.
    const double step = interval > 0 ? interval : 1e-3;
    return enqueue(step, step, std::move(task));
}

bool ManualScheduler::isMainThread() const
{
    return QThread::currentThread() == m_thread;
}

double ManualScheduler::uptime() const
{
    std::lock_guard lock(m_mutex);
    return m_uptime;
}

double ManualScheduler::wallTime() const
{
    std::lock_guard lock(m_mutex);
    return m_uptime + m_wallOffset;
}

bool ManualScheduler::takeNextDue(double limit, Item& out)
{
    std::lock_guard lock(m_mutex);
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.cancelled->load(); }),
                  m_items.end());
    auto best = m_items.end();
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->due > limit)
            continue;
        // The earliest due time wins; equal due times go to the lower sequence, which is posting
        // order.
        if (best == m_items.end() || it->due < best->due || (it->due == best->due && it->sequence < best->sequence))
            best = it;
    }
    if (best == m_items.end())
        return false;
    out = *best;
    if (best->interval > 0) {
        // A repeating item stays queued at its next time; it keeps its place in line by a new sequence.
        best->due += best->interval;
        best->sequence = m_sequence++;
    } else {
        m_items.erase(best);
    }
    m_uptime = std::max(m_uptime, out.due);
    return true;
}

int ManualScheduler::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(m_mutex);
        target = m_uptime + std::max(0.0, seconds);
    }
    int ran = 0;
    Item item;
    // Small slack so that 0.1 + 0.2 style sums still fall due at the time the test names.
    while (takeNextDue(target + 1e-9, item)) {
        // A handle may be cancelled from another thread after `takeNextDue` releases the lock;
        // such an item is consumed without running or being counted.
        if (!*item.cancelled) {
            item.task();
            ++ran;
        }
    }
    std::lock_guard lock(m_mutex);
    // The clock reaches the target even when nothing ran: `advance(5)` from 1000 with an empty
    // queue leaves uptime at 1005.
    m_uptime = std::max(m_uptime, target);
    return ran;
}

int ManualScheduler::runPending()
{
    return advance(0);
}

bool ManualScheduler::runNext()
{
    double now;
    {
        std::lock_guard lock(m_mutex);
        now = m_uptime;
    }
    Item item;
    // The loop only skips items cancelled in the meantime and returns after the first task that
    // actually runs.
    while (takeNextDue(now + 1e-9, item)) {
        if (!*item.cancelled) {
            item.task();
            return true;
        }
    }
    return false;
}

int ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return !i.cancelled->load(); }));
}

double ManualScheduler::nextDueIn() const
{
    std::lock_guard lock(m_mutex);
    double best = std::numeric_limits<double>::infinity();
    for (const auto& i : m_items)
        if (!*i.cancelled)
            best = std::min(best, i.due);
    return best == std::numeric_limits<double>::infinity() ? -1 : best - m_uptime;
}

} // namespace quillora
