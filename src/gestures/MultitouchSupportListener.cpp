/*
 * Reads raw trackpad contacts and turns them into gestures. It opens the multitouch library
 * through the platform layer and registers a frame callback on each trackpad it finds, again every
 * 2 seconds. Each frame is decoded on the library's thread and handed to a serial queue, which
 * feeds the window switcher's edge swipe, then the top-edge Keymap swipe, then the pinch. Their
 * events are posted to the main scheduler behind a `QPointer`, so work for a destroyed listener is
 * skipped. The recognizers, the edge-repeat and watchdog timers and the suppression flag belong to
 * the queue; `start` must succeed before any frame arrives.
 */
#include "gestures/MultitouchSupportListener.h"

#include "gestures/TwoFingerEdgeContact.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"
#include "platform/EventTaps.h"
#include "platform/Platform.h"
#include "switcher/RecentWindowsStore.h"
#include "switcher/WindowSwitcherCursorController.h"
#include "switcher/WindowSwitcherOverlayManager.h"

#include <algorithm>

namespace quillora {

using platform::Multitouch;

// Members are built in their declaration order, not the order of this list. The swipe applier
// needs the haptic feedback built before it, and `m_pinch` dereferences `m_queue`, so both must
// stay declared earlier in the header.
MultitouchSupportListener::MultitouchSupportListener(SettingsStore& settings, OverlayManager& overlayManager,
                                                     WindowSwitcherOverlayManager* windowSwitcherOverlayManager,
                                                     KeymapOverlayControl* keymapOverlayManager,
                                                     const Services& services, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_overlayManager(&overlayManager),
      m_windowSwitcherOverlayManager(windowSwitcherOverlayManager),
      m_keymapOverlayManager(keymapOverlayManager),
      m_services(services),
      m_multitouch(*services.platform.multitouch),
      m_self(this),
      m_windowSwitcherHapticFeedback(*services.platform.haptics, services.scheduler, services.clock),
      m_keymapGestureHapticFeedback(*services.platform.haptics, services.scheduler, services.clock),
      m_windowSwitcherInputSuppressor(std::make_unique<WindowSwitcherCursorController>(*services.platform.pointer),
                                      services.safety, *services.platform.eventTaps, services.scheduler),
      m_windowSwitcherSwipeApplier(settings, services.safety, m_windowSwitcherHapticFeedback,
                                   windowSwitcherOverlayManager),
      m_topEdgeKeymapSwipeApplier(settings, services.safety, m_keymapGestureHapticFeedback, &overlayManager,
                                  keymapOverlayManager),
      m_pinchLauncher(&overlayManager, services.safety, services.platform, services.scheduler),
      m_topEdgeKeymapSwipe(settings),
      m_queue(std::make_unique<WorkQueue>(QStringLiteral("Quillora.multitouch"), 1, services.scheduler,
                                          services.queueMode)),
      m_pinch(settings, *m_queue, m_pinchLauncher)
{
    // Without a switcher no window count is followed, and the recognizer keeps whatever count it
    // starts with.
    if (!windowSwitcherOverlayManager)
        return;
    // The held-edge steps and the last card depend on how many windows the switcher lists.
    const auto windowCountChanged = [this](int count) {
        // `m_lastWindowCount` starts at -1, so the first call always passes. Later calls with an
        // unchanged count queue no work.
        if (count == m_lastWindowCount)
            return;
        // Touched only on the main thread: here in the constructor and from the store's signal.
        // The recognizer itself is changed only on the queue.
        m_lastWindowCount = count;
        m_queue->async([this, count] {
            m_windowSwitcherSwipeRecognizer.setWindowCount(count);
            updateEdgeRepeatTimer();
        });
    };
    // The connection uses `this` as its context, so it ends with the listener.
    RecentWindowsStore& store = windowSwitcherOverlayManager->store();
    connect(&store, &RecentWindowsStore::windowsChanged, this,
            [windowCountChanged](const QList<RecentWindow>& windows) { windowCountChanged(int(windows.size())); });
    // The signal reports only changes, so the current count is pushed once at the start.
    windowCountChanged(int(store.windows().size()));
}

MultitouchSupportListener::~MultitouchSupportListener()
{
    // Frames are cut off first, so that nothing new is queued while the rest is torn down.
    m_multitouch.forgetContactFrameCallbacks(this);
    m_deviceRescanTimer.cancel();
    // The queue ends before the timers are cancelled, so no queued task outlives the state it
    // uses.
    m_queue.reset();
    m_edgeRepeatTimer.cancel();
    m_frameWatchdog.cancel();
}

// Start and devices.

bool MultitouchSupportListener::start()
{
    if (m_started)
        return true;
    // Cleared again on failure, so a failed start leaves the listener stopped and a later call
    // retries.
    m_started = true;
    if (!loadFramework() || !m_functions.createList || !m_functions.registerCallback || !m_functions.deviceStart) {
        m_started = false;
        return false;
    }
    // `sync` runs the first registration on the queue, which owns the device bookkeeping, and
    // waits for it before `start` returns.
    m_queue->sync([this] { registerCurrentDevices(); });
    startDeviceRescanTimer();
    m_windowSwitcherInputSuppressor.start();
    return true;
}

bool MultitouchSupportListener::loadFramework()
{
    // Why the loader failed does not matter: the gesture manager takes over either way.
    QString ignoredError;
    // A library reference of 0 means loading failed.
    m_library = m_multitouch.openLibrary(QLatin1String(Multitouch::frameworkPath), Multitouch::loadNow, &ignoredError);
    if (m_library == 0)
        return false;
    // Each entry records only whether the symbol exists. `deviceID` is optional: without it,
    // devices are registered only in the first pass.
    m_functions.createList = m_multitouch.hasFunction(m_library, Multitouch::createListFunction);
    m_functions.registerCallback = m_multitouch.hasFunction(m_library, Multitouch::registerCallbackFunction);
    m_functions.deviceStart = m_multitouch.hasFunction(m_library, Multitouch::deviceStartFunction);
    m_functions.isBuiltIn = m_multitouch.hasFunction(m_library, Multitouch::isBuiltInFunction);
    m_functions.deviceID = m_multitouch.hasFunction(m_library, Multitouch::deviceIDFunction);
    return m_functions.createList && m_functions.registerCallback && m_functions.deviceStart && m_functions.isBuiltIn;
}

void MultitouchSupportListener::registerCurrentDevices()
{
    const std::optional<QList<Multitouch::DeviceRef>> devices = m_multitouch.createDeviceList();
    // A list that cannot be built changes nothing: the known IDs stay, and the first pass is not
    // counted as done.
    if (!devices)
        return;
    QSet<quint64> seen;
    for (const Multitouch::DeviceRef device : *devices) {
        if (device == 0)
            continue;
        quint64 identifier = 0;
        // A device counts as identified only when the ID function exists, the call returns 0 and
        // the ID is non-zero.
        const bool identified =
            m_functions.deviceID && m_multitouch.deviceID(device, &identifier) == 0 && identifier != 0;
        if (identified) {
            seen.insert(identifier);
            // An already registered trackpad is skipped, so its frames are not delivered twice.
            if (m_registeredDeviceIDs.contains(identifier))
                continue;
            m_registeredDeviceIDs.insert(identifier);
        } else if (m_didRegisterInitialDevices) {
            // Without an identifier a later pass cannot tell it from the one registered before.
            continue;
        }
        // The callback is registered before the device starts, so its first frames are not lost.
        m_multitouch.registerContactFrameCallback(device, &MultitouchSupportListener::frameCallback, this);
        m_multitouch.startDevice(device, Multitouch::defaultRunMode);
    }
    // A trackpad missing from this pass registers again when it comes back.
    m_registeredDeviceIDs.intersect(seen);
    // Set even when the list was empty, so later passes skip unidentified devices.
    m_didRegisterInitialDevices = true;
}

void MultitouchSupportListener::startDeviceRescanTimer()
{
    if (m_deviceRescanTimer.isValid())
        return;
    QPointer<MultitouchSupportListener> self = m_self;
    // The timer fires on the main scheduler; the registration itself is hopped onto the queue.
    m_deviceRescanTimer = m_services.scheduler.repeating(deviceRescanInterval, [self] {
        if (self)
            self->m_queue->async([listener = self.data()] { listener->registerCurrentDevices(); });
    });
}

// Frames.

void MultitouchSupportListener::frameCallback(Multitouch::DeviceRef device, const void* records, qint32 count,
                                              double timestamp, qint32 frame, void* context)
{
    Q_UNUSED(frame);
    // `context` is the `this` passed at registration.
    static_cast<MultitouchSupportListener*>(context)->handleFrame(device, records, count, timestamp);
}

void MultitouchSupportListener::handleFrame(Multitouch::DeviceRef device, const void* records, qint32 count,
                                            double timestamp)
{
    // A closed gate, or no way to ask whether a trackpad is built in, drops the frame here without
    // queuing anything.
    if (!m_services.safety.isEnabled() || !m_functions.isBuiltIn)
        return;
    const bool isBuiltIn = m_multitouch.isBuiltIn(device);
    // The library's buffer is read here and never again: it is only lent for the callback. A
    // count that makes no sense is an empty frame.
    if (count < 0 || !records)
        count = 0;
    QList<MTTouch> touches;
    touches.reserve(count);
    const auto* bytes = static_cast<const std::byte*>(records);
    // Records sit `contactRecordSize` bytes apart. `decode` builds an `MTTouch` from each, so the
    // queued work never reads the lent buffer.
    for (qint32 i = 0; i < count; ++i)
        touches.append(MTTouch::decode(bytes + i * Multitouch::contactRecordSize));
    QList<MTTouch> touching;
    touching.reserve(count);
    std::copy_if(touches.cbegin(), touches.cend(), std::back_inserter(touching),
                 [](const MTTouch& touch) { return touch.isTouching(); });

    // The gate is checked again on the queue, since it may close between handing the frame over
    // and running it.
    m_queue->async([this, touches = std::move(touches), touching = std::move(touching), timestamp, isBuiltIn] {
        if (!m_services.safety.isEnabled())
            return;
        // The watchdog measures silence on the clock's uptime, not on the library's frame
        // timestamps.
        m_lastFrameUptime = m_services.clock.uptime();
        // The swipes see every record of the frame, whatever its state; the pinch only the
        // fingers on the surface.
        handleWindowSwitcherSwipe(touches, timestamp, isBuiltIn);
        handleTopEdgeKeymapSwipe(touches, timestamp);
        handleTouches(touching, int(touching.size()), timestamp);
    });
}

void MultitouchSupportListener::handleWindowSwitcherSwipe(const QList<MTTouch>& touches, double timestamp,
                                                          bool isBuiltIn)
{
    const QList<TwoFingerEdgeContact> contacts = TwoFingerEdgeContact::fromTouches(touches);
    WindowSwitcherSwipeRecognizer& recognizer = m_windowSwitcherSwipeRecognizer;
    WindowSwitcherSwipeRecognizer::Events events;
    if (!m_settings.enableWindowSwitcherSwipe()) {
        // Turning the swipe off resets the recognizer; whatever events the reset reports are still
        // applied below.
        events = recognizer.reset();
    } else {
        // Read afresh on every frame, so that a change applies to the next one.
        const double area = isBuiltIn ? m_settings.windowSwitcherSwipeBuiltInDetectionArea()
                                      : m_settings.windowSwitcherSwipeExternalDetectionArea();
        // Settings are bounded before use: the area to 0...1, the grace period and threshold to at
        // least 0, the step width to at least 0.001.
        recognizer.setLeftEdgeMaximumX(std::clamp(area, 0.0, 1.0));
        recognizer.setSecondFingerGracePeriod(std::max(0.0, m_settings.windowSwitcherSwipeToleranceDuration()));
        recognizer.setTriggerOffsetThreshold(std::max(0.0, m_settings.windowSwitcherSwipeTriggerOffsetThreshold()));
        recognizer.setWindowOffset(std::max(0.001, m_settings.windowSwitcherSwipeStepWidth()));
        // A key pressed less than `typingInterval` seconds ago counts as typing, and the
        // recognizer is told so.
        const bool isTyping = m_services.platform.eventTaps->secondsSinceLastEventType(
                                  platform::EventTaps::SourceState::combinedSession, platform::EventTaps::keyDown)
            < typingInterval;
        events = recognizer.update(contacts, timestamp, isTyping);
    }
    updateEdgeRepeatTimer();

    WindowSwitcherInputSuppressionLifecycle& lifecycle = m_windowSwitcherInputSuppressionLifecycle;
    // Suppression begins only on a `began` event while not already active, and the watchdog is
    // armed at the same moment.
    if (events.contains(WindowSwitcherSwipeEvent::began()) && !lifecycle.isActive) {
        lifecycle.isActive = true;
        m_windowSwitcherInputSuppressor.beginSuppression();
        armFrameWatchdog(frameSilenceLimit);
    } else {
        // Every other frame tries to end suppression; it ends only once the recognizer has left
        // the active phase.
        endSuppressionUnlessSwiping();
    }

    if (!events.isEmpty())
        applyWindowSwitcherSwipeEvents(events);
}

void MultitouchSupportListener::handleTopEdgeKeymapSwipe(const QList<MTTouch>& touches, double timestamp)
{
    const TopEdgeKeymapSwipeRecognizer::Events events = m_topEdgeKeymapSwipe.handle(touches, timestamp);
    if (events.isEmpty())
        return;
    // The events are copied into the task. A listener destroyed before it runs is skipped.
    m_services.scheduler.post([self = m_self, events] {
        if (self)
            self->m_topEdgeKeymapSwipeApplier.applyTopEdgeKeymapSwipeEvents(events);
    });
}

void MultitouchSupportListener::handleTouches(const QList<MTTouch>& touches, int touchCount, double timestamp)
{
    // `touchCount` is the number of records still touching, the same list the pinch receives.
    m_pinch.handleTouches(touches, touchCount, timestamp);
}

void MultitouchSupportListener::applyWindowSwitcherSwipeEvents(const WindowSwitcherSwipeRecognizer::Events& events)
{
    m_services.scheduler.post([self = m_self, events] {
        if (self)
            self->m_windowSwitcherSwipeApplier.applyWindowSwitcherSwipeEvents(events);
    });
}

// The held edge.

void MultitouchSupportListener::updateEdgeRepeatTimer()
{
    const std::optional<WindowSwitcherDirection> direction = m_windowSwitcherSwipeRecognizer.repeatingEdgeDirection();
    // An unchanged direction keeps the running timer, so frames do not restart its 0.2-second
    // cadence.
    if (direction == m_repeatingEdge)
        return;
    m_edgeRepeatTimer.cancel();
    m_edgeRepeatTimer = {};
    m_repeatingEdge = direction;
    if (!direction)
        return;
    // Every `edgeRepeatInterval` seconds, the repeat is hopped onto the queue.
    m_edgeRepeatTimer = m_services.scheduler.repeating(edgeRepeatInterval, [self = m_self] {
        if (self)
            self->m_queue->async([listener = self.data()] { listener->repeatHeldEdge(); });
    });
}

void MultitouchSupportListener::repeatHeldEdge()
{
    const WindowSwitcherSwipeRecognizer::Events events = m_windowSwitcherSwipeRecognizer.repeatHeldEdge();
    // A repeat may take the swipe off the edge, so the timer follows the recognizer again.
    updateEdgeRepeatTimer();
    if (events.isEmpty())
        return;
    m_services.scheduler.post([self = m_self, events] {
        if (!self)
            return;
        const WindowSwitcherOverlayManager* switcher = self->m_windowSwitcherOverlayManager;
        // The setting and the switcher's visibility are checked on the main thread, where the
        // events would be applied.
        if (self->m_settings.enableWindowSwitcherSwipe() && switcher && switcher->isVisible()) {
            self->m_windowSwitcherSwipeApplier.applyWindowSwitcherSwipeEvents(events);
            return;
        }
        // The switcher went away (or the swipe was turned off) while the fingers rest at the edge:
        // the swipe is over, and so is its hold on the pointer.
        self->m_queue->async([listener = self.data()] {
            listener->m_windowSwitcherSwipeRecognizer.reset();
            listener->updateEdgeRepeatTimer();
            listener->endSuppressionUnlessSwiping();
        });
    });
}

// The pointer's suppression.

void MultitouchSupportListener::endSuppressionUnlessSwiping()
{
    WindowSwitcherInputSuppressionLifecycle& lifecycle = m_windowSwitcherInputSuppressionLifecycle;
    // Does nothing while no suppression is held, or while the switcher swipe is still active.
    if (!lifecycle.isActive || m_windowSwitcherSwipeRecognizer.phase() == WindowSwitcherSwipePhase::active)
        return;
    lifecycle.isActive = false;
    m_frameWatchdog.cancel();
    m_frameWatchdog = {};
    m_windowSwitcherInputSuppressor.endSuppressionAfterMomentum();
}

void MultitouchSupportListener::armFrameWatchdog(double delay)
{
    // One look per silence limit rather than a timer per frame: frames come 120 times a second.
    m_frameWatchdog.cancel();
    // The delay runs on the main scheduler; the check itself runs on the queue, where
    // `m_lastFrameUptime` is written.
    m_frameWatchdog = m_services.scheduler.postAfter(delay, [self = m_self] {
        if (self)
            self->m_queue->async([listener = self.data()] { listener->checkFrameWatchdog(); });
    });
}

void MultitouchSupportListener::checkFrameWatchdog()
{
    if (!m_windowSwitcherInputSuppressionLifecycle.isActive)
        return;
    // Example: frames stop at uptime 10.0 and the watchdog, armed at 9.8, looks at 10.3. The
    // silence of 0.3 re-arms it for 0.2; at 10.5 the silence reaches 0.5 and the swipe is given
    // up.
    const double silence = m_services.clock.uptime() - m_lastFrameUptime;
    if (silence < frameSilenceLimit) {
        armFrameWatchdog(frameSilenceLimit - silence);
        return;
    }
    // The trackpad is gone with the fingers on it. The swipe is forgotten as lifted fingers
    // would end it, without its commit: the switcher stays for the keyboard and the mouse.
    m_windowSwitcherSwipeRecognizer.reset();
    updateEdgeRepeatTimer();
    endSuppressionUnlessSwiping();
}

// Suspension.

void MultitouchSupportListener::suspendInputMonitoring()
{
    // The suppressor stops at once on the main thread; the gesture state is cleared on the queue,
    // which owns it.
    m_windowSwitcherInputSuppressor.stop();
    m_queue->async([this] {
        m_edgeRepeatTimer.cancel();
        m_edgeRepeatTimer = {};
        m_repeatingEdge = std::nullopt;
        m_frameWatchdog.cancel();
        m_frameWatchdog = {};
        // What the swipes would report on being forgotten is dropped: nothing is finished.
        m_windowSwitcherSwipeRecognizer.reset();
        m_topEdgeKeymapSwipe.reset();
        m_pinch.reset();
        // A frame handed over before the suspension may have begun suppression after the
        // suppressor stopped; ending it here releases the cursor it froze.
        if (m_windowSwitcherInputSuppressionLifecycle.isActive)
            m_windowSwitcherInputSuppressor.endSuppressionAfterMomentum();
        // Cleared even when no suppression was held, so the next `began` event can start one.
        m_windowSwitcherInputSuppressionLifecycle.isActive = false;
    });
}

} // namespace quillora
