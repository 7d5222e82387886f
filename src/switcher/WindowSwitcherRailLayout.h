#pragma once

#include "switcher/WindowSwitcherGestureProgress.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quillora {

/// The window switcher rail's size rules and the swipe's gap lines between cards. Pure functions,
/// in points.
namespace WindowSwitcherRailLayout {

/// Left and right of the container, outside it; the backdrop's.
inline constexpr double containerHorizontalMargin = 80;
inline constexpr double containerVerticalMargin = 24;
/// Inside the container, above and below its content.
inline constexpr double containerVerticalPadding = 22;
inline constexpr double containerCornerRadius = 28;
inline constexpr double maximumAvailableWidth = 1400;
inline constexpr double minimumPreviewWidth = 90;
inline constexpr double maximumPreviewWidth = 340;
/// The least height of a status message.
inline constexpr double statusMinimumHeight = 220;
/// Seconds the scroll to a newly selected card takes.
inline constexpr double selectionScrollDuration = 0.07;

/// The width the cards may take on a panel `panelWidth` wide: W − 160, within 0 ... 1400.
double availableWidth(double panelWidth);
/// 2/3 of 0.18 × the available width (at most 260) when that is at least 180, else 120.
double previewHeight(double availableWidth);
/// The frame's aspect ratio (square when a side is not positive or the ratio not finite) times
/// the preview height, within 90 ... 340.
double previewWidth(const QSizeF& frame, double previewHeight);
/// The outer card height: the preview, the info row and the card's padding.
double railHeight(double previewHeight);

/// The end of a gap from which its line grows: the left one (`leading`) or the right one.
enum class GapAnchor { leading, trailing };

/// The swipe's state in one gap between two cards.
struct GapIndicator {
    double progress = 0;
    GapAnchor anchor = GapAnchor::leading;
    /// The swipe moves across this gap, towards the card on its far side.
    bool isApproaching = false;

    bool operator==(const GapIndicator&) const = default;
};

/// The gap right of the card at `index`: only the two gaps next to the swipe's source card
/// show anything.
GapIndicator gapIndicator(int index, const std::optional<WindowSwitcherGestureProgress>& progress);

/// Where a gap's line is drawn inside its gap (18 wide, `height` high); it may reach past the gap.
struct GapLine {
    bool isVisible = false;
    /// White when approaching, else grey at 0.8.
    bool isApproaching = false;
    QRectF capsule;
    /// Only while approaching.
    std::optional<QRectF> arrow;
    bool arrowPointsRight = true;
};
GapLine gapLine(const GapIndicator& indicator, double height);

/// The open arrow outline inside `rect`, for stroking: a shaft along the middle and two barbs at
/// the tip, which is at the right end when `pointsRight`.
QPainterPath directionArrowPath(const QRectF& rect, bool pointsRight);

} // namespace WindowSwitcherRailLayout

} // namespace quillora
