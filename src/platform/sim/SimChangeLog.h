#pragma once

#include "base/Scheduler.h"

#include <QList>
#include <QMutex>
#include <QRectF>
#include <QString>

#include <memory>

namespace quillora::sim {

/// The demo's account of what the program changed on the simulated desktop, whose windows,
/// volume and brightness are drawn nowhere: one short line per change in the log
/// ("Quillora.Demo.Desktop"), such as "Activated Notes" or "Volume up: 56%". Silent until
/// `start`, so that tests and benchmarks, which change the desktop by the thousand, stay quiet.
///
/// A window the program moves or resizes frame by frame (an animation) is one change: its line
/// waits until the frame has stayed put for `settleSeconds`, and goes out before any later line.
/// Thread-safe.
class SimChangeLog {
public:
    static constexpr double settleSeconds = 0.3;

    SimChangeLog();
    /// Writes the lines still waiting for their window to settle.
    ~SimChangeLog();
    SimChangeLog(const SimChangeLog&) = delete;
    SimChangeLog& operator=(const SimChangeLog&) = delete;

    /// Lines are written from now on; waiting ones are timed on `scheduler`, which outlives the
    /// log or the last line it was handed.
    void start(Scheduler& scheduler);
    bool isOn() const;

    /// Writes `line`.
    void note(const QString& line);
    /// The window `window` (named `name`: its application and title) went from frame `from` to
    /// `to`. Its line ("Moved …", "Resized …" or "Moved and resized …", with the frame it ends
    /// at) is written once it settles; a window back where it started is not mentioned.
    void noteFrame(quint64 window, const QString& name, const QRectF& from, const QRectF& to);

    /// "Preview “Annual Report 2026.pdf”": a window named by its application and title.
    static QString windowName(const QString& application, const QString& title);

private:
    struct Moving {
        quint64 window = 0;
        QString name;
        QRectF from;
        QRectF to;
        ScheduledHandle settle;
    };
    struct State {
        mutable QMutex mutex;
        Scheduler* scheduler = nullptr;
        QList<Moving> moving; ///< in the order they started
        /// Writes the line of `window` (every waiting one for 0), in order; under `mutex`.
        void flushLocked(quint64 window);
    };
    std::shared_ptr<State> m_state;
};

} // namespace quillora::sim
