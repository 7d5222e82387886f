#pragma once

#include <QList>
#include <QPointF>

namespace quillora {

/// Both pinch recognizers step aside for the system's four- and five-finger swipes between
/// desktops: fingers that slide mostly horizontally, or all the same way, are not a pinch.
namespace WorkspaceSwipeMotion {

/// Motion shorter than this between two frames is not movement.
inline constexpr double minimumMovement = 0.0008;
inline constexpr double maximumAngleFromHorizontalDegrees = 15;
inline constexpr double maximumDirectionErrorDegrees = 25;

/// The fingers' motions since their previous positions (one per finger that has one): true when
/// more than two of them are at least `minimumMovement` long and those move, on average, within
/// 15° of horizontal or within 25° of their common direction.
bool looksLikeWorkspaceSwipe(const QList<QPointF>& deltas);

} // namespace WorkspaceSwipeMotion

} // namespace quillora
