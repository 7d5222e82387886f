/*
 * Turns the cursor association on and off around a switcher swipe, remembering under a mutex
 * whether this controller has detached it. The frozen flag is set only on a successful detach and
 * cleared on every thaw, so freeze and thaw pair up however often they are called.
 */
#include "switcher/WindowSwitcherCursorController.h"

#include "platform/Pointer.h"

namespace quillora {

// The lambda holds `pointer` by reference, so the pointer must outlive the controller.
WindowSwitcherCursorController::WindowSwitcherCursorController(platform::Pointer& pointer)
    : m_associateCursor([&pointer](bool connected) { return pointer.associateMouseAndCursorPosition(connected); })
{ }

WindowSwitcherCursorController::WindowSwitcherCursorController(AssociateCursor associateCursor)
    : m_associateCursor(std::move(associateCursor))
{ }

WindowSwitcherCursorController::~WindowSwitcherCursorController()
{
    // Reattaches a cursor this controller left detached.
    thawCursor();
}

bool WindowSwitcherCursorController::freezeCursor()
{
    const std::lock_guard lock(m_stateLock);
    if (m_isFrozen)
        return true;
    // The cursor counts as frozen only when an association exists and it answers 0. A failure
    // leaves the flag false, so the next freeze tries again.
    m_isFrozen = m_associateCursor && m_associateCursor(false) == 0;
    return m_isFrozen;
}

void WindowSwitcherCursorController::thawCursor()
{
    const std::lock_guard lock(m_stateLock);
    if (!m_isFrozen)
        return;
    if (m_associateCursor)
        m_associateCursor(true);
    m_isFrozen = false;
}

bool WindowSwitcherCursorController::isFrozen() const
{
    const std::lock_guard lock(m_stateLock);
    return m_isFrozen;
}

} // namespace quillora
