#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace quillora {

/// The window switcher card's geometry, in points from the card's top left corner (outer
/// rectangle, padding included), and the rail container's width rule. Pure functions.
namespace WindowSwitcherCardLayout {

/// Padding around the card's inner panel, on every side.
inline constexpr double padding = 8;
/// Height of the info row under the preview.
inline constexpr double infoRowHeight = 42;
inline constexpr double infoRowPadding = 6;
inline constexpr double infoIconSide = 30;
inline constexpr double infoSpacing = 10;
inline constexpr double previewIconSide = 68;
/// The note's distance from the preview's bottom edge.
inline constexpr double noteBottomInset = 12;
inline constexpr double panelCornerRadius = 8;
inline constexpr double selectionCornerRadius = 16;
inline constexpr double selectionStrokeWidth = 3;
/// The gap between neighbouring cards and the rail's padding on each side.
inline constexpr double cardGap = 18;
inline constexpr double railPadding = 22;

/// (`width` + 16) by (`previewHeight` + 58).
QSizeF outerSize(double width, double previewHeight);
/// The inner panel: the preview over the info row.
QRectF panelRect(double width, double previewHeight);
QRectF previewRect(double width, double previewHeight);
QRectF infoRowRect(double width, double previewHeight);
/// The picture fitted into `area` with its aspect ratio kept, centred.
QRectF fittedRect(const QSizeF& picture, const QRectF& area);
/// The 68-point application icon in the middle of the preview.
QRectF previewIconRect(double width, double previewHeight);
/// The 30-point icon at the start of the info row. The info row's parts are given left to
/// right; a right-to-left card mirrors them.
QRectF infoIconRect(double width, double previewHeight);
/// The side of the off-screen marker's square, about the caption style's symbol.
inline constexpr double markerSide = 12;
/// The off-screen marker at the end of the info row.
QRectF markerRect(double width, double previewHeight);
/// Where the title and the application's name go: after the icon, up to the marker (when
/// there is one, 4 points before it) or the row's padding.
QRectF infoTextRect(double width, double previewHeight, bool withMarker);

/// The rail container's width: `availableWidth` without cards, else the cards' outer widths with
/// their gaps and the rail's padding, at most `availableWidth`.
double containerWidth(double availableWidth, const QList<double>& cardWidths);

} // namespace WindowSwitcherCardLayout

} // namespace quillora
