#pragma once

#include "base/CancellationToken.h"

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

/// This program as a process: its own executable, child processes of it, a new instance of it and
/// its end.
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
};

} // namespace quillora::platform
