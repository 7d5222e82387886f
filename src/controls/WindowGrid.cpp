#include "controls/WindowGrid.h"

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

} // namespace quillora::WindowGrid
