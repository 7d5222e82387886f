#pragma once

#include "platform/Workspace.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace quillora::sim {

class SimChangeLog;
class SimRecorder;

/// Running applications of the simulated desktop. Scenario calls change them and emit the
/// workspace signals as the real desktop would. Activation, opening and revealing are recorded
/// ("activate 512 all-windows", "activate-from 512 100 all-windows", "yield-activation 512",
/// "activate-self", "open-application <path> <options>", "terminate-request 512",
/// "reveal <path>", "icon <path>"). A terminate request only asks: the application quits when
/// the scenario says so (`terminate`), or as the terminate-request handler has it (the demo's
/// desktop quits it). An open launches or brings forward at once (a launched application opens
/// its window as the launch handler has it); its
/// completion runs before `openApplication` returns, or on a worker thread of its own when the
/// scenario asks for that (`setCompletesOnWorkerThread`). What the program's requests change
/// (a launch, an activation, a quit) is written to the change log.
///
/// The running applications are read from any thread (the window listing runs on the
/// switchers' work queues, and the simulated Accessibility asks here on whichever thread calls
/// it), so the state sits behind a lock; signals are emitted with the lock released.
class SimWorkspace final : public platform::Workspace {
    Q_OBJECT
public:
    SimWorkspace(SimRecorder& recorder, SimChangeLog& changeLog, QObject* parent = nullptr);
    /// Waits for completions still running on worker threads.
    ~SimWorkspace() override;

    QList<platform::RunningApplication> runningApplications() const override;
    std::optional<platform::RunningApplication> frontmostApplication() const override;
    std::optional<platform::RunningApplication> runningApplication(platform::ProcessID pid) const override;
    platform::RunningApplication currentApplication() const override;

    bool supportsCooperativeActivation() const override { return m_cooperative.load(); }
    void activateCurrentApplication() override;
    void yieldActivation(platform::ProcessID target) override;
    bool activateApplicationFrom(platform::ProcessID target, platform::ProcessID source,
                                 platform::ActivationOptions options) override;
    bool activateApplication(platform::ProcessID target, platform::ActivationOptions options) override;
    void openApplication(const QString& bundlePath, const platform::OpenConfiguration& configuration,
                         OpenApplicationCompletion completion) override;
    bool terminateApplication(platform::ProcessID target) override;
    void activateFileViewerSelecting(const QStringList& paths) override;
    QImage iconForFile(const QString& path) const override;
    QImage genericApplicationIcon() const override;
    bool accessibilityDisplayShouldReduceMotion() const override { return m_reduceMotion.load(); }

    /// The result of opening an application bundle: the application, or why it did not open.
    struct Opened {
        std::optional<platform::RunningApplication> application;
        std::optional<platform::FileError> error;
    };
    /// What the desktop's open does with the application bundle at `bundlePath`, whether the
    /// program asked through `openApplication` or opened the bundle's URL: a running copy comes
    /// forward (unless a new instance is asked for); otherwise the bundle is launched from its
    /// Info.plist and comes forward (when the configuration activates). A bundle that is not
    /// there, or whose Info.plist cannot be read (a damaged one), fails, as does one the scenario
    /// makes fail. Records nothing; the change log tells what happened.
    Opened openBundle(const QString& bundlePath, const platform::OpenConfiguration& configuration);
    /// The program's request brought `pid` to the front: as `setFrontmost`, and written to the
    /// change log when the front changed.
    void bringForward(platform::ProcessID pid);
    /// `pid`, in front, no longer takes part in activation (an application that turned into an
    /// accessory and shows no window): the desktop brings back the application that was in front
    /// before it, announcing the activation. Nothing when `pid` is not in front or no earlier
    /// application is left.
    void passFrontOn(platform::ProcessID pid);

