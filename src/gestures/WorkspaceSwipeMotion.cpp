/*
 * Decides whether per-finger frame deltas look like a multi-finger desktop swipe rather than a
 * pinch. Motions shorter than minimumMovement are dropped first, then either of two GestureMath
 * angle tests can accept.
 */
#include "gestures/WorkspaceSwipeMotion.h"

#include "gestures/GestureMath.h"

#include <cmath>

namespace quillora::WorkspaceSwipeMotion {

bool looksLikeWorkspaceSwipe(const QList<QPointF>& deltas)
{
    QList<QPointF> moving;
    for (const QPointF& delta : deltas)
        if (std::hypot(delta.x(), delta.y()) >= minimumMovement)
            moving.append(delta);
    // One or two fingers moving on their own say nothing about the hand.
    if (moving.size() < 3)
        return false;
    // The common-direction test runs only when this horizontal test fails or yields no angle, so a
    // diagonal swipe whose fingers all move alike still counts.
    const auto angle = GestureMath::averageAngleFromHorizontalDegrees(moving, minimumMovement);
    if (angle && *angle <= maximumAngleFromHorizontalDegrees)
        return true;
    const auto error = GestureMath::averageDirectionErrorDegrees(moving, minimumMovement);
    return error && *error <= maximumDirectionErrorDegrees;
}

} // namespace quillora::WorkspaceSwipeMotion
