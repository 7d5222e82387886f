#pragma once

#include "base/WorkQueue.h"
#include "gestures/GestureHapticFeedback.h"
#include "gestures/MTTouch.h"
#include "gestures/RawContactPinch.h"
#include "gestures/RawContactPinchLauncher.h"
#include "gestures/TopEdgeKeymapSwipeApplier.h"
#include "gestures/TopEdgeKeymapSwipeStep.h"
#include "gestures/WindowSwitcherSwipeApplier.h"
#include "gestures/WindowSwitcherSwipeRecognizer.h"
#include "platform/Multitouch.h"
#include "switcher/WindowSwitcherInputSuppressionLifecycle.h"
#include "switcher/WindowSwitcherInputSuppressor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <memory>
#include <optional>

namespace quillora {

class GlobalInputSafety;
class KeymapOverlayControl;
class OverlayManager;
class SettingsStore;
class WindowSwitcherOverlayManager;

namespace platform {
struct Platform;
}

/// The program's reader of raw trackpad contacts. It opens the private multitouch library, puts a
/// frame callback on every trackpad it lists (and on trackpads plugged in later, found by a rescan
/// every 2 seconds), copies each frame off the library's thread onto its serial queue
/// "Quillora.multitouch" and feeds it there to the trackpad gestures in a fixed order: the window
/// switcher's edge swipe, the Keymap's top-edge swipe, the launcher's pinch. What they decide is
/// applied on the main thread.
///
/// Threads: construction, `start`, `suspendInputMonitoring` and destruction on the main thread;
/// frames arrive on the library's thread, which only checks the gate, copies the records and hands
/// them to the queue; the recognizers, the device bookkeeping and both timers' work live on the
/// queue. Work handed to the main thread holds the listener weakly. Every step reads the safety
/// gate first: on the library's thread, on the queue and again in the appliers.
class MultitouchSupportListener : public QObject {
public:
    struct Services {
        platform::Platform& platform;
        /// The main queue: the appliers, the rescan and edge timers, the suppressor's tail.
        Scheduler& scheduler;
        const Clock& clock;
        GlobalInputSafety& safety;
        WorkQueue::Mode queueMode = WorkQueue::Mode::Threads;
    };

    /// Seconds between device rescans, and between steps while a swipe rests at an edge.
    static constexpr double deviceRescanInterval = 2.0;
    static constexpr double edgeRepeatInterval = 0.2;
    /// A key pressed less than this long ago counts as typing, which keeps a swipe from starting.
    static constexpr double typingInterval = 0.35;
    /// Seconds without a frame after which a swipe that holds the pointer still is given up: a
    /// trackpad sends frames all the while fingers touch it, so silence means it went away
    /// (unplugged, asleep) without the frame that lifts them.
    static constexpr double frameSilenceLimit = 0.5;

    /// Keeps `settings` and the launcher's manager, the two feature managers weakly (either may be
    /// none), builds the recognizers and the input suppressor and follows the switcher's window
    /// count. Starts nothing.
    MultitouchSupportListener(SettingsStore& settings, OverlayManager& overlayManager,
                              WindowSwitcherOverlayManager* windowSwitcherOverlayManager,
                              KeymapOverlayControl* keymapOverlayManager, const Services& services,
                              QObject* parent = nullptr);
    /// Stops the frames reaching it, its queue and its timers. The trackpads stay registered with
    /// the library, which offers no way back.
    ~MultitouchSupportListener() override;

    /// True when the listener runs afterwards: at once when it runs already; otherwise it opens
    /// the library, registers the trackpads there are (on its queue, before returning), starts the
    /// rescan timer and the input suppressor. False when the library or one of its required
    /// functions is missing; nothing is kept then, and the next call tries again.
    bool start();
    bool isStarted() const { return m_started; }

    /// Global input goes off: stops the input suppressor and forgets every gesture under way
    /// without finishing it (no commit follows). The library stays open, the trackpads registered
    /// and the rescan running; frames keep arriving and meet the closed gate.
    void suspendInputMonitoring();

    /// The shell starts it again each time global input comes on while the gate is open.
    WindowSwitcherInputSuppressor& windowSwitcherInputSuppressor() { return m_windowSwitcherInputSuppressor; }
    WorkQueue& queue() { return *m_queue; }

