#pragma once

#include "base/WorkQueue.h"
#include "gestures/GesturePinchDetector.h"
#include "platform/GestureEvents.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace quillora {

class GestureWindowController;
class GlobalInputSafety;
class OverlayManager;
class SettingsStore;

namespace platform {
struct Platform;
}

/// The launcher's pinch when the raw trackpad contacts cannot be read: it watches the window
/// system's gesture events of every application (a local and a global monitor) and applies the
/// pinch rule to their touches on its serial queue "Quillora.gesture.detection", and it keeps a
/// capture panel on every screen whose view applies the same rule to the touches it receives. A
/// closing pinch shows the launcher, a spreading one hides it.
///
/// Main thread, except the detection state, which only the queue touches after construction.
/// The queue's work and the launcher actions it sends back hold the manager weakly.
class GestureManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        platform::Platform& platform;
        Scheduler& scheduler;
        /// Read under its lock on the queue; deliveries are ignored while it is closed.
        GlobalInputSafety& safety;
        WorkQueue::Mode queueMode = WorkQueue::Mode::Threads;
    };

    /// Stores its collaborators and makes its queue; no panels, no monitors.
    GestureManager(SettingsStore& settings, OverlayManager& overlayManager, const Services& services,
                   QObject* parent = nullptr);
    ~GestureManager() override;

    /// Once until stopped: a panel per screen, then the local and the global monitor of gesture
    /// events, and the screen observer that rebuilds the panels.
    void start();
    /// In any state, also when never started: removes the monitors and the observer, closes the
    /// panels and resets the detection state on the queue.
    void stop();
    /// Replaces the panels with one per current screen, in screen order.
    void rebuildWindows();

    bool didStart() const { return m_didStart; }
    const std::vector<std::unique_ptr<GestureWindowController>>& windowControllers() const
    {
        return m_windowControllers;
    }
    WorkQueue& detectionQueue() { return m_detectionQueue; }
    /// The queue's detection state. Read it only while the queue is idle.
    const GesturePinchDetector& detectionState() const { return m_detection->detector; }

    /// The launcher actions of both detectors. Hiding announces "Quillora.overlayWillHide" and
    /// clears the launcher's flag also when it is not showing.
    static void showLauncher(OverlayManager* overlayManager);
    static void hideLauncher(OverlayManager* overlayManager);

private:
    struct Detection {
        GesturePinchDetector detector;
    };

    void handleGestureEvent(const platform::GestureEvents::Event& event, const QString& source);
    /// The pinch rule on the queue, for the manager's detection state (gone: nothing).
    void handleSamples(Detection& detection, const QList<GesturePinchDetector::Sample>& samples, int touchCount,
                       double timestamp, QPointer<GestureManager> self) const;
    /// Submits the reset of the detection state to the queue.
    void resetDetectionState();

    SettingsStore& m_settings;
    QPointer<OverlayManager> m_overlayManager;
    Services m_services;
    std::vector<std::unique_ptr<GestureWindowController>> m_windowControllers;
    QMetaObject::Connection m_screenObserver;
    platform::GestureEvents::MonitorRef m_localGestureMonitor = 0;
    platform::GestureEvents::MonitorRef m_globalGestureMonitor = 0;
    bool m_didStart = false;
    std::shared_ptr<Detection> m_detection;
    // Last, so that it is gone (its running work finished) before the state it works on.
    WorkQueue m_detectionQueue;
};

} // namespace quillora
