#pragma once

#include "base/WorkQueue.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillora {

class Scheduler;

/// Appends records as JSON lines (keys sorted) to "performance.jsonl" in the log folder, on its own
/// serial queue so that lines never interleave and no caller waits for the disk. Before each line
/// a file past `rotationThreshold` bytes is moved aside to "performance.jsonl.1" (replacing an
/// older one) and a new file is begun. A failed write is logged and the record dropped; the next
/// record tries again from scratch. Without a log folder every record is ignored.
class PerformanceLogWriter {
public:
    /// A file larger than this many bytes is moved aside before the next line.
    static constexpr qint64 rotationThreshold = 5242879;

    /// The user's log folder for this program: the XDG state folder ($XDG_STATE_HOME when it is an
    /// absolute path, else ~/.local/state) and then "Quillora". None without a home folder.
    static std::optional<QString> defaultLogFolder();

    /// `logFolder`: where "performance.jsonl" goes (created when missing); none switches logging off.
    PerformanceLogWriter(std::optional<QString> logFolder, Scheduler& scheduler,
                         WorkQueue::Mode mode = WorkQueue::Mode::Threads);
    /// Writes the records still queued first: the last summary of a run is appended just before
    /// the program ends.
    ~PerformanceLogWriter();

    PerformanceLogWriter(const PerformanceLogWriter&) = delete;
    PerformanceLogWriter& operator=(const PerformanceLogWriter&) = delete;

    /// The log file's path; none when logging is off.
    std::optional<QString> logFilePath() const { return m_logFilePath; }
    /// The rotated file's path ("…/performance.jsonl.1"); none when logging is off.
    std::optional<QString> rotatedFilePath() const;

    /// Queues one record: text keys to texts, integers, doubles or Booleans. Any thread.
    void append(const QVariantMap& record);

    /// The writer's serial queue ("com.dravo.quillora.performance-log").
    WorkQueue& queue() { return m_queue; }

private:
    std::optional<QString> m_logFilePath;
    WorkQueue m_queue;
};

} // namespace quillora
