/*
 * Brings a running application forward along one of several routes. `activate` first confirms the
 * process is still alive and returns early if it is already frontmost. Without cooperative
 * activation it makes one forceful activation call. With it, it activates this process directly,
 * yields from this process when it is in front, or falls back to `activateThroughWorkspace`. That
 * fallback re-opens the bundle, throttled per process through a mutex-guarded table of uptimes,
 * and on a failed open posts a plain activation through the scheduler.
 */
#include "catalog/ApplicationActivation.h"

#include "base/Scheduler.h"
#include "platform/Workspace.h"

#include <QLoggingCategory>

namespace quillora {

namespace {
Q_LOGGING_CATEGORY(lcActivation, "Quillora.ApplicationActivation")
}

using platform::ActivationOption;

ApplicationActivation::ApplicationActivation(platform::Workspace& workspace, Scheduler& scheduler, Clock& clock)
    : m_workspace(workspace),
      m_scheduler(scheduler),
      m_clock(clock)
{ }

bool ApplicationActivation::activate(const platform::RunningApplication& application)
{
    const platform::ProcessID target = application.processID;
    const std::optional<platform::RunningApplication> current = m_workspace.runningApplication(target);
    // Both the passed record and a fresh lookup must show the process alive, since the record may
    // be stale.
    if (application.isTerminated || !current || current->isTerminated)
        return false;

    const std::optional<platform::RunningApplication> front = m_workspace.frontmostApplication();
    const bool targetIsActive = front && front->processID == target;

    // Here an already frontmost target costs no call; otherwise the result of the forceful
    // activation is returned.
    if (!m_workspace.supportsCooperativeActivation()) {
        if (targetIsActive)
            return true;
        return m_workspace.activateApplication(target,
                                               ActivationOption::AllWindows | ActivationOption::IgnoringOtherApps);
    }

    const platform::ProcessID self = m_workspace.currentApplication().processID;
    const bool selfIsActive = front && front->processID == self;
    if (targetIsActive)
        return true;
    // The target is this process but not in front.
    if (target == self) {
        m_workspace.activateCurrentApplication();
        return true;
    }
    // Yielding needs this process in front; when it is not, or the desktop refuses, the re-open
    // path is taken.
    if (selfIsActive) {
        m_workspace.yieldActivation(target);
        if (m_workspace.activateApplicationFrom(target, self, ActivationOption::AllWindows))
            return true;
    }
    return activateThroughWorkspace(*current);
}

bool ApplicationActivation::activateThroughWorkspace(const platform::RunningApplication& application)
{
    const platform::ProcessID target = application.processID;
    // With no bundle to re-open, a plain activation is made, unthrottled, and its result returned.
    if (application.bundlePath.isEmpty())
        return m_workspace.activateApplication(target, ActivationOption::AllWindows);

    const double now = m_clock.uptime();
    {
        std::lock_guard lock(m_workspaceActivationLock);
        const auto last = m_lastWorkspaceActivationAt.constFind(target);
        // Example: a re-open at 100.0 s and another at 100.3 s: 0.3 < 0.5, so the second is
        // skipped, returns true and leaves the time at 100.0. One at 100.6 s proceeds and records
        // 100.6.
        if (last != m_lastWorkspaceActivationAt.cend() && now - *last < ThrottleInterval) {
            qCDebug(lcActivation) << "re-open of" << target << "throttled";
            return true;
        }
        // Pruning happens only when a re-open is recorded; the target's own entry is overwritten
        // by the insert either way.
        m_lastWorkspaceActivationAt.removeIf([now](const auto& entry) { return now - entry.value() >= EntryLifetime; });
        m_lastWorkspaceActivationAt.insert(target, now);
    }

    platform::OpenConfiguration configuration;
    configuration.activates = true;
    configuration.addsToRecentItems = false;
    configuration.createsNewApplicationInstance = false;
    configuration.allowsRunningApplicationSubstitution = false;
    configuration.promptsUserIfNeeded = false;

    // The workspace and the scheduler live as long as the process; this object need not.
    platform::Workspace* workspace = &m_workspace;
    Scheduler* scheduler = &m_scheduler;
    m_workspace.openApplication(application.bundlePath, configuration,
                                [workspace, scheduler, target](std::optional<platform::RunningApplication>,
                                                               std::optional<platform::FileError> error) {
                                    // Success needs nothing further; `activateThroughWorkspace`
                                    // has already returned true whatever the outcome.
                                    if (!error)
                                        return;
                                    qCInfo(lcActivation) << "re-open of" << target << "failed:" << error->message;
                                    // The fallback checks again, when it runs, that the process is
                                    // still alive before activating it.
                                    scheduler->post([workspace, target] {
                                        const auto app = workspace->runningApplication(target);
                                        if (app && !app->isTerminated)
                                            workspace->activateApplication(target, ActivationOption::AllWindows);
                                    });
                                });
    return true;
}

QHash<platform::ProcessID, double> ApplicationActivation::workspaceActivationTimes() const
{
    std::lock_guard lock(m_workspaceActivationLock);
    // A copy taken under the lock.
    return m_lastWorkspaceActivationAt;
}

} // namespace quillora
