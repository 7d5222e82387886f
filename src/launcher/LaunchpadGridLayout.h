#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace quillora {

/// The fixed measures of the launcher's grid. The launcher uses the defaults: 8 by 5 cells, a
/// 32-point label, 20 points between cells and 32 between pages.
struct LaunchpadGridMetrics {
    int columnsCount = 8;
    int rowsCount = 5;
    double labelHeight = 32;
    double itemSpacing = 20;
    double pageSpacing = 32;

    /// Applications per page; at least 1.
    int pageSize() const;

    bool operator==(const LaunchpadGridMetrics&) const = default;
};

/// Where everything of the grid lies for one size of the area it is given. Pages sit side by side
/// in one horizontal strip, `pageStride` apart; exactly one page fits the area. The first row
/// starts at least `topInset` down, where the delete badges stick out above their icons.
struct LaunchpadGridLayout {
    QSizeF size;
    LaunchpadGridMetrics metrics;
    /// Side of an icon: what fits the area, clamped to 32...128.
    double iconSize = 32;
    double cellWidth = 60;
    double cellHeight = 72;
    double horizontalMargin = 0;
    double verticalMargin = 0;

    static constexpr double smallestIcon = 32;
    static constexpr double largestIcon = 128;
    /// The name label is this much wider than the icon.
    static constexpr double labelExtraWidth = 28;
    /// Between the icon and its label.
    static constexpr double labelGap = 8;

    /// The room kept above the first row: what a cell's delete badge reaches above the cell.
    static double topInset();

    static LaunchpadGridLayout make(const QSizeF& size, const LaunchpadGridMetrics& metrics = {});

    /// Width used to turn a page; never below 1.
    double pageWidth() const;
    /// Distance between the left edges of neighbouring pages.
    double pageStride() const;
    /// Width of the strip of `pageCount` pages (the area's width when there are none).
    double stripWidth(int pageCount) const;
    /// How far the strip is shifted to show `pageIndex` moved by `offsetX`.
    double stripShift(int pageIndex, double offsetX) const;

    /// A cell of a page, in the coordinates of that page (origin at its top-left corner).
    QRectF cellRect(int indexInPage) const;
    /// A cell in the strip's coordinates.
    QRectF cellRect(int page, int indexInPage) const;
    /// The icon square and the label inside a cell.
    QRectF iconRect(const QRectF& cell) const;
    QRectF labelRect(const QRectF& cell) const;

    /// The cell whose rectangle holds `stripPoint`, as (page, index in page), among `appCount`
    /// applications; none between and around the cells.
    std::optional<std::pair<int, int>> cellAt(const QPointF& stripPoint, int appCount) const;

    bool operator==(const LaunchpadGridLayout&) const = default;
};

/// Pages that `count` applications fill at `pageSize` per page; none for none.
int launchpadPageCount(int count, int pageSize);

/// `items` in consecutive runs of `size`, the last one shorter; with a size below 1, one run of
/// everything. No items give no runs.
template <typename T>
QList<QList<T>> chunked(const QList<T>& items, int size)
{
    if (items.isEmpty())
        return {};
    if (size < 1)
        return {items};
    QList<QList<T>> runs;
    runs.reserve((items.size() + size - 1) / size);
    for (qsizetype start = 0; start < items.size(); start += size)
        runs.append(items.mid(start, size));
    return runs;
}

/// `pageIndex` kept inside 0...max(pageCount - 1, 0).
int clampedPageIndex(int pageIndex, int pageCount);

/// The pages whose icons are loaded ahead around `pageIndex`: that page and its two neighbours,
/// inside 0...pageCount - 1. None when there are no pages or the index lies beyond them.
std::optional<std::pair<int, int>> prefetchPageRange(int pageIndex, int pageCount);

/// The resisting offset of a pull by `pull` points past the first or last page of a `width`-wide
/// strip: it grows ever more slowly and never reaches the width (a width of 0 or less counts
/// as 1).
double rubberBandOffset(double pull, double width, double coefficient = 0.55);

/// Background drags of the grid.
namespace LaunchpadGridDrag {

/// Below this many points a press and release is a click.
inline constexpr double clickDistance = 8;

/// The strip's offset while the background is dragged by `translationX` on page `pageIndex`:
/// nothing within the click distance, the rubber band past the first and last page, else the
/// translation itself.
std::optional<double> offsetForDrag(double translationX, int pageIndex, int pageCount, double width);

/// The page step at the end of a background drag: +1 (next), -1 (previous) or 0, from the
/// translation and the translation predicted with momentum.
int pageStep(double translationX, double predictedTranslationX, double width);

} // namespace LaunchpadGridDrag

} // namespace quillora
