/*
 * Watches workspace events and the frontmost application's window events, and folds each burst
 * into a single `onChange` call after a delay. `start` subscribes to six workspace signals and
 * follows the frontmost application with one Accessibility observer. That observer is moved to a
 * different process whenever a workspace event reports a new one in front. Every event goes
 * through `scheduleRefresh`, which keeps at most one pending refresh, so a later request always
 * replaces an earlier one. `stop`, also run by the destructor, cancels that refresh and drops the
 * subscriptions and the observer.
 */
#include "switcher/ActiveWindowEventMonitor.h"

#include "platform/Permissions.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace quillora {

using platform::RunningApplication;
using platform::Workspace;

// The running-application state reads from the platform's workspace, which must outlive the
// monitor.
ActiveWindowEventMonitor::ActiveWindowEventMonitor(std::function<void()> onChange, platform::Platform& platform,
                                                   Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_onChange(std::move(onChange)),
      m_platform(platform),
      m_scheduler(scheduler),
      m_applications(*platform.workspace)
{ }

ActiveWindowEventMonitor::~ActiveWindowEventMonitor()
{
    stop();
}

// Calling it again while running would double the subscriptions, so it returns early.
void ActiveWindowEventMonitor::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;

    // The monitor is the context of each connection: a handler never outlives it, and an event
    // announced on another thread reaches it on the main thread.
    Workspace* workspace = m_platform.workspace;
    const auto otherEvent = [this] { handleWorkspaceEvent(std::nullopt); };
    m_workspaceObservers = {
        connect(workspace, &Workspace::didActivateApplication, this,
                [this](const RunningApplication& application) { handleWorkspaceEvent(application); }),
        connect(workspace, &Workspace::didLaunchApplication, this, otherEvent),
        connect(workspace, &Workspace::didTerminateApplication, this, otherEvent),
        connect(workspace, &Workspace::didHideApplication, this, otherEvent),
        connect(workspace, &Workspace::didUnhideApplication, this, otherEvent),
        connect(workspace, &Workspace::activeSpaceDidChange, this, otherEvent),
    };
    // Attaches at once rather than waiting for the first event; the refresh at delay 0 then lets
    // the store read the current windows.
    attachToFrontmostApplication();
    scheduleRefresh(0);
}

void ActiveWindowEventMonitor::stop()
{
    // When nothing was started and nothing is attached, there is nothing to undo.
    if (!m_isRunning && m_workspaceObservers.isEmpty() && m_accessibilityObserver == 0)
        return;
    m_isRunning = false;
    // The handle is cancelled and then reset, so the pending refresh never fires after stop.
    m_refreshWorkItem.cancel();
    m_refreshWorkItem = ScheduledHandle();
    for (const QMetaObject::Connection& observer : std::as_const(m_workspaceObservers))
        disconnect(observer);
    m_workspaceObservers.clear();
    detachAccessibilityObserver();
}

void ActiveWindowEventMonitor::handleWorkspaceEvent(const std::optional<RunningApplication>& activatedApplication)
{
    // Events can still come in through a queued connection after stop; they are ignored.
    if (!m_isRunning)
        return;
    // An activation normally names its application; one that does not (process id 0) is
    // followed through the frontmost application, as every other event is.
    if (activatedApplication && activatedApplication->processID > 0)
        attach(*activatedApplication);
    else
        attachToFrontmostApplication();
    // Each event pushes the refresh 0.18 s past itself. For example, events at t and t + 0.1 s
    // give one refresh at t + 0.28 s.
    scheduleRefresh(workspaceEventDelay);
}

void ActiveWindowEventMonitor::attachToFrontmostApplication()
{
    const auto front = m_platform.workspace->frontmostApplication();
    // Without Accessibility trust, or when nothing alive is frontmost, the observer is dropped and
    // only workspace events count.
    if (m_platform.permissions->isAccessibilityTrusted() && front && !m_applications.isTerminated(*front))
        attach(*front);
    else
        detachAccessibilityObserver();
}

void ActiveWindowEventMonitor::attach(const RunningApplication& application)
{
    // The record may be old: whether the application still runs is read live.
    if (!m_platform.permissions->isAccessibilityTrusted() || m_applications.isTerminated(application)) {
        detachAccessibilityObserver();
        return;
    }
    const platform::ProcessID pid = application.processID;
    // The same process is still in front, so the existing observer is kept instead of being
    // rebuilt on every activation.
    if (m_observedProcessID == pid)
        return;
    detachAccessibilityObserver();

    platform::Accessibility& accessibility = *m_platform.accessibility;
    platform::Accessibility::ObserverRef observer = 0;
    // The previous observer is already detached, so a creation failure leaves the monitor with no
    // observer until the next event.
    if (accessibility.createObserver(pid, &ActiveWindowEventMonitor::activeWindowAXObserverCallback, &observer)
            != platform::AccessibilityError::Success
        || observer == 0)
        return;
    const platform::AccessibilityElement element = accessibility.createApplication(pid);
    // An application that rejects one of them just sends none of that kind.
    for (const QString& notification : {QStringLiteral("AXFocusedWindowChanged"), QStringLiteral("AXMainWindowChanged"),
                                        QStringLiteral("AXWindowCreated")})
        accessibility.addNotification(observer, element, notification, this);
    // The members are stored before the observer is put on the run loop, so they are set by the
    // time a notification arrives.
    m_accessibilityObserver = observer;
    m_observedApplication = element;
    m_observedProcessID = pid;
    accessibility.addObserverToMainRunLoop(observer);
}

void ActiveWindowEventMonitor::detachAccessibilityObserver()
{
    // Observer reference 0 means none is attached; the fields below are cleared in every case.
    if (m_accessibilityObserver != 0) {
        m_platform.accessibility->removeObserverFromMainRunLoop(m_accessibilityObserver);
        m_platform.accessibility->releaseObserver(m_accessibilityObserver);
    }
    m_accessibilityObserver = 0;
    m_observedApplication = {};
    m_observedProcessID.reset();
}

void ActiveWindowEventMonitor::scheduleRefresh(double delay)
{
    // Only one refresh is ever pending, so a new request replaces the earlier one, even one with a
    // later time.
    m_refreshWorkItem.cancel();
    m_refreshWorkItem = m_scheduler.postAfter(delay, [self = QPointer<ActiveWindowEventMonitor>(this)] {
        // The QPointer catches a monitor deleted before the work runs; stop having cleared
        // `m_isRunning` also ends it.
        if (!self || !self->m_isRunning)
            return;
        // The handle is cleared before calling `onChange`, so a refresh that `onChange` itself
        // schedules keeps its handle.
        self->m_refreshWorkItem = ScheduledHandle();
        self->m_onChange();
    });
}

void ActiveWindowEventMonitor::activeWindowAXObserverCallback(platform::Accessibility::ObserverRef,
                                                              const platform::AccessibilityElement&, const QString&,
                                                              void* refcon)
{
    // The reference value is the monitor, which detaches the observer before it goes; all three
    // notifications mean the same: look again now.
    if (!refcon)
        return;
    auto* monitor = static_cast<ActiveWindowEventMonitor*>(refcon);
    // Delay 0 overrides a pending workspace refresh. For example, a workspace event at t schedules
    // t + 0.18 s; a window event at t + 0.05 s replaces that with the next turn.
    if (monitor->m_isRunning)
        monitor->scheduleRefresh(0);
}

} // namespace quillora
