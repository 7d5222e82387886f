/*
 * Keeps a snapshot of the three permissions current and drives the setup flow around granting
 * them. start refreshes once, polls on the scheduler every pollInterval and watches application
 * activations. request records the permission, opens its settings through the injected or default
 * request and shows the guide. When the app becomes active again after the user went elsewhere, it
 * ends the configuring state. If Screen Recording was requested but still reads as not granted, it
 * then runs this executable as a child with the probe flag, bounded by probeTimeout. Screen
 * Recording turning granted closes the guide, stops monitoring and relaunches the app.
 */
#include "common/SetupPermissionMonitor.h"

#include "common/SetupPermissionGuiding.h"
#include "common/SetupPermissions.h"
#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/Workspace.h"

#include <QLoggingCategory>
#include <QPointer>

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcPermissions, "Quillora.Permissions")

SetupPermissionSnapshot readPreflightChecks(const platform::Permissions& permissions)
{
    SetupPermissionSnapshot snapshot;
    snapshot.inputMonitoring = permissions.canListenToEvents();
    snapshot.screenRecording = permissions.canCaptureScreen();
    snapshot.accessibility = permissions.isAccessibilityTrusted();
    return snapshot;
}

} // namespace

SetupPermissionMonitor::SetupPermissionMonitor(platform::Platform& platform, Scheduler& scheduler,
                                               SetupPermissionGuiding& guide, SetupPermissionMonitorOptions options,
                                               QObject* parent)
    : QObject(parent),
      m_platform(platform),
      m_scheduler(scheduler),
      m_guide(guide),
      m_performRequest(std::move(options.performRequest)),
      m_readSnapshot(std::move(options.readSnapshot)),
      m_probeQueue(QStringLiteral("Quillora.SetupPermissions.Probe"), 1, scheduler, options.probeQueueMode)
{
    // When options leave these empty, the defaults capture raw platform pointers, which must stay
    // valid for as long as the monitor lives.
    if (!m_readSnapshot) {
        platform::Permissions* permissions = platform.permissions;
        m_readSnapshot = [permissions] { return readPreflightChecks(*permissions); };
    }
    if (!m_performRequest) {
        platform::UrlOpener* urlOpener = platform.urlOpener;
        m_performRequest = [urlOpener](SetupPermissionKind kind) {
            SetupPermissions(*urlOpener).openPrivacyPane(privacyPaneAnchor(kind));
        };
    }
    // Without an injected snapshot the starting state comes from one preflight read; no
    // snapshotChanged is emitted for it.
    m_snapshot = options.snapshot ? *options.snapshot : readPreflightChecks(*platform.permissions);
}

SetupPermissionMonitor::~SetupPermissionMonitor()
{
    m_timer.cancel();
    m_probeDeadline.cancel();
    // Ends a child still running; its answer has nobody to go to.
    m_probeCancellation.cancel();
}

void SetupPermissionMonitor::setConfiguringPermissions(bool configuring)
{
    // Emits only on a real change, so repeated calls with the same value are silent.
    if (m_isConfiguringPermissions == configuring)
        return;
    m_isConfiguringPermissions = configuring;
    Q_EMIT isConfiguringPermissionsChanged(configuring);
}

void SetupPermissionMonitor::closeGuide()
{
    m_guidePermission.reset();
    m_guide.close();
}

void SetupPermissionMonitor::refresh(bool screenRecordingGranted)
{
    const SetupPermissionSnapshot fresh = m_readSnapshot();
    // A true argument, the probe's granted answer, overrides a false preflight read, so the
    // snapshot can say granted while this process's own check does not.
    const bool screenRecording = screenRecordingGranted || fresh.screenRecording;
    // Taken before the snapshot is replaced, so the relaunch below fires only on a change from
    // false to true.
    const bool before = m_snapshot.screenRecording;

    SetupPermissionSnapshot next = fresh;
    next.screenRecording = screenRecording;
    if (next != m_snapshot) {
        m_snapshot = next;
        Q_EMIT snapshotChanged(next);
    }

    // The guide closes once the permission it points at is granted, whichever path granted it.
    if (m_guidePermission && next.isGranted(*m_guidePermission))
        closeGuide();

    // With before false and a probe answer of true, the guide closes and relaunch runs; a later
    // refresh with both true does nothing more here.
    if (screenRecording && !before) {
        closeGuide();
        relaunch();
    }
}

void SetupPermissionMonitor::request(SetupPermissionKind kind)
{
    // Reset so that only an activation after this request counts as the user having left to
    // configure.
    m_configurationHasLeftApp = false;
    setConfiguringPermissions(true);
    if (!m_requestedPermissions.contains(kind)) {
        m_requestedPermissions.insert(kind);
        Q_EMIT requestedPermissionsChanged();
    }
    // m_guidePermission lets refresh close the guide once this permission is granted.
    m_performRequest(kind);
    m_guidePermission = kind;
    m_guide.show(kind);
}

