#pragma once

namespace quillora {

/// Which way a switcher moves: forward to the next card, backward to the previous one. Used for
/// presenting, cycling and swiping alike.
enum class WindowSwitcherDirection { forward, backward };

/// The selection step of a direction: +1 forward, -1 backward.
constexpr int step(WindowSwitcherDirection direction)
{
    return direction == WindowSwitcherDirection::forward ? 1 : -1;
}

} // namespace quillora
