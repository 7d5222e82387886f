/*
 * Places the launcher's parts in one top-to-bottom pass, advancing y past each part and its
 * spacing. The result depends only on the view size, the search bar's height and the page count.
 * For example, the search bar starts at 44 + 18 + 2 = 64.
 */
#include "launcher/OverlayRootLayout.h"

#include "launcher/OverlayPageIndicator.h"

#include <algorithm>

namespace quillora {

OverlayRootLayout OverlayRootLayout::make(const QSizeF& size, double searchBarHeight, int pageCount)
{
    OverlayRootLayout layout;
    const double w = size.width();
    double y = topSpacer + itemSpacing;

    y += searchBarTopInset;
    layout.searchBar = QRectF((w - searchBarWidth) / 2, y, searchBarWidth, searchBarHeight);
    y += searchBarHeight + itemSpacing;

    const QSizeF dots = OverlayPageIndicator::contentSize(pageCount);
    const double rowWidth = dots.width() + 2 * dotRowSideInset;
    layout.dotRow = QRectF((w - rowWidth) / 2, y, rowWidth, dotRowHeight);
    // Below two pages the indicator rect stays null, but the dot row keeps its height, so the grid
    // does not move when pages appear.
    if (pageCount >= 2)
        layout.indicator = QRectF((w - dots.width()) / 2, y + dotRowVerticalInset, dots.width(),
                                  dotRowHeight - 2 * dotRowVerticalInset);
    y += dotRowHeight + itemSpacing;

    // Both extents are clamped, so a view that is too small gets an empty grid area instead of a
    // negative size.
    layout.gridArea = QRectF(gridSideInset, y, std::max(0.0, w - 2 * gridSideInset),
                             std::max(0.0, size.height() - y - gridBottomInset));
    return layout;
}

} // namespace quillora
