#pragma once

#include <QRectF>
#include <QSizeF>

namespace quillora {

/// Where the launcher's root view puts its parts, top to bottom in one centred column 18 points
/// apart: a 44-point spacer, the 372-point search bar (2 points below the spacer's gap), the
/// 28-point page-dot row, and the grid area in the remaining height, 36 points in from the
/// sides and 34 points above the bottom.
struct OverlayRootLayout {
    QRectF searchBar;
    /// The whole row of dots, always 28 points tall.
    QRectF dotRow;
    /// The dots themselves, the part of the row that absorbs clicks; empty below two pages.
    QRectF indicator;
    /// The grid's frame.
    QRectF gridArea;

    static constexpr double topSpacer = 44;
    static constexpr double itemSpacing = 18;
    static constexpr double searchBarWidth = 372;
    static constexpr double searchBarTopInset = 2;
    static constexpr double searchBarSideInset = 24;
    static constexpr double dotRowHeight = 28;
    static constexpr double dotRowSideInset = 24;
    static constexpr double dotRowVerticalInset = 6;
    static constexpr double gridSideInset = 36;
    static constexpr double gridBottomInset = 34;

    static OverlayRootLayout make(const QSizeF& size, double searchBarHeight, int pageCount);

    bool operator==(const OverlayRootLayout&) const = default;
};

} // namespace quillora
