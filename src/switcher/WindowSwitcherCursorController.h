#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>

namespace quillora {

namespace platform {
class Pointer;
}

/// Detaches the cursor from mouse and trackpad movement while a switcher swipe runs, so that the
/// fingers scrubbing the switcher do not also drag the pointer across the screen, and attaches it
/// again afterwards. Destroying the controller attaches the cursor again.
///
/// Any thread: both operations run under the controller's own lock, which also serialises the
/// calls of the association.
class WindowSwitcherCursorController {
public:
    /// Connects (true) or disconnects (false) mouse movement and the cursor position; answers the
    /// error status, 0 on success.
    using AssociateCursor = std::function<qint32(bool connected)>;

    /// With the platform pointer's association.
    explicit WindowSwitcherCursorController(platform::Pointer& pointer);
    explicit WindowSwitcherCursorController(AssociateCursor associateCursor);
    ~WindowSwitcherCursorController();

    WindowSwitcherCursorController(const WindowSwitcherCursorController&) = delete;
    WindowSwitcherCursorController& operator=(const WindowSwitcherCursorController&) = delete;

    /// Detaches the cursor unless it is detached already. Answers whether it is detached now.
    bool freezeCursor();
    /// Attaches the cursor again when it is detached. A failure is not reported: the cursor
    /// counts as free either way, so that the next freeze tries afresh.
    void thawCursor();

    bool isFrozen() const;

private:
    AssociateCursor m_associateCursor;
    mutable std::mutex m_stateLock;
    bool m_isFrozen = false;
};

} // namespace quillora
