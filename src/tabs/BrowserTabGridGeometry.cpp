/*
 * Computes every rectangle of the tab switcher's grid view from the panel's size, measured text
 * sizes and the layout direction, and keeps no state between calls. Rows are laid left to right
 * and then turned round by `mirrored`, either item by item through `rowOf` or as a whole across
 * the search bar. The ready layout stacks the search bar, the viewport under it, and content whose
 * header, optional notices and grid `contentLayout` places in content coordinates. Grid rows take
 * their height from BrowserTabGridLayout::gridSize, so the offsets from `centredOffset` and
 * `revealingOffset` line up with `cellRect`.
 */
#include "tabs/BrowserTabGridGeometry.h"

#include "tabs/BrowserTabGridLayout.h"

#include <algorithm>
#include <cmath>

namespace quillora::BrowserTabGridGeometry {

QRectF mirrored(const QRectF& rect, const QRectF& within, Qt::LayoutDirection direction)
{
    if (direction == Qt::LeftToRight)
        return rect;
    // Reflects horizontally about the centre of `within`, keeping the distance to the opposite
    // edge. For example, with `within` from 0 to 100 and `rect` from 10 to 30, the new left is 0 +
    // 100 - 30 = 70, so the rect spans 70 to 90. Only x changes.
    return QRectF(within.left() + within.right() - rect.right(), rect.top(), rect.width(), rect.height());
}

QList<QRectF> rowOf(const QList<QSizeF>& sizes, const QRectF& row, double spacing, Qt::LayoutDirection direction)
{
    QList<QRectF> out;
    double x = row.left();
    for (const QSizeF& size : sizes) {
        // Each item is centred on the row's middle line, whatever the row's own height.
        const QRectF item(x, row.center().y() - size.height() / 2, size.width(), size.height());
        out.append(mirrored(item, row, direction));
        // With sizes 20 and 30, spacing 10 and a row from 0 to 100, the items sit at 0..20 and
        // 30..60; right to left, each is mirrored on its own, giving 80..100 and 40..70, so the
        // first item leads from the right.
        x += size.width() + spacing;
    }
    return out;
}

QRectF searchBarRect(const QSizeF& panel)
{
    // For a panel 800 wide the bar's left is (800 - 372) / 2 = 214.
    return QRectF((panel.width() - searchBarWidth) / 2, searchBarTop, searchBarWidth, searchBarHeight);
}

QRectF viewportRect(const QSizeF& panel)
{
    // 44 + 37 + 22 = 103, because searchBarHeight is 17 + 2 * 10. Both sizes are floored at 0 so a
    // tiny panel gives an empty viewport, not a negative one.
    const double top = searchBarTop + searchBarHeight + searchBarBelow;
    return QRectF(0, top, std::max(panel.width(), 0.0), std::max(panel.height() - top, 0.0));
}

SearchBarLayout searchBarLayout(const QRectF& bar, bool hasText, double textWidth, double placeholderWidth,
                                Qt::LayoutDirection direction)
{
    // Laid out left to right, then turned round as a whole.
    const QRectF inner = bar.adjusted(searchBarHorizontalPadding, searchBarVerticalPadding, -searchBarHorizontalPadding,
                                      -searchBarVerticalPadding);
    const double middle = inner.center().y();
    const auto symbolAt = [&](double x) {
        return QRectF(x, middle - searchBarSymbolSize / 2, searchBarSymbolSize, searchBarSymbolSize);
    };
    constexpr double caretSpacing = 1;
    constexpr double placeholderLead = 1;
    constexpr double caretWidth = 2;
    constexpr double caretHeight = 17;

    SearchBarLayout out;
    out.glass = symbolAt(inner.left());
    const double textLeft = out.glass.right() + searchBarSpacing;
    // The clear button and the spacer's gap come off the room only while there is text.
    const double trailing = hasText ? searchBarSymbolSize + searchBarSpacing : 0;
    // The caret's spacing and width are reserved so the caret still fits after the widest text.
    // For a bar from 0 to 372 with text, inner runs 14..358, the glass is 14..29, textLeft is 39,
    // and textRoom = 358 - 25 - 39 - 1 - 2 = 291.
    out.textRoom = std::max(inner.right() - trailing - textLeft - caretSpacing - caretWidth, 0.0);
    // Without text the shown width is 0 even if a width is passed.
    const double shown = hasText ? std::clamp(textWidth, 0.0, out.textRoom) : 0;
    out.text = QRectF(textLeft, inner.top(), shown, inner.height());
    // The caret follows the shown text by 1, or sits at textLeft when nothing is typed.
    const double caretLeft = textLeft + (hasText ? shown + caretSpacing : 0);
    out.caret = QRectF(caretLeft, middle - caretHeight / 2, caretWidth, caretHeight);
    const double placeholderLeft = out.caret.right() + caretSpacing + placeholderLead;
    out.placeholder =
        QRectF(placeholderLeft, inner.top(),
               std::clamp(placeholderWidth, 0.0, std::max(inner.right() - placeholderLeft, 0.0)), inner.height());
    if (hasText)
        out.clearButton = symbolAt(inner.right() - searchBarSymbolSize);

    // Mirroring about `bar` rather than `inner` gives the same result, because the padding is
    // equal on both sides.
    out.glass = mirrored(out.glass, bar, direction);
    out.text = mirrored(out.text, bar, direction);
    out.caret = mirrored(out.caret, bar, direction);
    out.placeholder = mirrored(out.placeholder, bar, direction);
    if (out.clearButton)
        out.clearButton = mirrored(*out.clearButton, bar, direction);
    return out;
}

HeaderLayout headerLayout(qsizetype iconCount, const QSizeF& title, const QSizeF& count, double width, double top,
                          Qt::LayoutDirection direction)
{
    // n icons of 28, each overlapping the one before by 6: three icons give 84 - 12 = 72.
    const double iconsWidth = iconCount > 0 ? iconCount * headerIconSize - (iconCount - 1) * headerIconOverlap : 0.0;
    const double height = std::max({iconCount > 0 ? headerIconSize : 0.0, title.height(), count.height()});
    // The spacing after the icons counts only when there are icons.
    const double rowWidth =
        (iconCount > 0 ? iconsWidth + headerSpacing : 0.0) + title.width() + headerSpacing + count.width();
    HeaderLayout out;
    out.rect = QRectF((width - rowWidth) / 2, top, rowWidth, height);
    QList<QSizeF> sizes;
    if (iconCount > 0)
        sizes.append(QSizeF(iconsWidth, headerIconSize));
    sizes.append(title);
    sizes.append(count);
    const QList<QRectF> items = rowOf(sizes, out.rect, headerSpacing, direction);
    if (iconCount > 0) {
        const QRectF icons = items.first();
        double x = icons.left();
        for (qsizetype i = 0; i < iconCount; ++i) {
            // Each icon is mirrored inside the icon group, so right to left the first icon is the
            // rightmost.
            out.icons.append(mirrored(QRectF(x, icons.top(), headerIconSize, headerIconSize), icons, direction));
            x += headerIconSize - headerIconOverlap;
        }
    }
    // The title is always second to last, whether the icons lead the list or not.
    out.title = items[items.size() - 2];
    out.count = items.last();
    return out;
}

ContentLayout contentLayout(double width, double panelHeight, const QSizeF& header,
                            const std::optional<QSizeF>& deniedNotice, const std::optional<QSizeF>& noMatching,
                            const QSizeF& grid)
{
    const auto centred = [width](double top, const QSizeF& size) {
        return QRectF((width - size.width()) / 2, top, size.width(), size.height());
    };
    ContentLayout out;
    // `y` is a running cursor down the content, moved past each placed part plus contentSpacing.
    double y = contentTopPadding;
    out.header = centred(y, header);
    y = out.header.bottom() + contentSpacing;
    if (deniedNotice) {
        out.deniedNotice = centred(y, *deniedNotice);
        y = out.deniedNotice->bottom() + contentSpacing;
    }
    if (noMatching) {
        // The "no matching" text gets 60 more points above it than the other parts.
        out.noMatching = centred(y + noMatchingTopPadding, *noMatching);
        y = out.noMatching->bottom() + contentSpacing;
    }
    out.grid = centred(y, grid);
    // The content is at least the panel's height less 100, so it can be taller than the grid
    // needs. The second max keeps a small panel from giving a negative height.
    out.height = std::max(out.grid.bottom() + contentBottomPadding, panelHeight - contentHeightAllowance);
    out.height = std::max(out.height, 0.0);
    return out;
}

double rowHeight(double cardWidth)
{
    // A one-by-one grid is exactly one row high, heading slot included.
    return BrowserTabGridLayout::gridSize(1, 1, cardWidth).height();
}

double rowTop(int row, double cardWidth)
{
    return row * (rowHeight(cardWidth) + BrowserTabGridLayout::cardSpacing);
}

QRectF cellRect(int row, int column, double cardWidth)
{
    // Columns start at x 0 and are never mirrored; any mirroring of the grid is left to the
    // caller.
    return QRectF(column * (cardWidth + BrowserTabGridLayout::cardSpacing), rowTop(row, cardWidth), cardWidth,
                  rowHeight(cardWidth));
}

QRectF headingSlot(const QRectF& cell)
{
    return QRectF(cell.left(), cell.top(), cell.width(), headingSlotHeight);
}

QRectF cardRect(const QRectF& cell)
{
    // The card is the cell minus the 24-point heading slot and the 12-point gap, so it starts 36
    // below the cell's top.
    return QRectF(cell.left(), cell.top() + headingSlotHeight + headingGap, cell.width(),
                  cell.height() - headingSlotHeight - headingGap);
}

double maximumOffset(double contentHeight, double viewportHeight)
{
    return std::max(contentHeight - viewportHeight, 0.0);
}

double centredOffset(int row, double gridTop, double cardWidth, double viewportHeight, double maximum)
{
    const double centre = gridTop + rowTop(row, cardWidth) + rowHeight(cardWidth) / 2;
    // The upper bound is floored at 0 because std::clamp needs its low bound no greater than its
    // high one.
    return std::clamp(centre - viewportHeight / 2, 0.0, std::max(maximum, 0.0));
}

double revealingOffset(int row, double gridTop, double cardWidth, double viewportHeight, double current, double maximum)
{
    const double top = gridTop + rowTop(row, cardWidth);
    const double bottom = top + rowHeight(cardWidth);
    double offset = current;
    // A row above the view, or one taller than the viewport, is aligned by its top. A row below
    // the view is aligned by its bottom: with a viewport of 500, current 0 and a row from 600 to
    // 800, the offset becomes 300. Otherwise the offset stays.
    if (top < current || bottom - top > viewportHeight)
        offset = top;
    else if (bottom > current + viewportHeight)
        offset = bottom - viewportHeight;
    return std::clamp(offset, 0.0, std::max(maximum, 0.0));
}

StatusLayout statusLayout(const QSizeF& panel, const QSizeF& symbol, double titleHeight,
                          const std::optional<double>& detailHeight, const std::optional<QSizeF>& button)
{
    // With a symbol 48 high, a title 20 high and neither detail nor button, the stack is 80. The
    // panel is then max(80 + 64, 220) = 220 high, and the stack starts (220 - 80) / 2 = 70 below
    // the panel's top.
    double stack = symbol.height() + statusSpacing + titleHeight;
    if (detailHeight)
        stack += statusSpacing + *detailHeight;
    if (button)
        stack += statusSpacing + statusButtonTopPadding + button->height();
    const double height = std::max(stack + 2 * statusPadding, statusMinimumHeight);
    StatusLayout out;
    out.panel = QRectF((panel.width() - statusWidth) / 2, (panel.height() - height) / 2, statusWidth, height);
    const double centreX = out.panel.center().x();
    double y = out.panel.top() + (height - stack) / 2;
    out.symbol = QRectF(centreX - symbol.width() / 2, y, symbol.width(), symbol.height());
    y = out.symbol.bottom() + statusSpacing;
    out.title = QRectF(centreX - statusTextWidth / 2, y, statusTextWidth, titleHeight);
    y = out.title.bottom() + statusSpacing;
    if (detailHeight) {
        out.detail = QRectF(centreX - statusTextWidth / 2, y, statusTextWidth, *detailHeight);
        y = out.detail->bottom() + statusSpacing;
    }
    if (button)
        out.button =
            QRectF(centreX - button->width() / 2, y + statusButtonTopPadding, button->width(), button->height());
    return out;
}

CapsuleLayout capsuleLayout(const QList<QSizeF>& items, const QPointF& origin, Qt::LayoutDirection direction)
{
    double width = 0;
    double height = 0;
    for (const QSizeF& item : items) {
        width += item.width();
        height = std::max(height, item.height());
    }
    // n items have n - 1 gaps; the floor at 0 keeps an empty list from taking away one spacing.
    width += std::max<qsizetype>(items.size() - 1, 0) * capsuleSpacing;
    CapsuleLayout out;
    out.capsule = QRectF(origin, QSizeF(width + 2 * capsuleHorizontalPadding, height + 2 * capsuleVerticalPadding));
    const QRectF row = out.capsule.adjusted(capsuleHorizontalPadding, capsuleVerticalPadding, -capsuleHorizontalPadding,
                                            -capsuleVerticalPadding);
    out.items = rowOf(items, row, capsuleSpacing, direction);
    return out;
}

CapsuleLayout sweepLayout(const QSizeF& panel, const QSizeF& label, const QSizeF& count, Qt::LayoutDirection direction)
{
    const QList<QSizeF> items{QSizeF(sweepBarWidth, sweepBarHeight), label, count};
    // A first pass at the origin only measures the capsule, because its size does not depend on
    // where it is. The second pass then places it centred, 28 above the panel's bottom.
    const CapsuleLayout measured = capsuleLayout(items, QPointF(), direction);
    const QSizeF size = measured.capsule.size();
    return capsuleLayout(
        items, QPointF((panel.width() - size.width()) / 2, panel.height() - sweepBottomPadding - size.height()),
        direction);
}

} // namespace quillora::BrowserTabGridGeometry
