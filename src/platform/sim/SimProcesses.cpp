/*
 * Simulates this program's own process services: it runs children, opens a new instance,
 * terminates, and probes other processes, recording each request in the recorder. One mutex guards
 * all scenario state. A condition variable lets a test thread wait until `run` is blocked in a
 * hanging child. Scenario setters choose how the next children behave; they can be called before
 * or during a run.
 */
#include "platform/sim/SimProcesses.h"

#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimRecorder.h"

#include <chrono>

namespace quillora::sim {

namespace {

// The program's own probe flag; the simulated executable answers it the way the program does.
const QString kProbeFlag = QStringLiteral("--check-screen-recording");

} // namespace

SimProcesses::SimProcesses(SimRecorder& recorder, const SimPermissions& permissions)
    : m_recorder(recorder),
      m_permissions(permissions),
      m_executablePath(defaultExecutablePath())
{ }

// The value is fixed, and the constructor uses it until `setExecutablePath` replaces it.
QString SimProcesses::defaultExecutablePath()
{
    return QStringLiteral("/Applications/Quillora.app/Contents/MacOS/Quillora");
}

std::optional<QString> SimProcesses::currentExecutablePath() const
{
    std::lock_guard lock(m_mutex);
    return m_executablePath;
}

platform::ProcessRunResult SimProcesses::run(const QString& program, const QStringList& arguments,
                                             double timeoutSeconds, const CancellationToken& cancel)
{
    // Recorded before the lock is taken, so even a child that fails to start leaves a "run" line.
    m_recorder.record((QStringList{QStringLiteral("run"), program} + arguments).join(QLatin1Char(' ')));

    std::unique_lock lock(m_mutex);
    platform::ProcessRunResult result;
    switch (m_behaviour) {
    // The result is returned as default-constructed, so the caller sees whatever outcome
    // `ProcessRunResult` starts with.
    case ChildBehaviour::FailToStart:
        return result;
    case ChildBehaviour::Answer:
        result.outcome = platform::ProcessRunResult::Outcome::Exited;
        result.exitStatus = m_answerStatus;
        result.standardOutput = m_answer;
        return result;
    case ChildBehaviour::Probe:
        result.outcome = platform::ProcessRunResult::Outcome::Exited;
        result.exitStatus = 0;
        // Without the probe flag, a probe-mode child exits 0 with empty output.
        if (arguments.contains(kProbeFlag))
            result.standardOutput = m_permissions.canCaptureScreen() ? "granted\n" : "denied\n";
        return result;
    case ChildBehaviour::Hang:
        break;
    }

    // A hung child: the caller's cancellation carries no signal, so look at it every few
    // milliseconds; the time limit is real time, as it would be for a real child.
    ++m_hangingChildren;
    m_changed.notify_all();
    // A negative timeout is clamped to zero, so the deadline is now and the loop below ends at
    // once unless the wait is skipped entirely.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
    // The 5 ms timed wait releases the mutex, so scenario setters and `waitForHangingChild` can
    // still run while a child hangs.
    while (!cancel.isCancelled() && std::chrono::steady_clock::now() < deadline)
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    // Counted down before the "end-child" line, so the count never includes a child already
    // reported ended.
    --m_hangingChildren;
    // The lock is released before recording so the recorder's own lock is never taken while this
    // mutex is held.
    lock.unlock();
    m_recorder.record(QStringLiteral("end-child ") + program);
    result.outcome = platform::ProcessRunResult::Outcome::Ended;
    return result;
}

void SimProcesses::openNewInstance(std::function<void(bool opened)> completion)
{
    m_recorder.record(QStringLiteral("open-new-instance"));
    bool opened;
    {
        std::lock_guard lock(m_mutex);
        opened = m_openSucceeds;
    }
    // The completion runs synchronously on the caller's thread, after the mutex is released.
    if (completion)
        completion(opened);
}

void SimProcesses::terminateCurrentApplication()
{
    m_recorder.record(QStringLiteral("terminate"));
    // The handler is copied out under the lock and called after it is released, so it may call
    // back into this object (for example `terminateRequested`) without deadlocking the
    // non-recursive mutex.
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        m_terminateRequested = true;
        handler = m_terminateHandler;
    }
    if (handler)
        handler();
}

std::optional<platform::ProcessPresence> SimProcesses::probeProcess(platform::ProcessID pid)
{
    std::lock_guard lock(m_mutex);
    // Every asked identifier is logged before validation, so refused identifiers also appear in
    // `probedProcessIDs`.
    m_probed.append(pid);
    if (pid <= 0)
        return std::nullopt;
    // Example: with nothing registered, probing 4321 gives `gone`, while probing 0 or -1 gives no
    // value.
    return m_presence.value(pid, platform::ProcessPresence::gone);
}

void SimProcesses::setExecutablePath(std::optional<QString> path)
{
    std::lock_guard lock(m_mutex);
    m_executablePath = std::move(path);
}

void SimProcesses::answerAsProbe()
{
    std::lock_guard lock(m_mutex);
    m_behaviour = ChildBehaviour::Probe;
}

void SimProcesses::answerWith(const QByteArray& output, int exitStatus)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = ChildBehaviour::Answer;
    m_answer = output;
    m_answerStatus = exitStatus;
}

void SimProcesses::hang()
{
    std::lock_guard lock(m_mutex);
    m_behaviour = ChildBehaviour::Hang;
}

void SimProcesses::failToStart()
{
    std::lock_guard lock(m_mutex);
    m_behaviour = ChildBehaviour::FailToStart;
}

void SimProcesses::waitForHangingChild()
{
    std::unique_lock lock(m_mutex);
    // This returns at once if a child already hangs; otherwise `run`'s `notify_all` wakes it.
    m_changed.wait(lock, [this] { return m_hangingChildren > 0; });
}

void SimProcesses::setOpenNewInstanceSucceeds(bool succeeds)
{
    std::lock_guard lock(m_mutex);
    m_openSucceeds = succeeds;
}

void SimProcesses::setTerminateHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_terminateHandler = std::move(handler);
}

bool SimProcesses::terminateRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_terminateRequested;
}

void SimProcesses::setProcessPresence(platform::ProcessID pid, platform::ProcessPresence presence)
{
    std::lock_guard lock(m_mutex);
    m_presence.insert(pid, presence);
}

QList<platform::ProcessID> SimProcesses::probedProcessIDs() const
{
    std::lock_guard lock(m_mutex);
    return m_probed;
}

void SimProcesses::clearProbedProcessIDs()
{
    std::lock_guard lock(m_mutex);
    m_probed.clear();
}

} // namespace quillora::sim
