/*
 * Implements the scheduler and clock on the Qt event loop of the thread that owns this object.
 * Every task is queued to that thread, and delayed or repeating work shares an atomic cancel flag
 * with the handle it returns; the code checks that flag before making the timer and again when the
 * timer fires.
 */
#include "base/QtScheduler.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace quillora {

namespace {
// Rounds up to whole milliseconds and caps at 2e9 to stay inside int; for example, 0.0011 seconds
// gives 2.
int toMilliseconds(double seconds)
{
    // Negative, zero and NaN all fail this test and so give an immediate timer.
    if (!(seconds > 0))
        return 0;
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}
} // namespace

QtScheduler::QtScheduler(QObject* parent)
    : QObject(parent)
{
    m_elapsed.start();
}

void QtScheduler::runOnOwnThread(Task task)
{
    // Queued delivery runs the task on a later loop turn of this object's thread, even when called
    // from that same thread.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtScheduler::post(Task task)
{
    runOnOwnThread(std::move(task));
}

ScheduledHandle QtScheduler::postAfter(double seconds, Task task)
{
    auto cancelled = std::make_shared<ScheduledHandle::Flag>(false);
    const int ms = toMilliseconds(seconds);
    runOnOwnThread([this, ms, cancelled, task = std::move(task)]() mutable {
        if (*cancelled)
            return;
        QTimer::singleShot(ms, this, [cancelled, task = std::move(task)] {
            if (!*cancelled)
                task();
        });
    });
    return ScheduledHandle(cancelled);
}

ScheduledHandle QtScheduler::repeating(double interval, Task task)
{
    auto cancelled = std::make_shared<ScheduledHandle::Flag>(false);
    // Clamped to at least 1 ms so that a zero interval cannot fire on every loop turn.
    const int ms = std::max(1, toMilliseconds(interval));
    runOnOwnThread([this, ms, cancelled, task = std::move(task)]() mutable {
        if (*cancelled)
            return;
        auto* timer = new QTimer(this);
        timer->setInterval(ms);
        connect(timer, &QTimer::timeout, this, [timer, cancelled, task] {
            // A cancelled timer is stopped only at its next tick, so it lives up to one more
            // interval without running the task.
            if (*cancelled) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            task();
        });
        timer->start();
    });
    return ScheduledHandle(cancelled);
}

bool QtScheduler::isMainThread() const
{
    return QThread::currentThread() == thread();
}

double QtScheduler::uptime() const
{
    return static_cast<double>(m_elapsed.nsecsElapsed()) / 1e9;
}

double QtScheduler::wallTime() const
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace quillora
