#pragma once

#include "platform/Workspace.h"

namespace quillora::sim {

class SimRecorder;

/// Running applications of the simulated desktop. Scenario calls change them and emit the
/// workspace signals as the real desktop would.
class SimWorkspace final : public platform::Workspace {
    Q_OBJECT
public:
    explicit SimWorkspace(SimRecorder& recorder, QObject* parent = nullptr);

    QList<platform::RunningApplication> runningApplications() const override;
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    std::optional<platform::RunningApplication> runningApplication(platform::ProcessID pid) const override;
    platform::RunningApplication currentApplication() const override;

    // Scenario API.
    /// Adds a running application; a zero process id is replaced by a fresh one. Returns the pid.
    platform::ProcessID launch(platform::RunningApplication app);
    void terminate(platform::ProcessID pid);
    /// Makes `pid` the frontmost application (0: none) and announces the activation.
    void setFrontmost(platform::ProcessID pid);
    void setCurrentApplication(const platform::RunningApplication& app);
    void setHidden(platform::ProcessID pid, bool hidden);

private:
    SimRecorder& m_recorder;
    QList<platform::RunningApplication> m_apps;
    platform::ProcessID m_frontmost = 0;
    platform::ProcessID m_nextPid = 500;
    platform::RunningApplication m_current;
};

} // namespace quillora::sim
