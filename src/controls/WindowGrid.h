#pragma once

#include <QtGlobal>

#include <optional>

namespace quillora {

/// The grid the keyboard controls move and resize the focused window on.
namespace WindowGrid {

enum class Direction { left, right, up, down };

/// The direction of a key: I up, J left, K down, L right; none for every other key code.
std::optional<Direction> direction(quint64 keyCode);

} // namespace WindowGrid

} // namespace quillora
