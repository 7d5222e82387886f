/*
 * Runs the event-based pinch fallback. start builds a capture panel per screen and installs two
 * gesture monitors, whose deliveries handleGestureEvent turns into finger samples. Samples and
 * resets go to the serial detection queue, the only code that touches the shared detector. A
 * triggered action is posted back to the main thread, where the launcher is shown or hidden. Queue
 * work holds the detector weakly and the manager through a QPointer, so work that runs later finds
 * them gone and does nothing.
 */
#include "gestures/GestureManager.h"

#include "gestures/GestureWindowController.h"
#include "input/GlobalInputSafety.h"
#include "launcher/OverlayManager.h"
#include "platform/Displays.h"
#include "platform/Platform.h"

namespace quillora {

GestureManager::GestureManager(SettingsStore& settings, OverlayManager& overlayManager, const Services& services,
                               QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_overlayManager(&overlayManager),
      m_services(services),
      m_detection(std::make_shared<Detection>()),
      m_detectionQueue(QStringLiteral("Quillora.gesture.detection"), 1, services.scheduler, services.queueMode)
{ }

GestureManager::~GestureManager()
{
    // Removes the monitors and closes the panels before the members are destroyed.
    stop();
}

void GestureManager::showLauncher(OverlayManager* overlayManager)
{
    if (overlayManager)
        overlayManager->show();
}

void GestureManager::hideLauncher(OverlayManager* overlayManager)
{
    // The manager's hide announces and clears its flag whether or not the launcher shows.
    if (overlayManager)
        overlayManager->hide();
}

void GestureManager::start()
{
    // Without this guard a second start would add a second pair of monitors and a second screen
    // connection.
    if (m_didStart)
        return;
    m_didStart = true;
    rebuildWindows();

    platform::GestureEvents& events = *m_services.platform.gestureEvents;
    // The monitors hold a guarded pointer, so deliveries that arrive after the manager is
    // destroyed are dropped.
    QPointer<GestureManager> self(this);
    m_localGestureMonitor = events.addLocalMonitor(platform::GestureEvents::gestureMask,
                                                   [self](const platform::GestureEvents::Event& event) {
                                                       if (self)
                                                           self->handleGestureEvent(event, QStringLiteral("local"));
                                                   });
    m_globalGestureMonitor = events.addGlobalMonitor(platform::GestureEvents::gestureMask,
                                                     [self](const platform::GestureEvents::Event& event) {
                                                         if (self)
                                                             self->handleGestureEvent(event, QStringLiteral("global"));
                                                     });
    // With the manager as context, the connection also ends when the manager is destroyed; stop
    // disconnects it explicitly.
    m_screenObserver = connect(m_services.platform.displays, &platform::Displays::screensChanged, this,
                               &GestureManager::rebuildWindows);
}

void GestureManager::stop()
{
    m_didStart = false;
    platform::GestureEvents& events = *m_services.platform.gestureEvents;
    // Only nonzero references are removed, so stop does nothing harmful when never started or when
    // called twice.
    if (m_localGestureMonitor)
        events.removeMonitor(m_localGestureMonitor);
    if (m_globalGestureMonitor)
        events.removeMonitor(m_globalGestureMonitor);
    m_localGestureMonitor = 0;
    m_globalGestureMonitor = 0;
    disconnect(m_screenObserver);
    m_screenObserver = {};
    for (const auto& controller : m_windowControllers)
        controller->close();
    m_windowControllers.clear();
    resetDetectionState();
}

void GestureManager::rebuildWindows()
{
    for (const auto& controller : m_windowControllers)
        controller->close();
    // The new list is built whole and then moved in, which destroys the old controllers that were
    // closed above.
    std::vector<std::unique_ptr<GestureWindowController>> controllers;
    // Each callback keeps its own guarded copy. A panel pinch after the overlay manager is
    // destroyed then passes null and does nothing.
    QPointer<OverlayManager> launcher = m_overlayManager;
    for (const platform::Screen& screen : m_services.platform.displays->screens()) {
        controllers.push_back(std::make_unique<GestureWindowController>(
            screen.frame, m_settings, *m_services.platform.gestureEvents, [launcher] { showLauncher(launcher); },
            [launcher] { hideLauncher(launcher); }));
    }
    m_windowControllers = std::move(controllers);
}

void GestureManager::resetDetectionState()
{
    // The reset runs on the queue, after any samples already submitted, because only the queue
    // touches the detector.
    std::weak_ptr<Detection> detection = m_detection;
    m_detectionQueue.async([detection] {
        if (const auto state = detection.lock())
            state->detector.reset();
    });
}

void GestureManager::handleGestureEvent(const platform::GestureEvents::Event& event, const QString& source)
{
    // The source and the magnification take no part in the decision.
    Q_UNUSED(source);
    // A gesture's begin or end clears the radius, the positions and the workspace-swipe latch, so
    // each gesture starts fresh.
    if (event.type == platform::GestureEvents::beginGesture || event.type == platform::GestureEvents::endGesture) {
        resetDetectionState();
        return;
    }
    QList<GesturePinchDetector::Sample> samples;
    // Only touches in a touching phase become samples, so a finger resting still counts and lifted
    // ones drop out; three touching fingers and one ending give three samples.
    for (const platform::GestureEvents::Touch& touch : event.touches)
        if (quint32(touch.phase) & platform::GestureEvents::touchingPhases)
            samples.append({touch.identity, touch.normalizedPosition});
    std::weak_ptr<Detection> detection = m_detection;
    QPointer<GestureManager> self(this);
    const double timestamp = event.timestamp;
    // The samples are moved into the work item, and the touch count handed on is the number of
    // samples kept.
    m_detectionQueue.async([this, detection, samples = std::move(samples), timestamp, self] {
        // The manager may be gone by now; its state then is too and nothing below runs.
        if (const auto state = detection.lock())
            handleSamples(*state, samples, int(samples.size()), timestamp, self);
    });
}

void GestureManager::handleSamples(Detection& detection, const QList<GesturePinchDetector::Sample>& samples,
                                   int touchCount, double timestamp, QPointer<GestureManager> self) const
{
    // An empty delivery or a closed gate leaves the state as it is.
    if (touchCount == 0 || !m_services.safety.isEnabled())
        return;
    const auto action = detection.detector.handle(samples, touchCount, timestamp, m_settings);
    if (action == GesturePinchDetector::Action::none)
        return;
    // The queue is not the main thread, so the launcher action is posted to the scheduler and
    // dropped if the manager is gone by then.
    m_services.scheduler.post([self, action] {
        if (!self)
            return;
        if (action == GesturePinchDetector::Action::showLauncher)
            showLauncher(self->m_overlayManager);
        else
            hideLauncher(self->m_overlayManager);
    });
}

} // namespace quillora