    // Scenario API.
    /// Adds a running application; a zero process id is replaced by a fresh one. Returns the pid.
    /// Its windows are the scenario's to open.
    platform::ProcessID launch(platform::RunningApplication app);
    void terminate(platform::ProcessID pid);
    /// The application quits at the program's request: it goes as with `terminate`, the change
    /// log says so, and when it was in front the application in front before it comes back.
    void quit(platform::ProcessID pid);
    /// Runs for every terminate request the desktop accepts, on the requesting thread (the demo
    /// quits the application then); without one a request only asks.
    void setTerminateRequestHandler(std::function<void(platform::ProcessID)> handler);
    /// Runs for every application launched from its bundle (`openBundle`), once it runs and
    /// before it comes forward; `comesForward` tells whether it will. The desktop's part of the
    /// launch: the application opens its window. Any thread; the workspace's lock is not held.
    void setLaunchHandler(std::function<void(const platform::RunningApplication&, bool comesForward)> handler);
    /// The application has quit but the desktop still lists it, flagged terminated (the moment
    /// between its end and the list's update). Nothing is announced; `terminate` removes it.
    void markTerminated(platform::ProcessID pid);
    /// Makes `pid` the frontmost application (0: none) and announces the activation.
    void setFrontmost(platform::ProcessID pid);
    /// Makes `pid` the frontmost application but announces the activation without a usable
    /// application (a record with process id 0), as the desktop sometimes does.
    void setFrontmostWithoutApplication(platform::ProcessID pid);
    void setCurrentApplication(const platform::RunningApplication& app);
    /// Hides or shows the application and announces it; nothing when it already is so.
    void setHidden(platform::ProcessID pid, bool hidden);
    /// The user switches to another desktop space.
    void switchSpace();
    /// Connections made to the six application and Space signals, all receivers counted.
    int signalReceiverCount() const;
    /// Off: the desktop of an older system, without cooperative activation.
    void setSupportsCooperativeActivation(bool supported) { m_cooperative = supported; }
    /// Plain activation requests for `pid` are refused.
    void refuseActivation(platform::ProcessID pid, bool refused = true);
    /// Cooperative requests for `pid` are refused (plain ones are not).
    void refuseCooperativeActivation(platform::ProcessID pid, bool refused = true);
    /// The accessibility display setting for reduced motion; a change is announced.
    void setReduceMotion(bool reduce);
    /// Opening the bundle at `bundlePath` fails with `error`.
    void failOpening(const QString& bundlePath, const platform::FileError& error);
    /// On: each open's completion runs on a new worker thread, as the real desktop's may.
    void setCompletesOnWorkerThread(bool onWorker) { m_completesOnWorker = onWorker; }
    /// Waits until every completion started on a worker thread has returned.
    void waitForCompletions();

private:
    std::optional<platform::RunningApplication> frontmostLocked() const;
    std::optional<platform::RunningApplication> runningLocked(platform::ProcessID pid) const;
    /// The most recent application in front before, other than `excluding`, that can be
    /// activated still (running, regular, not hidden).
    std::optional<platform::ProcessID> previousFrontLocked(platform::ProcessID excluding) const;
    /// Makes `pid` the frontmost application and remembers the one it replaces.
    void setFrontmostLocked(platform::ProcessID pid);

    SimRecorder& m_recorder;
    SimChangeLog& m_changeLog;
    mutable QMutex m_mutex; // guards everything below but the two atomics
    QList<platform::RunningApplication> m_apps;
    platform::ProcessID m_frontmost = 0;
    /// The applications in front before the current one, the latest first, each once.
    QList<platform::ProcessID> m_earlierFront;
    std::function<void(platform::ProcessID)> m_terminateRequestHandler;
    std::function<void(const platform::RunningApplication&, bool)> m_launchHandler;
    platform::ProcessID m_nextPid = 500;
    platform::RunningApplication m_current;
    std::atomic<bool> m_cooperative{true};
    std::atomic<bool> m_reduceMotion{false};
    QSet<platform::ProcessID> m_refusedActivation;
    QSet<platform::ProcessID> m_refusedCooperativeActivation;
    QHash<QString, platform::FileError> m_openFailures;
    std::atomic<bool> m_completesOnWorker{false};
    QMutex m_workersMutex;
    std::vector<std::thread> m_workers;
};

} // namespace quillora::sim
