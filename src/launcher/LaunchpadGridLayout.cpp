/*
 * Computes the launcher grid's geometry for one area size, plus the page arithmetic around it.
 * make derives the icon size, cell size and centring margins once. The rectangle and hit-test
 * methods then read those stored fields, so the layout must be rebuilt with make whenever the size
 * or metrics change. Free functions turn counts, indexes and drag translations into page counts,
 * clamped indexes, prefetch ranges, rubber-band offsets and page steps.
 */
#include "launcher/LaunchpadGridLayout.h"

#include "catalog/AppIconView.h"

#include <algorithm>
#include <cmath>

namespace quillora {

int LaunchpadGridMetrics::pageSize() const
{
    return std::max(columnsCount * rowsCount, 1);
}

LaunchpadGridLayout LaunchpadGridLayout::make(const QSizeF& size, const LaunchpadGridMetrics& metrics)
{
    LaunchpadGridLayout layout;
    layout.size = size;
    layout.metrics = metrics;
    // Counts below 1 are treated as 1, as in cellRect and cellAt, so a zero-column metric never
    // divides by zero.
    const int columns = std::max(metrics.columnsCount, 1);
    const int rows = std::max(metrics.rowsCount, 1);
    const double w = size.width(), h = size.height();
    const double byWidth = (w - (columns - 1) * metrics.itemSpacing) / columns - labelExtraWidth;
    const double byHeight =
        (h - topInset() - (rows - 1) * metrics.itemSpacing) / rows - (metrics.labelHeight + labelGap);
    // The icon takes whichever of width or height is tighter; with the defaults, a width of 1000
    // allows (1000 - 7*20)/8 - 28 = 79.5.
    double icon = std::min(byWidth, byHeight);
    // A NaN result would pass straight through std::clamp, so it falls back to the smallest icon
    // first.
    if (!std::isfinite(icon))
        icon = smallestIcon;
    layout.iconSize = std::clamp(icon, smallestIcon, largestIcon);
    layout.cellWidth = layout.iconSize + labelExtraWidth;
    layout.cellHeight = layout.iconSize + metrics.labelHeight + labelGap;
    layout.horizontalMargin =
        std::max(0.0, (w - ((columns - 1) * metrics.itemSpacing + columns * layout.cellWidth)) / 2);
    // The grid is centred vertically, but never starts above topInset, so the first row's badges
    // stay inside the area.
    layout.verticalMargin =
        std::max(topInset(), (h - ((rows - 1) * metrics.itemSpacing + rows * layout.cellHeight)) / 2);
    return layout;
}

double LaunchpadGridLayout::topInset()
{
    return AppIconView::BadgeOverflow;
}

double LaunchpadGridLayout::pageWidth() const
{
    return size.width() > 0 ? size.width() : 1;
}

double LaunchpadGridLayout::pageStride() const
{
    return size.width() + metrics.pageSpacing;
}

double LaunchpadGridLayout::stripWidth(int pageCount) const
{
    if (pageCount <= 0)
        return size.width();
    return pageCount * size.width() + (pageCount - 1) * metrics.pageSpacing;
}

double LaunchpadGridLayout::stripShift(int pageIndex, double offsetX) const
{
    // At width 1000 with spacing 32, page 2 with no offset gives 0 - 2*1032 = -2064, moving the
    // strip left.
    return offsetX - pageIndex * pageStride();
}

QRectF LaunchpadGridLayout::cellRect(int indexInPage) const
{
    const int columns = std::max(metrics.columnsCount, 1);
    const int row = indexInPage / columns;
    const int column = indexInPage % columns;
    return QRectF(horizontalMargin + column * (cellWidth + metrics.itemSpacing),
                  verticalMargin + row * (cellHeight + metrics.itemSpacing), cellWidth, cellHeight);
}

QRectF LaunchpadGridLayout::cellRect(int page, int indexInPage) const
{
    return cellRect(indexInPage).translated(page * pageStride(), 0);
}

QRectF LaunchpadGridLayout::iconRect(const QRectF& cell) const
{
    return QRectF(cell.x() + (cell.width() - iconSize) / 2, cell.y(), iconSize, iconSize);
}

QRectF LaunchpadGridLayout::labelRect(const QRectF& cell) const
{
    return QRectF(cell.x(), cell.y() + iconSize + labelGap, cell.width(), metrics.labelHeight);
}

std::optional<std::pair<int, int>> LaunchpadGridLayout::cellAt(const QPointF& stripPoint, int appCount) const
{
    const double stride = pageStride();
    // A NaN stride also fails the test !(stride > 0); points left of x = 0 lie on no page.
    if (appCount <= 0 || !(stride > 0) || stripPoint.x() < 0)
        return std::nullopt;
    const int page = static_cast<int>(std::floor(stripPoint.x() / stride));
    const QPointF inPage(stripPoint.x() - page * stride, stripPoint.y());
    const int columns = std::max(metrics.columnsCount, 1);
    const int rows = std::max(metrics.rowsCount, 1);
    const double colPitch = cellWidth + metrics.itemSpacing;
    const double rowPitch = cellHeight + metrics.itemSpacing;
    const double x = inPage.x() - horizontalMargin, y = inPage.y() - verticalMargin;
    if (x < 0 || y < 0)
        return std::nullopt;
    const int column = static_cast<int>(x / colPitch);
    const int row = static_cast<int>(y / rowPitch);
    // The remainder tests reject points that fall in the spacing between cells.
    if (column >= columns || row >= rows || x - column * colPitch >= cellWidth || y - row * rowPitch >= cellHeight)
        return std::nullopt;
    const int index = row * columns + column;
    // Widened so that page times page size cannot overflow; this test rejects the empty slots of a
    // partly filled last page.
    if (static_cast<qint64>(page) * metrics.pageSize() + index >= appCount)
        return std::nullopt;
    return std::pair{page, index};
}

int launchpadPageCount(int count, int pageSize)
{
    if (count <= 0)
        return 0;
    if (pageSize < 1)
        return 1;
    // Ceiling division: 41 applications at 40 per page give 2 pages.
    return (count + pageSize - 1) / pageSize;
}

int clampedPageIndex(int pageIndex, int pageCount)
{
    return std::min(std::max(pageIndex, 0), std::max(pageCount - 1, 0));
}

std::optional<std::pair<int, int>> prefetchPageRange(int pageIndex, int pageCount)
{
    if (pageCount <= 0)
        return std::nullopt;
    const int first = std::max(pageIndex - 1, 0);
    const int last = std::min(pageIndex + 1, pageCount - 1);
    // An index past the end, such as 5 with 3 pages, gives first 4 and last 2, so no range is
    // returned.
    if (first > last)
        return std::nullopt;
    return std::pair{first, last};
}

double rubberBandOffset(double pull, double width, double coefficient)
{
    const double w = width > 0 ? width : 1;
    // A 1000-point pull on a 1000-wide strip gives (1 - 1/1.55) * 1000, about 355 points; the sign
    // of the pull is kept.
    const double magnitude = (1 - 1 / (std::abs(pull) / w * coefficient + 1)) * w;
    return pull < 0 ? -magnitude : magnitude;
}

namespace LaunchpadGridDrag {

std::optional<double> offsetForDrag(double translationX, int pageIndex, int pageCount, double width)
{
    // With a single page there is no page to turn, so the drag gives no offset.
    if (pageCount < 2 || std::abs(translationX) < clickDistance)
        return std::nullopt;
    const bool pastFirst = pageIndex == 0 && translationX > 0;
    const bool pastLast = pageIndex == pageCount - 1 && translationX < 0;
    if (pastFirst || pastLast)
        return rubberBandOffset(translationX, width);
    return translationX;
}

int pageStep(double translationX, double predictedTranslationX, double width)
{
    // Both thresholds scale with width but are capped: at width 1000 they are 140 and 220. A
    // leftward, negative drag advances, and that test runs first.
    const double distance = std::min(0.2 * width, 140.0);
    const double predicted = std::min(0.28 * width, 220.0);
    if (translationX <= -distance || predictedTranslationX <= -predicted)
        return 1;
    if (translationX >= distance || predictedTranslationX >= predicted)
        return -1;
    return 0;
}

} // namespace LaunchpadGridDrag

} // namespace quillora