    /// Read only while the queue is idle.
    const WindowSwitcherSwipeRecognizer& windowSwitcherSwipeRecognizer() const
    {
        return m_windowSwitcherSwipeRecognizer;
    }
    const TopEdgeKeymapSwipeRecognizer& topEdgeKeymapSwipeRecognizer() const
    {
        return m_topEdgeKeymapSwipe.recognizer();
    }
    const RawContactPinch& pinch() const { return m_pinch; }
    std::optional<WindowSwitcherDirection> repeatingEdge() const { return m_repeatingEdge; }
    bool isInputSuppressionActive() const { return m_windowSwitcherInputSuppressionLifecycle.isActive; }
    QSet<quint64> registeredDeviceIDs() const { return m_registeredDeviceIDs; }

private:
    struct Functions {
        bool createList = false;
        bool registerCallback = false;
        bool deviceStart = false;
        bool deviceID = false;
        // Read on the library's thread too.
        std::atomic<bool> isBuiltIn = false;
    };

    bool loadFramework();
    void registerCurrentDevices();
    void startDeviceRescanTimer();

    static void frameCallback(platform::Multitouch::DeviceRef device, const void* records, qint32 count,
                              double timestamp, qint32 frame, void* context);
    void handleFrame(platform::Multitouch::DeviceRef device, const void* records, qint32 count, double timestamp);
    void handleWindowSwitcherSwipe(const QList<MTTouch>& touches, double timestamp, bool isBuiltIn);
    void handleTopEdgeKeymapSwipe(const QList<MTTouch>& touches, double timestamp);
    void handleTouches(const QList<MTTouch>& touches, int touchCount, double timestamp);
    void updateEdgeRepeatTimer();
    void repeatHeldEdge();
    /// Ends the pointer's suppression once the switcher swipe is no longer active.
    void endSuppressionUnlessSwiping();
    /// Looks, `delay` seconds from now, whether frames still come while the pointer is held.
    void armFrameWatchdog(double delay);
    void checkFrameWatchdog();
    void applyWindowSwitcherSwipeEvents(const WindowSwitcherSwipeRecognizer::Events& events);

    SettingsStore& m_settings;
    QPointer<OverlayManager> m_overlayManager;
    QPointer<WindowSwitcherOverlayManager> m_windowSwitcherOverlayManager;
    QPointer<KeymapOverlayControl> m_keymapOverlayManager;
    Services m_services;
    platform::Multitouch& m_multitouch;
    QPointer<MultitouchSupportListener> m_self;

    // Main thread.
    bool m_started = false;
    platform::Multitouch::LibraryRef m_library = 0;
    Functions m_functions;
    ScheduledHandle m_deviceRescanTimer;
    int m_lastWindowCount = -1;

    // The queue's.
    WindowSwitcherSwipeRecognizer m_windowSwitcherSwipeRecognizer;
    ScheduledHandle m_edgeRepeatTimer;
    std::optional<WindowSwitcherDirection> m_repeatingEdge;
    QSet<quint64> m_registeredDeviceIDs;
    bool m_didRegisterInitialDevices = false;
    WindowSwitcherInputSuppressionLifecycle m_windowSwitcherInputSuppressionLifecycle;
    /// Uptime of the last frame worked on, and the look at the silence since while suppressing.
    double m_lastFrameUptime = 0;
    ScheduledHandle m_frameWatchdog;

    GestureHapticFeedback m_windowSwitcherHapticFeedback;
    GestureHapticFeedback m_keymapGestureHapticFeedback;
    WindowSwitcherInputSuppressor m_windowSwitcherInputSuppressor;
    // Main thread: the swipes' events, with their haptics and the gate's third check.
    WindowSwitcherSwipeApplier m_windowSwitcherSwipeApplier;
    TopEdgeKeymapSwipeApplier m_topEdgeKeymapSwipeApplier;
    // The pinch's way to the launcher on the main thread.
    RawContactPinchLauncher m_pinchLauncher;
    // The queue's.
    TopEdgeKeymapSwipeStep m_topEdgeKeymapSwipe;

    // Ended first in the destructor, so that no work of it runs on the state around it.
    std::unique_ptr<WorkQueue> m_queue;
    // The queue's; it times its settle through the queue.
    RawContactPinch m_pinch;
};

} // namespace quillora
