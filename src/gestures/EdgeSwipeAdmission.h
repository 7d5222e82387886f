#pragma once

#include "gestures/TwoFingerEdgeContact.h"

#include <QHash>
#include <QList>
#include <QPointF>

#include <cstdint>

namespace quillora {

/// What the two edge swipes share once their contact recognizer has admitted a pair: where the
/// pair is, and whether its fingers move in the swipe's direction cleanly enough to count.
namespace EdgeSwipeAdmission {

/// How far every finger must travel in the swipe's direction before the swipe counts; sideways
/// drift up to this much is tolerated until then.
inline constexpr double minimumTravel = 0.025;

/// The way an edge swipe goes: right from the left edge, down from the top edge (y falls).
enum class Direction { right, down };

enum class Movement {
    /// A finger has no start position: judge again on a later frame.
    unknownContact,
    /// A finger went back more than the tolerance, drifted sideways more than `minimumTravel`
    /// before travelling that far, or afterwards sideways more than it travelled.
    stray,
    /// Every finger is on its way, not all of them `minimumTravel` yet.
    underway,
    /// Every finger has travelled at least `minimumTravel`.
    travelled,
};

/// The mean position of the contacts; (0, 0) for none.
QPointF meanPosition(const QList<TwoFingerEdgeContact>& contacts);

/// Judges each contact, in order, against its start position; the first unknown or stray one
/// decides.
Movement judgeMovement(const QList<TwoFingerEdgeContact>& contacts, const QHash<std::int32_t, QPointF>& startPositions,
                       Direction direction, double backwardTolerance);

} // namespace EdgeSwipeAdmission

} // namespace quillora
