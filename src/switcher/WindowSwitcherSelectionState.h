#pragma once

#include "switcher/WindowSwitcherDirection.h"

#include <QtGlobal>

#include <optional>

namespace quillora {

/// The selected position in the switcher's list of windows. It moves one step per Tab press or
/// arrow key, wrapping around in keyboard use and stopping at the ends in trackpad use, and it
/// accepts steps before the list has arrived: they accumulate in `pendingOffset` and are applied
/// once the count is known.
struct WindowSwitcherSelectionState {
    /// Windows the selection ranges over; 0 while the list is unknown or empty; never negative.
    qint64 windowCount = 0;
    /// The selected position, 0-based; none while `windowCount` is 0.
    std::optional<qint64> selectedIndex;
    /// The selection's offset from position 0 as last requested; re-applied at every count.
    qint64 pendingOffset = 0;
    /// True: positions stop at 0 and `windowCount` - 1 (trackpad). False: they wrap (keyboard).
    bool clampsToCurrentOrigin = false;

    /// Sets the count and recomputes the selection from `pendingOffset`, which stays as it is so
    /// that a later count applies the same offset again. A count of 0 or less selects nothing.
    void updateWindowCount(qint64 count);

    /// Moves the selection one step in `direction`.
    void cycle(WindowSwitcherDirection direction);

    bool operator==(const WindowSwitcherSelectionState&) const = default;

private:
    qint64 position(qint64 offset) const;
};

} // namespace quillora
