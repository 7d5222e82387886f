#pragma once

#include "platform/Types.h"

#include <QHash>

#include <mutex>

namespace quillora {

class Clock;
class Scheduler;

namespace platform {
class Workspace;
}

/// Brings a running application to the front. Where the desktop offers cooperative activation,
/// this program (while it is in front) yields to the target; otherwise, or when that is
/// refused, the workspace is asked to open the running application again, which brings it
/// forward. Those re-opens are throttled per process, since a burst of them (a key held down)
/// would make the desktop relaunch or bounce the application.
///
/// One instance per process, owned by the composition root.
class ApplicationActivation {
public:
    ApplicationActivation(platform::Workspace& workspace, Scheduler& scheduler, Clock& clock);

    /// True when the application is, or has just been asked to come, to the front; false when it
    /// has terminated or the desktop refused a plain activation. Call on the main thread.
    bool activate(const platform::RunningApplication& application);

    /// When the last workspace re-open was issued for each process (uptime seconds).
    QHash<platform::ProcessID, double> workspaceActivationTimes() const;

    /// Re-opens for one process within this many seconds of the last one are skipped.
    static constexpr double ThrottleInterval = 0.5;
    /// Entries this old or older leave the table when the next re-open is recorded.
    static constexpr double EntryLifetime = 10.0;

private:
    bool activateThroughWorkspace(const platform::RunningApplication& application);

    platform::Workspace& m_workspace;
    Scheduler& m_scheduler;
    Clock& m_clock;
    mutable std::mutex m_workspaceActivationLock;
    QHash<platform::ProcessID, double> m_lastWorkspaceActivationAt;
};

} // namespace quillora
