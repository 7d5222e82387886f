#pragma once

#include <QList>
#include <QPointF>

#include <optional>

namespace quillora {

/// Geometry of a set of finger motions or positions, for the pinch recognizers. Vectors and points
/// are pairs of doubles.
namespace GestureMath {

/// The mean angle of the vectors at least `minimumMagnitude` long from the horizontal, in degrees:
/// 0 for horizontal and 90 for vertical motion, whichever way it points. None when no vector is
/// long enough.
std::optional<double> averageAngleFromHorizontalDegrees(const QList<QPointF>& vectors, double minimumMagnitude);

/// How far, on average, the vectors at least `minimumMagnitude` long point away from their mean
/// direction, in degrees: 0 when all point the same way, about 90 when they spread out from a
/// centre. None when no vector is long enough or their directions cancel out (no mean direction).
std::optional<double> averageDirectionErrorDegrees(const QList<QPointF>& vectors, double minimumMagnitude);

/// The mean of the points; (0, 0) for none.
QPointF centroid(const QList<QPointF>& points);

/// The mean distance of the points from `center`; 0 for none.
double averageRadius(const QList<QPointF>& points, const QPointF& center);

} // namespace GestureMath

} // namespace quillora
