#pragma once

#include "switcher/WindowSwitcherDirection.h"

namespace quillora {

/// How far a running trackpad swipe has gone: from the card at `sourceIndex` towards its
/// neighbour. Compared field by field.
struct WindowSwitcherGestureProgress {
    /// The position of the card the swipe counts from.
    int sourceIndex = 0;
    /// 0 ... 1, from the source card towards the next one.
    double progressToNext = 0;
    /// Forward while the fingers move towards later cards.
    WindowSwitcherDirection movementDirection = WindowSwitcherDirection::forward;

    bool operator==(const WindowSwitcherGestureProgress&) const = default;
};

} // namespace quillora
