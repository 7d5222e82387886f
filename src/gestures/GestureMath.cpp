/*
 * Reduces finger vectors and positions to single numbers for the pinch recognizers. Angles come
 * from atan2, are averaged in radians and are then converted to degrees. Vectors shorter than the
 * minimum are left out of every average.
 */
#include "gestures/GestureMath.h"

#include <cmath>
#include <numbers>

namespace quillora::GestureMath {

namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;
// Below this the unit vectors cancel out and their sum has no meaningful direction.
constexpr double minimumDirectionSumLength = 0.0001;

double length(const QPointF& vector)
{
    return std::hypot(vector.x(), vector.y());
}

// Written so that a vector with a coordinate that is not a number never qualifies.
bool isLongEnough(double magnitude, double minimumMagnitude)
{
    return magnitude >= minimumMagnitude;
}

} // namespace

std::optional<double> averageAngleFromHorizontalDegrees(const QList<QPointF>& vectors, double minimumMagnitude)
{
    double sum = 0;
    int count = 0;
    for (const QPointF& vector : vectors) {
        if (!isLongEnough(length(vector), minimumMagnitude))
            continue;
        // Absolute values fold every direction into the first quadrant: (1, 0) and (0, -1) give 0
        // and 90 degrees, mean 45.
        sum += std::atan2(std::abs(vector.y()), std::abs(vector.x()));
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    return sum / count * degreesPerRadian;
}

std::optional<double> averageDirectionErrorDegrees(const QList<QPointF>& vectors, double minimumMagnitude)
{
    QList<double> directions;
    QPointF unitSum;
    for (const QPointF& vector : vectors) {
        const double magnitude = length(vector);
        // A motionless finger has no direction (its unit vector would be 0 / 0).
        if (!isLongEnough(magnitude, minimumMagnitude) || magnitude == 0)
            continue;
        directions.append(std::atan2(vector.y(), vector.x()));
        // Summing unit vectors gives each qualifying finger equal weight in the mean direction,
        // whatever its length.
        unitSum += vector / magnitude;
    }
    // Opposite motions, such as two fingers moving apart, sum to nearly zero and yield none rather
    // than an arbitrary mean.
    if (directions.isEmpty() || length(unitSum) < minimumDirectionSumLength)
        return std::nullopt;

    const double mean = std::atan2(unitSum.y(), unitSum.x());
    double errorSum = 0;
    for (const double direction : std::as_const(directions)) {
        const double difference = direction - mean;
        // atan2 of the sine and cosine wraps the difference into -180..180 degrees, so a
        // difference of 350 degrees counts as 10.
        errorSum += std::abs(std::atan2(std::sin(difference), std::cos(difference)));
    }
    // For (1, 0) and (0, 1) the mean is 45 degrees and each vector is 45 off, so the result is 45.
    return errorSum / double(directions.size()) * degreesPerRadian;
}

QPointF centroid(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    QPointF sum;
    for (const QPointF& point : points)
        sum += point;
    return sum / double(points.size());
}

double averageRadius(const QList<QPointF>& points, const QPointF& center)
{
    if (points.isEmpty())
        return 0;
    double sum = 0;
    for (const QPointF& point : points)
        sum += length(point - center);
    return sum / double(points.size());
}

} // namespace quillora::GestureMath
