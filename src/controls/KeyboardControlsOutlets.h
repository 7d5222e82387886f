#pragma once

#include "controls/KeyboardControlsMode.h"
#include "controls/SystemMediaKey.h"
#include "controls/WindowGrid.h"

#include <functional>
#include <optional>

namespace quillora {

/// What the keyboard controls monitor acts through: the focused window's moves, the brightness,
/// volume and media keys, and the hint card with its now-playing label. The monitor only decides;
/// these do the work. Each is called on the main thread, never from inside the tap's callback;
/// an empty member does nothing.
struct KeyboardControlsOutlets {
    /// Moves the focused window one grid cell in `direction`, or resizes it by one cell, or sends
    /// it to the neighbouring display in that direction.
    std::function<void(WindowGrid::Direction direction, bool resizing, bool betweenDisplays)> adjust;
    /// Stops a window animation still running, leaving the window where it is.
    std::function<void()> cancelWindowAnimation;
    /// Sends a brightness, volume or media-transport key.
    std::function<void(SystemMediaKey::Action action)> post;
    /// Shows the hint card for `mode`; no mode hides it.
    std::function<void(std::optional<KeyboardControlsMode> mode)> showHints;
    /// Whether the card follows the track the music players report.
    std::function<void(bool enabled)> setNowPlayingEnabled;
};

} // namespace quillora
