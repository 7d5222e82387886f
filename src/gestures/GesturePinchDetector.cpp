#include "gestures/GesturePinchDetector.h"

#include "gestures/GestureMath.h"
#include "gestures/WorkspaceSwipeMotion.h"
#include "input/SettingsStore.h"

#include <cmath>

namespace quillora {

void GesturePinchDetector::reset()
{
    m_lastRadius.reset();
    m_lastPositionsByIdentity.clear();
    m_ignoringWorkspaceSwipe = false;
}

void GesturePinchDetector::recordPositions(const QList<Sample>& samples)
{
    for (const Sample& sample : samples)
        m_lastPositionsByIdentity.insert(sample.identity, sample.position);
}

bool GesturePinchDetector::isWorkspaceSwipe(const QList<Sample>& samples) const
{
    QList<QPointF> deltas;
    for (const Sample& sample : samples) {
        const auto last = m_lastPositionsByIdentity.constFind(sample.identity);
        if (last != m_lastPositionsByIdentity.cend())
            deltas.append(sample.position - *last);
    }
    return WorkspaceSwipeMotion::looksLikeWorkspaceSwipe(deltas);
}

GesturePinchDetector::Action GesturePinchDetector::handle(const QList<Sample>& samples, int touchCount,
                                                          double timestamp, const SettingsStore& settings)
{
    if (!settings.isTouchCountAllowed(touchCount)) {
        reset();
        return Action::none;
    }

    // Fingers sliding together, as in the system's swipe between desktops, are not a pinch; the
    // latch holds for the rest of the gesture.
    if (touchCount >= 4 && !m_ignoringWorkspaceSwipe && isWorkspaceSwipe(samples)) {
        m_ignoringWorkspaceSwipe = true;
        m_lastRadius.reset();
        recordPositions(samples);
        return Action::none;
    }
    if (m_ignoringWorkspaceSwipe) {
        recordPositions(samples);
        return Action::none;
    }

    QList<QPointF> points;
    points.reserve(samples.size());
    for (const Sample& sample : samples)
        points.append(sample.position);
    const double radius = GestureMath::averageRadius(points, GestureMath::centroid(points));

    // Consecutive deliveries are compared, not the start of the gesture: the change has to
    // happen from one delivery to the next.
    Action action = Action::none;
    if (m_lastRadius) {
        const double change = radius - *m_lastRadius;
        if (std::abs(change) >= settings.pinchThreshold()
            && timestamp - m_lastTriggerTime >= settings.debounceInterval()) {
            if (change < 0 && settings.enablePinchIn())
                action = Action::showLauncher;
            else if (change > 0 && settings.enablePinchOut())
                action = Action::hideLauncher;
            // A crossing in a direction that is switched off still starts a new interval.
            m_lastTriggerTime = timestamp;
        }
    }
    m_lastRadius = radius;
    recordPositions(samples);
    return action;
}

} // namespace quillora
