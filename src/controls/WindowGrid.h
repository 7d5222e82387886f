#pragma once

#include <QRectF>
#include <QtGlobal>

#include <optional>

namespace quillora {

/// The grid the keyboard controls move and resize the focused window on.
namespace WindowGrid {

enum class Direction { left, right, up, down };

/// The direction of a key: I up, J left, K down, L right; none for every other key code.
std::optional<Direction> direction(quint64 keyCode);

constexpr int columns = 5;
constexpr int rows = 8;

/// The frame `window` takes after one step in `direction` on the grid of `visibleFrame` (the
/// visible area of its display, top-left coordinates).
///
/// A move steps the origin by one cell without snapping it to the grid, then keeps the whole
/// window inside the visible frame on both axes; a window larger than the visible frame is pinned
/// to its left or top edge. The size is kept.
///
/// A resize first snaps the window to the nearest whole cells (1 to 5 columns, 1 to 8 rows),
/// then makes it one cell narrower (`left`), wider (`right`), shorter (`up`) or taller (`down`).
/// Narrower and shorter keep the left and top edges; wider and taller grow to the right and
/// downward, or to the left and upward where the grid ends. The result lies exactly on the grid.
QRectF frame(const QRectF& window, const QRectF& visibleFrame, Direction direction, bool resizing);

} // namespace WindowGrid

} // namespace quillora
