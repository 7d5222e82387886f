/*
 * Computes where each part of a switcher card goes, in points from the card's outer top left
 * corner. Every inner rectangle starts at `padding` on both axes, with the preview stacked over
 * the info row. The info row's icon, marker and text rectangles are all worked out from
 * infoRowRect, so changing the row's height or padding moves them together. containerWidth applies
 * the same kind of sum to a whole rail of cards.
 */
#include "switcher/WindowSwitcherCardLayout.h"

#include <algorithm>
#include <numeric>

namespace quillora::WindowSwitcherCardLayout {

// The padding goes on both sides of each axis. For example, width 200 and previewHeight 120 give
// 216 by 178 (120 + 42 + 16).
QSizeF outerSize(double width, double previewHeight)
{
    return {width + 2 * padding, previewHeight + infoRowHeight + 2 * padding};
}

QRectF panelRect(double width, double previewHeight)
{
    return {padding, padding, width, previewHeight + infoRowHeight};
}

QRectF previewRect(double width, double previewHeight)
{
    return {padding, padding, width, previewHeight};
}

QRectF infoRowRect(double width, double previewHeight)
{
    return {padding, padding + previewHeight, width, infoRowHeight};
}

QRectF fittedRect(const QSizeF& picture, const QRectF& area)
{
    // A picture or area with no size gives an empty rectangle at the area's centre. Callers
    // therefore get a valid position with nothing to draw.
    if (picture.width() <= 0 || picture.height() <= 0 || area.isEmpty())
        return {area.center(), QSizeF(0, 0)};
    // For example, 1600 by 900 fitted into a 200 by 120 area scales to 200 by 112.5. That
    // rectangle is then centred, leaving 3.75 points above and below.
    const QSizeF fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
            fitted.height()};
}

QRectF previewIconRect(double width, double previewHeight)
{
    const QPointF centre = previewRect(width, previewHeight).center();
    return {centre.x() - previewIconSide / 2, centre.y() - previewIconSide / 2, previewIconSide, previewIconSide};
}

QRectF infoIconRect(double width, double previewHeight)
{
    const QRectF row = infoRowRect(width, previewHeight);
    return {row.left() + infoRowPadding, row.center().y() - infoIconSide / 2, infoIconSide, infoIconSide};
}

QRectF markerRect(double width, double previewHeight)
{
    const QRectF row = infoRowRect(width, previewHeight);
    return {row.right() - infoRowPadding - markerSide, row.center().y() - markerSide / 2, markerSide, markerSide};
}

QRectF infoTextRect(double width, double previewHeight, bool withMarker)
{
    const QRectF row = infoRowRect(width, previewHeight);
    const double left = infoIconRect(width, previewHeight).right() + infoSpacing;
    // With a marker, the text stops 4 points before the marker's left edge. Without one, it runs
    // to the row's inner padding.
    const double right = withMarker ? markerRect(width, previewHeight).left() - 4 : row.right() - infoRowPadding;
    // On a very narrow card the icon's right edge can pass `right`. The width is then clamped to 0
    // rather than going negative.
    return {left, row.top() + infoRowPadding, std::max(right - left, 0.0), infoRowHeight - 2 * infoRowPadding};
}

double containerWidth(double availableWidth, const QList<double>& cardWidths)
{
    if (cardWidths.isEmpty())
        return availableWidth;
    const double cards = std::accumulate(cardWidths.cbegin(), cardWidths.cend(), 0.0);
    // For example, three cards 216 wide need 648 + 2 × 18 + 2 × 22 = 728 points. The result is
    // capped at availableWidth.
    return std::min(availableWidth, cards + cardGap * double(cardWidths.size() - 1) + 2 * railPadding);
}

} // namespace quillora::WindowSwitcherCardLayout
