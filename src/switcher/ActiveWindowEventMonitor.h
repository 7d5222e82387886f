#pragma once

#include "base/Scheduler.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityElement.h"
#include "platform/Types.h"
#include "windows/RunningApplicationState.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

namespace quillora {

namespace platform {
struct Platform;
}

/// Tells the window switcher's store when the set or order of windows may have changed: when
/// applications activate, launch, quit, hide or unhide, when the Space changes, and when the
/// frontmost application focuses, makes main or opens a window. It reads no window itself;
/// every burst of events ends in one call of `onChange`.
///
/// Workspace events ask for a refresh 0.18 s after the last of a burst; the frontmost
/// application's window events, and `start`, ask for one on the next main-queue turn, which
/// replaces a refresh a workspace event had scheduled further ahead. The window events come from
/// an Accessibility observer on the frontmost application's process, which follows the
/// frontmost application; without Accessibility trust there is none, and only workspace events
/// count.
///
/// Main thread only.
class ActiveWindowEventMonitor : public QObject {
    Q_OBJECT
public:
    /// Delay of the refresh after a workspace event, in seconds.
    static constexpr double workspaceEventDelay = 0.18;

    /// `onChange` is called on the main thread when a refresh is due; fixed for the monitor's
    /// life. Nothing is observed until `start`.
    ActiveWindowEventMonitor(std::function<void()> onChange, platform::Platform& platform, Scheduler& scheduler,
                             QObject* parent = nullptr);
    /// Stops first, so that the observer never calls back into a gone monitor.
    ~ActiveWindowEventMonitor() override;

    /// Subscribes to the workspace's six notifications, attaches to the frontmost application and
    /// asks for a refresh on the next turn. Nothing when already running.
    void start();
    /// Cancels the pending refresh, drops the subscriptions and the observer. Idempotent.
    void stop();

    bool isRunning() const { return m_isRunning; }
    /// The process whose window events are observed; none while detached.
    std::optional<platform::ProcessID> observedProcessID() const { return m_observedProcessID; }

private:
    void handleWorkspaceEvent(const std::optional<platform::RunningApplication>& activatedApplication);
    void attachToFrontmostApplication();
    void attach(const platform::RunningApplication& application);
    void detachAccessibilityObserver();
    void scheduleRefresh(double delay);
    static void activeWindowAXObserverCallback(platform::Accessibility::ObserverRef observer,
                                               const platform::AccessibilityElement& element,
                                               const QString& notification, void* refcon);

    const std::function<void()> m_onChange;
    platform::Platform& m_platform;
    Scheduler& m_scheduler;
    RunningApplicationState m_applications;
    QList<QMetaObject::Connection> m_workspaceObservers;
    platform::Accessibility::ObserverRef m_accessibilityObserver = 0;
    platform::AccessibilityElement m_observedApplication;
    std::optional<platform::ProcessID> m_observedProcessID;
    ScheduledHandle m_refreshWorkItem;
    bool m_isRunning = false;
};

} // namespace quillora
