#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace quillora {

/// A handle on scheduled work. Cancelling is idempotent and safe after the work ran.
/// Copies share the same cancellation state. Work may be scheduled, and so cancelled, on any
/// thread while the main thread looks at the flag, hence the atomic.
class ScheduledHandle {
public:
    using Flag = std::atomic<bool>;

    ScheduledHandle() = default;
    explicit ScheduledHandle(std::shared_ptr<Flag> cancelled)
        : m_cancelled(std::move(cancelled))
    { }

    void cancel() const
    {
        if (m_cancelled)
            *m_cancelled = true;
    }
    bool isValid() const { return m_cancelled != nullptr; }
    bool isCancelled() const { return m_cancelled && *m_cancelled; }

private:
    std::shared_ptr<Flag> m_cancelled;
};

/// The main queue of the program. Every delay, timer and hop back to the main thread goes
/// through it so that tests can drive time by hand.
class Scheduler {
public:
    using Task = std::function<void()>;

    virtual ~Scheduler() = default;

    /// Runs `task` on the main thread on a later turn. Callable from any thread.
    virtual void post(Task task) = 0;

    /// Runs `task` on the main thread after `seconds`. Callable from any thread; the handle
    /// cancels it when it has not run yet.
    virtual ScheduledHandle postAfter(double seconds, Task task) = 0;

    /// Runs `task` on the main thread every `interval` seconds until the handle is cancelled.
    virtual ScheduledHandle repeating(double interval, Task task) = 0;

    /// True on the thread the scheduler delivers to.
    virtual bool isMainThread() const = 0;
};

/// Time sources. `uptime` is monotonic seconds since an arbitrary origin; `wallTime` is seconds
/// since the Unix epoch.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double uptime() const = 0;
    virtual double wallTime() const = 0;
};

} // namespace quillora
