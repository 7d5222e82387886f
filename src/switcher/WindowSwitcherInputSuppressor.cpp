/*
 * Keeps a switcher swipe from also moving the pointer or scrolling the window under it, using a
 * session event tap whose callback reads two flags. `start` installs the tap on the main thread
 * and, while creation fails, a repeating timer retries it; `stop` and the destructor remove it.
 * `beginSuppression` and `endSuppressionAfterMomentum` set the flags under the state lock and
 * raise a generation counter, so a delayed tail knows whether it still owns the scroll flag. Work
 * posted to the scheduler holds `m_self` weakly and does nothing once the suppressor is gone.
 */
#include "switcher/WindowSwitcherInputSuppressor.h"

#include "input/GlobalInputSafety.h"
#include "switcher/WindowSwitcherCursorController.h"

#include <cmath>
#include <initializer_list>

namespace quillora {

using platform::EventTaps;

namespace {

// Moves and the three drag types only; clicks and keys are not in the tap's mask and never reach
// here.
bool isPointerMotion(quint32 type)
{
    return type == EventTaps::mouseMoved || type == EventTaps::leftMouseDragged || type == EventTaps::rightMouseDragged
        || type == EventTaps::otherMouseDragged;
}

// Devices fill the point, fixed-point and line deltas differently; the most precise one that is
// set speaks for the axis.
double firstNonZero(std::initializer_list<double> values)
{
    // Returns the first value that is not zero, in the order given, or 0 when all are zero: {0,
    // 3.5, 1} gives 3.5.
    for (const double value : values)
        if (value != 0)
            return value;
    return 0;
}

// Axis 2 is taken as horizontal and axis 1 as vertical; a tie goes to horizontal, but a zero
// horizontal delta never counts: h = -4, v = 4 gives true, h = 0, v = 0 gives false.
bool isMostlyHorizontal(const EventTaps::ScrollDeltas& scroll)
{
    const double h = firstNonZero({scroll.pointAxis2, scroll.fixedPtAxis2, scroll.lineAxis2});
    const double v = firstNonZero({scroll.pointAxis1, scroll.fixedPtAxis1, scroll.lineAxis1});
    return h != 0 && std::abs(h) >= std::abs(v);
}

} // namespace

WindowSwitcherInputSuppressor::WindowSwitcherInputSuppressor(
    std::unique_ptr<WindowSwitcherCursorController> cursorController, GlobalInputSafety& safety,
    platform::EventTaps& eventTaps, Scheduler& scheduler)
    : m_cursorController(std::move(cursorController)),
      m_safety(safety),
      m_eventTaps(eventTaps),
      m_scheduler(scheduler),
      m_self(std::make_shared<WindowSwitcherInputSuppressor*>(this))
{ }

WindowSwitcherInputSuppressor::~WindowSwitcherInputSuppressor()
{
    // Reset first, so that a posted tail or retry that runs later finds the weak pointer expired.
    m_self.reset();
    dropRetryTimer();
    removeEventTap();
}

void WindowSwitcherInputSuppressor::report(const QString& status) const
{
    if (onStatusChange)
        onStatusChange(status);
}

void WindowSwitcherInputSuppressor::start()
{
    if (m_scheduler.isMainThread()) {
        installEventTap();
        return;
    }
    // Off the main thread the install is posted; it is skipped if the suppressor is destroyed
    // before it runs.
    m_scheduler.post([weak = std::weak_ptr(m_self)] {
        if (const auto self = weak.lock())
            (*self)->installEventTap();
    });
}

void WindowSwitcherInputSuppressor::installEventTap()
{
    // A closed gate schedules no retry: the shell starts the suppressor again when it reopens.
    if (!m_safety.isEnabled() || m_eventTap != 0)
        return;
    // Inserted at the head as a default (not listen-only) tap, so its verdict can swallow events;
    // `this` comes back as the callback's user info.
    const EventTaps::TapRef tap = m_eventTaps.createTap(EventTaps::Location::session, EventTaps::Placement::headInsert,
                                                        EventTaps::Options::defaultTap, eventMask,
                                                        &WindowSwitcherInputSuppressor::tapCallback, this);
    if (tap == 0) {
        // Input Monitoring is not granted (yet).
        scheduleRetry();
        return;
    }
    m_eventTap = tap;
    report(statusReady());
    m_eventTaps.enableTap(tap);
    // When a retry tick succeeds, this cancels the very timer that called it, ending the retries.
    dropRetryTimer();
}

void WindowSwitcherInputSuppressor::scheduleRetry()
{
    // A timer that is still valid means retries already run; a second repeating timer is never
    // started.
    if (m_retryTimer.isValid())
        return;
    m_retryTimer = m_scheduler.repeating(installRetryInterval, [weak = std::weak_ptr(m_self)] {
        if (const auto self = weak.lock())
            (*self)->installEventTap();
    });
}

void WindowSwitcherInputSuppressor::dropRetryTimer()
{
    m_retryTimer.cancel();
    // Clearing the handle makes `isValid` false, so a later `scheduleRetry` can start a new timer.
    m_retryTimer = {};
}

void WindowSwitcherInputSuppressor::removeEventTap()
{
    if (m_eventTap == 0)
        return;
    m_eventTaps.disableTap(m_eventTap);
    m_eventTaps.removeTap(m_eventTap);
    m_eventTap = 0;
}

void WindowSwitcherInputSuppressor::stop()
{
    {
        const std::lock_guard lock(m_stateLock);
        // Raising the generation makes a pending momentum tail return without touching the flag or
        // reporting "ready".
        ++m_suppressionGeneration;
        m_pointerSuppressionActive = false;
        m_scrollSuppressionActive = false;
    }
    m_cursorController->thawCursor();
    dropRetryTimer();
    removeEventTap();
    report(statusUnavailable());
}

void WindowSwitcherInputSuppressor::beginSuppression()
{
    bool frozen = false;
    {
        const std::lock_guard lock(m_stateLock);
        // The gate is checked under the state lock, keeping the lock order the header requires; a
        // closed gate leaves the cursor and flags untouched.
        if (!m_safety.isEnabled())
            return;
        frozen = m_cursorController->freezeCursor();
        ++m_suppressionGeneration;
        m_pointerSuppressionActive = true;
        m_scrollSuppressionActive = true;
    }
    // Reported after the lock is released, as `onStatusChange` must run with no lock held.
    report(frozen ? statusActiveFrozen() : statusActiveFreezeFailed());
}

void WindowSwitcherInputSuppressor::endSuppressionAfterMomentum()
{
    m_cursorController->thawCursor();
    qint64 generation = 0;
    {
        const std::lock_guard lock(m_stateLock);
        // Example: an end that brings the generation to 5 posts a tail that compares against 5; a
        // begin before the tail runs makes it 6, and the tail leaves the scroll flag alone.
        generation = ++m_suppressionGeneration;
        m_pointerSuppressionActive = false;
    }
    report(statusMomentum());
    m_scheduler.postAfter(momentumTail, [weak = std::weak_ptr(m_self), generation] {
        const auto self = weak.lock();
        if (!self)
            return;
        WindowSwitcherInputSuppressor& suppressor = **self;
        {
            const std::lock_guard lock(suppressor.m_stateLock);
            // A later begin, end or stop owns the scroll flag now.
            if (suppressor.m_suppressionGeneration != generation)
                return;
            suppressor.m_scrollSuppressionActive = false;
        }
        suppressor.report(statusReady());
    });
}

bool WindowSwitcherInputSuppressor::isPointerSuppressionActive() const
{
    const std::lock_guard lock(m_stateLock);
    return m_pointerSuppressionActive;
}

bool WindowSwitcherInputSuppressor::isScrollSuppressionActive() const
{
    const std::lock_guard lock(m_stateLock);
    return m_scrollSuppressionActive;
}

EventTaps::Verdict WindowSwitcherInputSuppressor::tapCallback(EventTaps::TapRef, quint32 type,
                                                              const EventTaps::Event& event, void* userInfo)
{
    auto* suppressor = static_cast<WindowSwitcherInputSuppressor*>(userInfo);
    if (!suppressor)
        return EventTaps::Verdict::pass;
    return suppressor->handleEvent(type, event);
}

EventTaps::Verdict WindowSwitcherInputSuppressor::handleEvent(quint32 type, const EventTaps::Event& event)
{
    // Tap-disabled notices trip the safety gate and pass; the tap stays disabled.
    if (type == EventTaps::tapDisabledByTimeout || type == EventTaps::tapDisabledByUserInput) {
        // Not re-enabled here: the trip makes the shell re-evaluate global input.
        m_safety.trip(type, safetySource());
        return EventTaps::Verdict::pass;
    }
    // With the gate closed everything passes, even while the flags are still set.
    if (!m_safety.isEnabled())
        return EventTaps::Verdict::pass;
    if (isPointerMotion(type)) {
        const std::lock_guard lock(m_stateLock);
        return m_pointerSuppressionActive ? EventTaps::Verdict::swallow : EventTaps::Verdict::pass;
    }
    if (type == EventTaps::scrollWheel) {
        {
            const std::lock_guard lock(m_stateLock);
            if (!m_scrollSuppressionActive)
                return EventTaps::Verdict::pass;
        }
        return isMostlyHorizontal(event.scroll) ? EventTaps::Verdict::swallow : EventTaps::Verdict::pass;
    }
    return EventTaps::Verdict::pass;
}

} // namespace quillora
