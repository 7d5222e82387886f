#pragma once

#include "switcher/WindowSwitcherGestureProgress.h"

#include <QString>

namespace quillora {

/// One step of a window-switcher swipe, handed from the multitouch queue to the main thread:
/// the switcher opens (`began`), follows the fingers (`progressChanged`) and commits (`ended`).
/// Compared on all fields; `progress` is the default one except for `progressChanged`.
struct WindowSwitcherSwipeEvent {
    enum class Kind { began, progressChanged, ended };

    Kind kind = Kind::began;
    WindowSwitcherGestureProgress progress;

    static WindowSwitcherSwipeEvent began() { return {Kind::began, {}}; }
    static WindowSwitcherSwipeEvent progressChanged(const WindowSwitcherGestureProgress& progress)
    {
        return {Kind::progressChanged, progress};
    }
    static WindowSwitcherSwipeEvent ended() { return {Kind::ended, {}}; }

    bool operator==(const WindowSwitcherSwipeEvent&) const = default;

    /// "began", "ended" or "progress(1, 0.42, forward)", for logs and test messages.
    QString toString() const;
};

} // namespace quillora
