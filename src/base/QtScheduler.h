#pragma once

#include "base/Scheduler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

namespace quillora {

/// The program's scheduler and clock on the Qt event loop of the thread that creates it.
class QtScheduler final : public QObject, public Scheduler, public Clock {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr);

    void post(Task task) override;
    ScheduledHandle postAfter(double seconds, Task task) override;
    ScheduledHandle repeating(double interval, Task task) override;
    bool isMainThread() const override;

    double uptime() const override;
    double wallTime() const override;

private:
    void runOnOwnThread(Task task);

    QElapsedTimer m_elapsed;
};

} // namespace quillora
