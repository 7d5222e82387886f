#pragma once

#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "common/SetupPermissionKind.h"
#include "common/SetupPermissionSnapshot.h"
#include "platform/Types.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace quillora {

namespace platform {
struct Platform;
}

class SetupPermissionGuiding;

/// What a `SetupPermissionMonitor` is built with besides the platform and the guide. Empty members
/// take the defaults: the snapshot is read at once, a request opens the kind's privacy pane, and
/// snapshots come from the three pre-flight checks (none of which prompts).
struct SetupPermissionMonitorOptions {
    std::optional<SetupPermissionSnapshot> snapshot;
    std::function<void(SetupPermissionKind)> performRequest;
    std::function<SetupPermissionSnapshot()> readSnapshot;
    /// The Screen Recording probe runs on its own queue; tests drive it by hand.
    WorkQueue::Mode probeQueueMode = WorkQueue::Mode::Threads;
};

/// The state of the three privacy permissions as one observable value, polled every second and
/// whenever this program becomes active. A request opens the matching System Settings pane and the
/// floating guide and begins a configuration episode, which ends the first time this program
/// becomes active again after another application was. After such a return it reads Screen
/// Recording from a probe child of its own executable, and once Screen Recording reads as granted
/// it relaunches the program, because captures only work in a process started after the grant.
///
/// Main thread only, apart from the probe child, which runs on the probe queue.
class SetupPermissionMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillora::SetupPermissionSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool isConfiguringPermissions READ isConfiguringPermissions NOTIFY isConfiguringPermissionsChanged)

public:
    /// Seconds between two polls.
    static constexpr double pollInterval = 1.0;
    /// Longest wait for a probe child. A child that has not answered by then is ended and counts
    /// as not granted, so one hung child never blocks the probes after it.
    static constexpr double probeTimeout = 5.0;

    SetupPermissionMonitor(platform::Platform& platform, Scheduler& scheduler, SetupPermissionGuiding& guide,
                           SetupPermissionMonitorOptions options = {}, QObject* parent = nullptr);
    ~SetupPermissionMonitor() override;

    SetupPermissionSnapshot snapshot() const { return m_snapshot; }
    /// A configuration episode is open: a permission was requested and the user has not yet come
    /// back to this program from elsewhere.
    bool isConfiguringPermissions() const { return m_isConfiguringPermissions; }
    /// Every kind requested in this process; only grows.
    QSet<SetupPermissionKind> requestedPermissions() const { return m_requestedPermissions; }
    /// During an episode, another application became active.
    bool configurationHasLeftApp() const { return m_configurationHasLeftApp; }
    /// The kind the guide is shown for.
    std::optional<SetupPermissionKind> guidePermission() const { return m_guidePermission; }
    bool isCheckingScreenRecording() const { return m_isCheckingScreenRecording; }
    bool isRelaunchingForScreenRecording() const { return m_isRelaunchingForScreenRecording; }
    /// Whether the poll and the observers run.
    bool isStarted() const { return m_timer.isValid(); }

    /// Begins monitoring (refreshes first); a second call only refreshes.
    void start();
    /// Ends monitoring and closes the guide. The episode flag and the requested kinds stay.
    void stop();
    /// Starts setting `kind` up: opens an episode, opens the kind's pane and shows the guide.
    void request(SetupPermissionKind kind);
    /// Re-reads the permissions. Only the probe passes true, which counts Screen Recording as
    /// granted whatever the pre-flight check says.
    void refresh(bool screenRecordingGranted = false);

    /// The queue the probe children run on.
    WorkQueue& probeQueue() { return m_probeQueue; }

    /// The services the monitor was built with; the setup surfaces that show it reach the desktop
    /// through it.
    platform::Platform& platform() const { return m_platform; }

Q_SIGNALS:
    void snapshotChanged(const quillora::SetupPermissionSnapshot& snapshot);
    void isConfiguringPermissionsChanged(bool isConfiguringPermissions);
    void requestedPermissionsChanged();

private:
    void setConfiguringPermissions(bool configuring);
    void closeGuide();
    void applicationDidBecomeActive();
    void applicationDidActivate(const platform::RunningApplication& application);
    void checkScreenRecordingAfterActivation();
    void probeDidAnswer(bool granted);
    void probeDidTimeOut();
    void relaunch();
    void relaunchDidOpen(bool opened);

    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    SetupPermissionGuiding& m_guide;
    std::function<void(SetupPermissionKind)> m_performRequest;
    std::function<SetupPermissionSnapshot()> m_readSnapshot;
    WorkQueue m_probeQueue;

    SetupPermissionSnapshot m_snapshot;
    bool m_isConfiguringPermissions = false;
    bool m_configurationHasLeftApp = false;
    QSet<SetupPermissionKind> m_requestedPermissions;
    std::optional<SetupPermissionKind> m_guidePermission;
    bool m_isCheckingScreenRecording = false;
    bool m_isRelaunchingForScreenRecording = false;

    ScheduledHandle m_timer;
    QMetaObject::Connection m_activationObserver;
    QMetaObject::Connection m_workspaceObserver;
    CancellationToken m_probeCancellation;
    ScheduledHandle m_probeDeadline;
};

} // namespace quillora
