#pragma once

#include "platform/Processes.h"

#include <QHash>
#include <QList>

#include <condition_variable>
#include <mutex>

namespace quillora::sim {

class SimPermissions;
class SimRecorder;

/// This program as a process on the simulated desktop. A child of the own executable behaves like
/// the program's probe mode: asked with "--check-screen-recording" it prints "granted" or "denied"
/// from the desktop's Screen Recording permission. Scenarios can make it answer something else,
/// hang or fail to start. Records "run <program> <arguments…>", "end-child <program>" (a child
/// killed after its time limit or cancellation), "open-new-instance" and "terminate".
/// Other processes exist only as a scenario registers them (a test, or a simulated browser's
/// content processes): probing never looks at the real processes of the machine the tests run on.
class SimProcesses final : public platform::Processes {
public:
    SimProcesses(SimRecorder& recorder, const SimPermissions& permissions);

    std::optional<QString> currentExecutablePath() const override;
    platform::ProcessRunResult run(const QString& program, const QStringList& arguments, double timeoutSeconds,
                                   const CancellationToken& cancel) override;
    void openNewInstance(std::function<void(bool opened)> completion) override;
    void terminateCurrentApplication() override;
    std::optional<platform::ProcessPresence> probeProcess(platform::ProcessID pid) override;

    // Scenario API.
    static QString defaultExecutablePath();
    void setExecutablePath(std::optional<QString> path);
    /// Children answer like the program's probe mode (the default).
    void answerAsProbe();
    /// Children print `output` and exit with `exitStatus`.
    void answerWith(const QByteArray& output, int exitStatus = 0);
    /// Children never exit by themselves: they run until their time limit passes or the caller cancels.
    void hang();
    /// Children cannot be started.
    void failToStart();
    /// Blocks until a hanging child is running (for tests that run the caller on another thread).
    void waitForHangingChild();
    /// Whether opening a new instance succeeds (default true). The completion is called at once.
    void setOpenNewInstanceSucceeds(bool succeeds);
    /// Called on `terminateCurrentApplication` (after recording it), e.g. to quit the event loop.
    void setTerminateHandler(std::function<void()> handler);
    bool terminateRequested() const;

    // Scenario API: other processes, as signal 0 finds them; an identifier never registered is gone.
    void setProcessPresence(platform::ProcessID pid, platform::ProcessPresence presence);
    /// Every identifier the program asked about, refused ones included, in the order asked.
    QList<platform::ProcessID> probedProcessIDs() const;
    void clearProbedProcessIDs();

private:
    enum class ChildBehaviour { Probe, Answer, Hang, FailToStart };

    SimRecorder& m_recorder;
    const SimPermissions& m_permissions;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QString> m_executablePath;
    ChildBehaviour m_behaviour = ChildBehaviour::Probe;
    QByteArray m_answer;
    int m_answerStatus = 0;
    int m_hangingChildren = 0;
    bool m_openSucceeds = true;
    bool m_terminateRequested = false;
    std::function<void()> m_terminateHandler;
    QHash<platform::ProcessID, platform::ProcessPresence> m_presence;
    QList<platform::ProcessID> m_probed;
};

} // namespace quillora::sim
