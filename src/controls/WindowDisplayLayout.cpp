/*
 * Picks the display neighbouring a window's display and places the window on it. `destination`
 * scans the visible frames for those whose centre lies past the source's centre along the
 * direction, keeping the one nearest by straight-line centre distance. `frame` then maps the
 * window onto that frame one axis at a time.
 */
#include "controls/WindowDisplayLayout.h"

#include <algorithm>
#include <cmath>

namespace quillora::WindowDisplayLayout {

namespace {

// Only the direction's own axis is compared, and a centre equal to the source's on that axis is
// not beyond it.
bool liesBeyond(const QPointF& centre, const QPointF& sourceCentre, WindowGrid::Direction direction)
{
    using Direction = WindowGrid::Direction;
    switch (direction) {
    case Direction::left:
        return centre.x() < sourceCentre.x();
    case Direction::right:
        return centre.x() > sourceCentre.x();
    case Direction::up:
        return centre.y() < sourceCentre.y();
    case Direction::down:
        return centre.y() > sourceCentre.y();
    }
    return false;
}

// Where the window's free space on one axis is, from 0 (at the start) to 1 (at the end); the
// middle when there is none.
double fraction(double position, double length, double sourcePosition, double sourceLength)
{
    // A window as long as the source, or longer, has no free space to share. For example, length
    // 1000 on a source of 1000 gives 0.5.
    if (!(sourceLength > length))
        return 0.5;
    // For example, a window at x 300, 400 wide, on a source at x 100, 1000 wide, gives (300 − 100)
    // / 600 = 1/3.
    const double value = (position - sourcePosition) / (sourceLength - length);
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
}

} // namespace

std::optional<QRectF> destination(const QRectF& source, const QList<QRectF>& visibleFrames,
                                  WindowGrid::Direction direction)
{
    const QPointF sourceCentre = source.center();
    std::optional<QRectF> best;
    double bestDistance = 0;
    for (const QRectF& candidate : visibleFrames) {
        if (candidate == source || !liesBeyond(candidate.center(), sourceCentre, direction))
            continue;
        const QPointF offset = candidate.center() - sourceCentre;
        const double distance = std::hypot(offset.x(), offset.y());
        // `bestDistance` is read only once `best` holds a value, so its starting 0 never wins.
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

QRectF frame(const QRectF& window, const QRectF& source, const QRectF& destination)
{
    const double fx = fraction(window.x(), window.width(), source.x(), source.width());
    const double fy = fraction(window.y(), window.height(), source.y(), source.height());
    // For example, fx 1/3 on a destination at x 2000, 1600 wide, with the window 400 wide, gives
    // 2000 + 1200 / 3 = 2400. With no free space, the window sits at the destination's origin.
    const double x = destination.x() + std::max(destination.width() - window.width(), 0.0) * fx;
    const double y = destination.y() + std::max(destination.height() - window.height(), 0.0) * fy;
    return QRectF(x, y, window.width(), window.height());
}

} // namespace quillora::WindowDisplayLayout
