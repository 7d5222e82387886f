/*
 * Turns the panel width into the rail's sizes, and the swipe's progress into each gap's line and
 * arrow. The sizes chain: availableWidth feeds previewHeight, which feeds previewWidth for each
 * card and railHeight. gapIndicator gives one gap's state, gapLine places its capsule and arrow in
 * gap coordinates, and directionArrowPath outlines that arrow for stroking.
 */
#include "switcher/WindowSwitcherRailLayout.h"

#include "switcher/WindowSwitcherCardLayout.h"

#include <algorithm>
#include <cmath>

namespace quillora::WindowSwitcherRailLayout {

namespace {

/// A gap's line at full progress is this long.
constexpr double lineReach = 26;
constexpr double lineThickness = 3;

} // namespace

double availableWidth(double panelWidth)
{
    // E.g. a panel 1000 wide gives 840, 2000 gives 1400, and 100 gives 0 rather than −60.
    return std::max(std::min(panelWidth - 2 * containerHorizontalMargin, maximumAvailableWidth), 0.0);
}

double previewHeight(double availableWidth)
{
    const double x = 0.18 * availableWidth;
    // E.g. 1400 available gives x = 252 and a height of 168; 840 gives x = 151.2, under 180, so
    // 120.
    return x >= 180 ? std::min(x, 260.0) * (2.0 / 3.0) : 120;
}

double previewWidth(const QSizeF& frame, double previewHeight)
{
    double aspect = 1;
    if (frame.width() > 0 && frame.height() > 0)
        aspect = frame.width() / frame.height();
    // A huge width over a tiny height can overflow to infinity; that case also falls back to
    // square.
    const double width = std::isfinite(aspect) && aspect > 0 ? aspect * previewHeight : previewHeight;
    return std::clamp(width, minimumPreviewWidth, maximumPreviewWidth);
}

double railHeight(double previewHeight)
{
    return WindowSwitcherCardLayout::outerSize(0, previewHeight).height();
}

GapIndicator gapIndicator(int index, const std::optional<WindowSwitcherGestureProgress>& progress)
{
    if (!progress)
        return {};
    // The gap after the source grows from its left with the progress; the gap before it shrinks
    // from its right as the progress rises.
    if (progress->sourceIndex == index)
        return {progress->progressToNext, GapAnchor::leading,
                progress->movementDirection == WindowSwitcherDirection::forward};
    if (progress->sourceIndex == index + 1)
        return {1 - progress->progressToNext, GapAnchor::trailing,
                progress->movementDirection == WindowSwitcherDirection::backward};
    return {};
}

GapLine gapLine(const GapIndicator& indicator, double height)
{
    const double gap = WindowSwitcherCardLayout::cardGap;
    const double reach = lineReach * indicator.progress;
    const bool leading = indicator.anchor == GapAnchor::leading;
    const double midY = height / 2;
    GapLine line;
    line.isVisible = indicator.progress > 0;
    line.isApproaching = indicator.isApproaching;
    // The capsule is 3 + reach wide and always starts 1.5 outside its anchored edge, so at full
    // progress it runs 26 past that edge.
    const double capsuleCentre = leading ? reach / 2 : gap - reach / 2;
    line.capsule = QRectF(capsuleCentre - (lineThickness + reach) / 2, midY - lineThickness / 2, lineThickness + reach,
                          lineThickness);
    line.arrowPointsRight = leading;
    if (indicator.isApproaching) {
        const double side = std::min(std::max(reach, lineThickness), 20.0);
        const double arrowHeight = std::min(side, 10.0);
        // The arrow's tip sits at the capsule's growing end: reach for leading, gap − reach for
        // trailing.
        const double centre = leading ? reach - side / 2 : (gap - reach) + side / 2;
        line.arrow = QRectF(centre - side / 2, midY - arrowHeight / 2, side, arrowHeight);
    }
    return line;
}

QPainterPath directionArrowPath(const QRectF& rect, bool pointsRight)
{
    const double tail = pointsRight ? rect.left() : rect.right();
    const double tip = pointsRight ? rect.right() : rect.left();
    // The barbs start half the rect's height back from the tip, so they leave the shaft at 45
    // degrees.
    const double barbs = pointsRight ? tip - rect.height() / 2 : tip + rect.height() / 2;
    QPainterPath path;
    path.moveTo(tail, rect.center().y());
    path.lineTo(tip, rect.center().y());
    path.moveTo(barbs, rect.top());
    path.lineTo(tip, rect.center().y());
    path.lineTo(barbs, rect.bottom());
    return path;
}

} // namespace quillora::WindowSwitcherRailLayout
