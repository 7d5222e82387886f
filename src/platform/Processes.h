#pragma once

#include "base/CancellationToken.h"
#include "platform/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillora::platform {

/// How a child process run by `Processes::run` ended.
struct ProcessRunResult {
    enum class Outcome {
        Exited, ///< The child exited by itself; `exitStatus` and `standardOutput` hold what it left.
        FailedToStart, ///< The child could not be started.
        Ended, ///< The time limit passed or the caller cancelled: the child was killed.
    };

    Outcome outcome = Outcome::FailedToStart;
    int exitStatus = -1;
    QByteArray standardOutput;

    bool operator==(const ProcessRunResult&) const = default;
};

/// What signal 0 found out about a process.
enum class ProcessPresence {
    alive, ///< the signal could be sent
    aliveNotOurs, ///< the process exists but belongs to another user (EPERM)
    gone, ///< no such process (ESRCH, or any other failure)
};

/// This program as a process: its own executable, child processes of it, a new instance of it and
/// its end; and whether another process still exists.
class Processes {
public:
    virtual ~Processes() = default;

    /// The executable file of this program; none when it cannot be told.
    virtual std::optional<QString> currentExecutablePath() const = 0;

    /// Starts `program` directly with `arguments` as separate arguments (never through a shell),
    /// its standard output connected to a pipe and its standard error to the null device; reads the
    /// output to its end and waits for the child to exit. Blocks the calling thread, so it belongs
    /// on a background queue; callable from any thread.
    /// Waits at most `timeoutSeconds`, and stops waiting soon after `cancel` is cancelled: a child
    /// still running then is killed and the outcome is `Ended`, so a hung child never holds the
    /// calling thread for good.
    virtual ProcessRunResult run(const QString& program, const QStringList& arguments, double timeoutSeconds,
                                 const CancellationToken& cancel) = 0;

    /// Opens this program's bundle as a new instance that activates. `completion` is called once,
    /// on any thread, with whether the new instance was opened.
    virtual void openNewInstance(std::function<void(bool opened)> completion) = 0;

    /// Ends this program through the application object (main thread).
    virtual void terminateCurrentApplication() = 0;

    /// Whether the process `pid` exists, by sending it signal 0 (which delivers nothing). The
    /// identifiers asked about come from other programs' replies, and 0 and negative numbers
    /// would address whole process groups, so only identifiers above 0 are probed: any other is
    /// refused without sending anything and answers none. Any thread.
    virtual std::optional<ProcessPresence> probeProcess(ProcessID pid) = 0;
};

} // namespace quillora::platform
