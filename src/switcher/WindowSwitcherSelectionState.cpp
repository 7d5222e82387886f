#include "switcher/WindowSwitcherSelectionState.h"

#include <algorithm>

namespace quillora {

qint64 WindowSwitcherSelectionState::position(qint64 offset) const
{
    if (clampsToCurrentOrigin)
        return std::min(windowCount - 1, std::max(offset, qint64(0)));
    // The non-negative remainder: one step back from the first window is the last one.
    const qint64 r = offset % windowCount;
    return r < 0 ? r + windowCount : r;
}

void WindowSwitcherSelectionState::updateWindowCount(qint64 count)
{
    windowCount = std::max(count, qint64(0));
    if (windowCount > 0)
        selectedIndex = position(pendingOffset);
    else
        selectedIndex.reset();
}

void WindowSwitcherSelectionState::cycle(WindowSwitcherDirection direction)
{
    const qint64 delta = step(direction);
    if (windowCount <= 0) {
        // The list has not arrived yet: remember the step for when it does.
        pendingOffset += delta;
        if (clampsToCurrentOrigin && pendingOffset < 0)
            pendingOffset = 0;
        return;
    }
    if (!selectedIndex) {
        if (direction == WindowSwitcherDirection::backward) {
            pendingOffset = clampsToCurrentOrigin ? 0 : -1;
            selectedIndex = clampsToCurrentOrigin ? 0 : windowCount - 1;
        } else {
            pendingOffset = 1;
            selectedIndex = position(1);
        }
        return;
    }
    const qint64 next = *selectedIndex + delta;
    // Clamping keeps the offset at 0 or above but lets it pass the last card, as the finger does.
    pendingOffset = clampsToCurrentOrigin ? std::max(next, qint64(0)) : next;
    selectedIndex = position(next);
}

} // namespace quillora
