/*
 * Works out where to warp the pointer to centre it on a window, across the active displays.
 * `destination` keeps the frame's centre when a display holds it. Otherwise it picks the display
 * with the largest overlap using `overlapArea` and pulls the centre inside that display with
 * `clamped`.
 */
#include "windows/WindowPointerMover.h"

#include "platform/Displays.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillora::WindowPointerMover {

namespace {

// A display holds the points from its minimum edges up to, not including, its maximum edges.
bool holds(const QRectF& display, const QPointF& point)
{
    // The half-open bounds give a point on a shared edge to one display only: x = 1920 belongs to
    // the display spanning 1920–3840, not to the one spanning 0–1920.
    return point.x() >= display.left() && point.x() < display.right() && point.y() >= display.top()
        && point.y() < display.bottom();
}

double overlapArea(const QRectF& a, const QRectF& b)
{
    const QRectF overlap = a.intersected(b);
    // A frame touching a display only along an edge has an empty intersection and counts as 0.
    return overlap.isEmpty() ? 0.0 : overlap.width() * overlap.height();
}

double clamped(double value, double minimum, double maximum)
{
    // Taking the next double below the maximum keeps the result off the right or bottom edge: a
    // clamp to 1920 yields 1919.9999999999998, which `holds` accepts.
    const double belowMaximum = std::nextafter(maximum, -std::numeric_limits<double>::infinity());
    return std::min(std::max(value, minimum), belowMaximum);
}

} // namespace

QList<QRectF> activeDisplayBounds(const platform::Displays& displays)
{
    QList<QRectF> bounds;
    for (const auto& screen : displays.screens())
        bounds.append(screen.frame);
    return bounds;
}

bool intersectsActiveDisplay(const QRectF& frame, const platform::Displays& displays)
{
    const QList<QRectF> bounds = activeDisplayBounds(displays);
    return std::any_of(bounds.cbegin(), bounds.cend(),
                       [&frame](const QRectF& display) { return !display.intersected(frame).isEmpty(); });
}

QPointF destination(const QRectF& frame, const QList<QRectF>& displayBounds)
{
    const QPointF centre = frame.center();
    if (displayBounds.isEmpty())
        return centre;
    for (const auto& display : displayBounds)
        if (holds(display, centre))
            return centre;

    // The strict comparison keeps the earliest display on ties, so a frame that overlaps no
    // display is pulled onto the first one.
    qsizetype chosen = 0;
    double largest = overlapArea(displayBounds.first(), frame);
    for (qsizetype i = 1; i < displayBounds.size(); ++i) {
        const double area = overlapArea(displayBounds[i], frame);
        if (area > largest) {
            largest = area;
            chosen = i;
        }
    }
    const QRectF& display = displayBounds[chosen];
    return QPointF(clamped(centre.x(), display.left(), display.right()),
                   clamped(centre.y(), display.top(), display.bottom()));
}

} // namespace quillora::WindowPointerMover
