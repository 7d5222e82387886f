#include "controls/WindowGrid.h"

#include <algorithm>
#include <cmath>

namespace quillora::WindowGrid {

std::optional<Direction> direction(quint64 keyCode)
{
    switch (keyCode) {
    case 34: // I
        return Direction::up;
    case 38: // J
        return Direction::left;
    case 40: // K
        return Direction::down;
    case 37: // L
        return Direction::right;
    default:
        return std::nullopt;
    }
}

namespace {

// The nearest whole number, halves away from zero (std::round), limited to low...high.
int nearest(double value, int low, int high)
{
    if (!std::isfinite(value))
        return low;
    return int(std::clamp(std::round(value), double(low), double(high)));
}

QRectF moved(const QRectF& window, const QRectF& visible, Direction direction, double cellWidth, double cellHeight)
{
    double x = window.x();
    double y = window.y();
    switch (direction) {
    case Direction::left:
        x -= cellWidth;
        break;
    case Direction::right:
        x += cellWidth;
        break;
    case Direction::up:
        y -= cellHeight;
        break;
    case Direction::down:
        y += cellHeight;
        break;
    }
    // The upper limit never falls below the lower one, so that a window too large for the
    // visible frame keeps its left or top edge on it.
    x = std::min(std::max(x, visible.x()), std::max(visible.x(), visible.x() + visible.width() - window.width()));
    y = std::min(std::max(y, visible.y()), std::max(visible.y(), visible.y() + visible.height() - window.height()));
    return QRectF(x, y, window.width(), window.height());
}

QRectF resized(const QRectF& window, const QRectF& visible, Direction direction, double cellWidth, double cellHeight)
{
    int cols = nearest(window.width() / cellWidth, 1, columns);
    int rowCount = nearest(window.height() / cellHeight, 1, rows);
    int col = nearest((window.x() - visible.x()) / cellWidth, 0, columns - cols);
    int row = nearest((window.y() - visible.y()) / cellHeight, 0, rows - rowCount);
    switch (direction) {
    case Direction::left:
        cols = std::max(cols - 1, 1);
        break;
    case Direction::right:
        // At the right edge the window grows to the left instead.
        cols = std::min(cols + 1, columns);
        col = std::min(col, columns - cols);
        break;
    case Direction::up:
        rowCount = std::max(rowCount - 1, 1);
        break;
    case Direction::down:
        rowCount = std::min(rowCount + 1, rows);
        row = std::min(row, rows - rowCount);
        break;
    }
    return QRectF(visible.x() + col * cellWidth, visible.y() + row * cellHeight, cols * cellWidth,
                  rowCount * cellHeight);
}

} // namespace

QRectF frame(const QRectF& window, const QRectF& visibleFrame, Direction direction, bool resizing)
{
    const double cellWidth = visibleFrame.width() / columns;
    const double cellHeight = visibleFrame.height() * 0.125;
    return resizing ? resized(window, visibleFrame, direction, cellWidth, cellHeight)
                    : moved(window, visibleFrame, direction, cellWidth, cellHeight);
}

} // namespace quillora::WindowGrid