void SetupPermissionMonitor::start()
{
    refresh(false);
    // A valid timer means the timer and both connections already exist, so a second start only
    // refreshes.
    if (m_timer.isValid())
        return;

    QPointer<SetupPermissionMonitor> self(this);
    Scheduler* scheduler = &m_scheduler;
    m_timer = m_scheduler.repeating(pollInterval, [self, scheduler] {
        // Each tick is posted onto the scheduler and checked through QPointer, so a tick that
        // arrives after destruction does nothing.
        scheduler->post([self] {
            if (self)
                self->refresh(false);
        });
    });

    // This program becoming active is the workspace activating this program's own process.
    platform::Workspace* workspace = m_platform.workspace;
    m_activationObserver =
        connect(workspace, &platform::Workspace::didActivateApplication, this,
                [this, workspace](const platform::RunningApplication& application) {
                    // A process ID of 0 or less counts as unknown and never matches this app.
                    if (application.processID > 0 && application.processID == workspace->currentApplication().processID)
                        applicationDidBecomeActive();
                });
    // Both connections listen to the same signal; this one only notes that another app became
    // active while configuring.
    m_workspaceObserver = connect(workspace, &platform::Workspace::didActivateApplication, this,
                                  &SetupPermissionMonitor::applicationDidActivate);
}

void SetupPermissionMonitor::stop()
{
    closeGuide();
    disconnect(m_workspaceObserver);
    m_timer.cancel();
    // Resetting the handle makes isValid false, so a later start installs a fresh timer and fresh
    // connections.
    m_timer = ScheduledHandle();
    disconnect(m_activationObserver);
}

void SetupPermissionMonitor::applicationDidBecomeActive()
{
    refresh(false);
    // Configuring ends only after the user has gone to another app and come back; returning
    // without leaving keeps it on.
    if (m_configurationHasLeftApp) {
        m_configurationHasLeftApp = false;
        setConfiguringPermissions(false);
    }
    // Runs after refresh, so a Screen Recording grant that the preflight already sees skips the
    // probe.
    checkScreenRecordingAfterActivation();
}

void SetupPermissionMonitor::applicationDidActivate(const platform::RunningApplication& application)
{
    if (!m_isConfiguringPermissions)
        return;
    if (application.processID <= 0 || application.processID != m_platform.workspace->currentApplication().processID)
        m_configurationHasLeftApp = true;
}

void SetupPermissionMonitor::checkScreenRecordingAfterActivation()
{
    // Probes only for a Screen Recording permission that was requested and is not yet granted, and
    // never runs two probes at once.
    if (!m_requestedPermissions.contains(SetupPermissionKind::screenRecording) || m_snapshot.screenRecording
        || m_isCheckingScreenRecording)
        return;
    const std::optional<QString> executable = m_platform.processes->currentExecutablePath();
    if (!executable || executable->isEmpty())
        return;

    m_isCheckingScreenRecording = true;
    // A fresh token per probe, so cancelling an earlier one leaves this run alone and the deadline
    // cancels only this child.
    m_probeCancellation = CancellationToken();
    const CancellationToken cancellation = m_probeCancellation;
    // The deadline and the child both use probeTimeout; whichever reports first settles the probe,
    // and both paths clear m_isCheckingScreenRecording.
    m_probeDeadline = m_scheduler.postAfter(probeTimeout, [this] { probeDidTimeOut(); });

    platform::Processes* processes = m_platform.processes;
    const QString program = *executable;
    // The child runs on the one-slot probe queue; its answer comes back to this object and is
    // dropped once the token is cancelled.
    m_probeQueue.run<bool>(
        [processes, program, cancellation] {
            const auto result = processes->run(program, {SetupPermissions::probeFlag()}, probeTimeout, cancellation);
            return SetupPermissions::isGrantedProbeAnswer(result);
        },
        this, [this](bool granted) { probeDidAnswer(granted); }, cancellation);
}

void SetupPermissionMonitor::probeDidAnswer(bool granted)
{
    m_probeDeadline.cancel();
    m_isCheckingScreenRecording = false;
    // A false answer changes nothing; polls and later activations keep reading the preflight
    // state.
    if (granted)
        refresh(true);
}

void SetupPermissionMonitor::probeDidTimeOut()
{
    // Cancelling ends the child and drops any answer it still gives.
    m_probeCancellation.cancel();
    // Clearing the flag lets the next activation start a new probe.
    m_isCheckingScreenRecording = false;
    qCInfo(lcPermissions, "The Screen Recording probe did not answer within %g s; counted as not granted.",
           probeTimeout);
}

void SetupPermissionMonitor::relaunch()
{
    // Blocks a second relaunch while the first is still opening the new instance.
    if (m_isRelaunchingForScreenRecording)
        return;
    m_isRelaunchingForScreenRecording = true;
    // Monitoring stops before the new instance opens, so no poll or activation runs another
    // refresh in between.
    stop();

    QPointer<SetupPermissionMonitor> self(this);
    Scheduler* scheduler = &m_scheduler;
    // The callback is posted back to the scheduler and checked through QPointer, since the monitor
    // may be gone by then.
    m_platform.processes->openNewInstance([self, scheduler](bool opened) {
        scheduler->post([self, opened] {
            if (self)
                self->relaunchDidOpen(opened);
        });
    });
}

void SetupPermissionMonitor::relaunchDidOpen(bool opened)
{
    if (opened) {
        // The new instance is open, so this one ends.
        m_platform.processes->terminateCurrentApplication();
        return;
    }
    qCWarning(lcPermissions, "Could not open a new instance after Screen Recording was granted; monitoring goes on.");
    // Clearing the flag allows a relaunch again; because the snapshot already says granted, the
    // refresh in start does not set one off by itself.
    m_isRelaunchingForScreenRecording = false;
    start();
}

} // namespace quillora
