#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace quillora {

/// Where everything of the tab switcher's grid view goes: pure functions of the panel's size, the
/// measured sizes of texts and the layout direction, so that the view only measures and paints.
/// Rectangles are in the panel's points unless a function says otherwise.
namespace BrowserTabGridGeometry {

// The search bar, centred at the top of the ready layout.
inline constexpr double searchBarWidth = 372;
inline constexpr double searchBarTop = 44;
inline constexpr double searchBarBelow = 22;
inline constexpr double searchBarHorizontalPadding = 14;
inline constexpr double searchBarVerticalPadding = 10;
inline constexpr double searchBarSpacing = 10;
inline constexpr double searchBarCornerRadius = 12;
/// The square the magnifying glass and the clear button are drawn in.
inline constexpr double searchBarSymbolSize = 15;
/// The caret is the tallest item of the row.
inline constexpr double searchBarHeight = 17 + 2 * searchBarVerticalPadding;

// The scrolled content under it.
inline constexpr double contentTopPadding = 24;
inline constexpr double contentBottomPadding = 48;
inline constexpr double contentSidePadding = 72;
inline constexpr double contentSpacing = 26;
inline constexpr double noMatchingTopPadding = 60;
/// The content is at least the panel's height less this much.
inline constexpr double contentHeightAllowance = 100;

// Each grid cell: the site-heading slot, a gap, the card.
inline constexpr double headingSlotHeight = 24;
inline constexpr double headingGap = 12;

// The header.
inline constexpr double headerSpacing = 10;
inline constexpr double headerIconSize = 28;
inline constexpr double headerIconOverlap = 6;

// The status panel.
inline constexpr double statusWidth = 420;
inline constexpr double statusMinimumHeight = 220;
inline constexpr double statusCornerRadius = 28;
inline constexpr double statusPadding = 32;
inline constexpr double statusSpacing = 12;
inline constexpr double statusButtonTopPadding = 4;

// The sweep capsule.
inline constexpr double sweepBottomPadding = 28;
inline constexpr double sweepBarWidth = 90;
inline constexpr double sweepBarHeight = 4;

// The capsules of the denied notice and the sweep.
inline constexpr double capsuleHorizontalPadding = 14;
inline constexpr double capsuleVerticalPadding = 8;
inline constexpr double capsuleSpacing = 10;

/// `rect` turned round inside `within` for a right-to-left layout; unchanged left to right.
QRectF mirrored(const QRectF& rect, const QRectF& within, Qt::LayoutDirection direction);

/// Items laid in a row from the leading edge of `row`, each vertically centred, `spacing` apart.
QList<QRectF> rowOf(const QList<QSizeF>& sizes, const QRectF& row, double spacing, Qt::LayoutDirection direction);

// --- The ready layout.

/// 372 wide, centred, 44 points from the top.
QRectF searchBarRect(const QSizeF& panel);
/// The scroll area: the whole width under the search bar and its gap.
QRectF viewportRect(const QSizeF& panel);

struct SearchBarLayout {
    QRectF glass;
    /// The room of the typed text, as wide as it is drawn (at most `textRoom`).
    QRectF text;
    QRectF caret;
    /// Where "Search" goes while nothing is typed.
    QRectF placeholder;
    /// Only while something is typed.
    std::optional<QRectF> clearButton;
    /// The widest the typed text may be before its head is cut.
    double textRoom = 0;

    bool operator==(const SearchBarLayout&) const = default;
};
/// The bar's row: glass, text, caret and placeholder, spacer, clear button; mirrored right to
/// left. `textWidth` is the typed text's measured width (0 when empty).
SearchBarLayout searchBarLayout(const QRectF& bar, bool hasText, double textWidth, double placeholderWidth,
                                Qt::LayoutDirection direction);

struct HeaderLayout {
    /// One per icon in the order given: each 28 by 28, overlapping the one before by 6.
    QList<QRectF> icons;
    QRectF title;
    QRectF count;
    /// The whole row, centred in the content.
    QRectF rect;

    bool operator==(const HeaderLayout&) const = default;
};
/// The header centred at the top `top` of content `width` wide.
HeaderLayout headerLayout(qsizetype iconCount, const QSizeF& title, const QSizeF& count, double width, double top,
                          Qt::LayoutDirection direction);

struct ContentLayout {
    QRectF header;
    std::optional<QRectF> deniedNotice;
    std::optional<QRectF> noMatching;
    QRectF grid;
    /// At least the panel's height less 100.
    double height = 0;

    bool operator==(const ContentLayout&) const = default;
};
/// The scrolled content `width` wide in its own coordinates (0 at its top): the header, then
/// the notice and "No matching tabs" when present, then the grid, 26 apart, with 24 points above,
/// 48 below, each centred.
ContentLayout contentLayout(double width, double panelHeight, const QSizeF& header,
                            const std::optional<QSizeF>& deniedNotice, const std::optional<QSizeF>& noMatching,
                            const QSizeF& grid);

/// The height of a row of cells: the picture, the card's texts and the heading slot above.
double rowHeight(double cardWidth);
/// Where row `row` begins, from the grid's top.
double rowTop(int row, double cardWidth);
/// The cell of `row` and `column` in the grid's coordinates; always left to right.
QRectF cellRect(int row, int column, double cardWidth);
/// The heading slot at the top of a cell and the card under it.
QRectF headingSlot(const QRectF& cell);
QRectF cardRect(const QRectF& cell);

// --- Scrolling. Offsets are how far the content is scrolled up, from 0 to `maximumOffset`.

double maximumOffset(double contentHeight, double viewportHeight);
/// The offset that centres row `row` of a grid starting at `gridTop` in the content.
double centredOffset(int row, double gridTop, double cardWidth, double viewportHeight, double maximum);
/// The nearest offset to `current` that shows row `row` whole (its top when it is taller than
/// the viewport); `current` itself when it shows already.
double revealingOffset(int row, double gridTop, double cardWidth, double viewportHeight, double current,
                       double maximum);

// --- The other parts.

struct StatusLayout {
    QRectF panel;
    QRectF symbol;
    QRectF title;
    std::optional<QRectF> detail;
    std::optional<QRectF> button;

    bool operator==(const StatusLayout&) const = default;
};
/// The status panel centred in the panel: 420 wide, at least 220 high, its stack centred inside
/// 32 points of padding. Texts wrap at `statusTextWidth`.
StatusLayout statusLayout(const QSizeF& panel, const QSizeF& symbol, double titleHeight,
                          const std::optional<double>& detailHeight, const std::optional<QSizeF>& button);
/// The width the status texts wrap at.
inline constexpr double statusTextWidth = statusWidth - 2 * statusPadding;

struct CapsuleLayout {
    QRectF capsule;
    /// The items in the order given.
    QList<QRectF> items;

    bool operator==(const CapsuleLayout&) const = default;
};
/// A capsule holding `items` in a row, 10 apart, with 14 and 8 points of padding, its top-left
/// corner at `origin`.
CapsuleLayout capsuleLayout(const QList<QSizeF>& items, const QPointF& origin, Qt::LayoutDirection direction);
/// The sweep capsule at the bottom centre, 28 points above the edge.
CapsuleLayout sweepLayout(const QSizeF& panel, const QSizeF& label, const QSizeF& count, Qt::LayoutDirection direction);

} // namespace BrowserTabGridGeometry

} // namespace quillora
