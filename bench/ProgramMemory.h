#pragma once

// What the benchmarks that start the whole program share: the process's memory as the system
// counts it, and running the event loop until a condition holds.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <functional>

namespace quillora::bench {

/// A field of /proc/self/status in kB ("VmRSS"), or -1.
inline long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

/// The process's resident memory in MB.
inline double residentMegabytes()
{
    return double(statusKilobytes("VmRSS")) / 1024;
}

/// Runs the event loop until `done` holds or `limit` seconds have gone by; whether it held.
inline bool runUntil(const std::function<bool()>& done, double limit)
{
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        held = done();
        if (held || double(clock.elapsed()) / 1000 > limit)
            QCoreApplication::exit(0);
    });
    poll.start();
    QApplication::exec();
    return held;
}

} // namespace quillora::bench
