/*
 * Turns scroll input into page changes in the shared page state. `scroll` filters each event,
 * sending precise events to `trackpad` and non-momentum wheel events to `wheel`. A swipe adds up
 * deltas and drives the interactive offset, then finishes on its ending phase or after
 * `finishDelay` with no new event. The wheel adds up deltas to a threshold and then locks for
 * `wheelLock`. Both scheduled tasks capture `this`, so the destructor cancels them.
 */
#include "launcher/LaunchpadPaging.h"

#include "common/Notifications.h"
#include "launcher/LaunchpadGridLayout.h"
#include "launcher/LaunchpadPageState.h"

#include <algorithm>
#include <cmath>

namespace quillora {

LaunchpadPaging::LaunchpadPaging(LaunchpadPageState& state, Scheduler& scheduler)
    : m_state(state),
      m_scheduler(scheduler)
{ }

LaunchpadPaging::~LaunchpadPaging()
{
    m_preciseSwipeFinishTask.cancel();
    m_unlock.cancel();
}

void LaunchpadPaging::setGridWidth(double width)
{
    // A non-finite or too-small width becomes 1; for example, 0 gives 1.
    m_gridWidth = std::isfinite(width) ? std::max(width, 1.0) : 1.0;
}

void LaunchpadPaging::setPageIndex(int target)
{
    // An unchanged page after clamping emits nothing.
    const int clamped = clampedPageIndex(target, m_pageCount);
    if (clamped != m_state.pageIndex())
        m_state.setPageIndex(clamped, StripTransition::spring());
}

void LaunchpadPaging::navigate(qint64 delta)
{
    // The sum is done in 64 bits and clamped to one step past either end before the int cast, so a
    // large delta cannot wrap the int; `setPageIndex` then keeps it among the pages.
    const qint64 target = qint64(m_state.pageIndex()) + delta;
    setPageIndex(int(std::clamp<qint64>(target, -1, qint64(m_pageCount) + 1)));
}

void LaunchpadPaging::scroll(const OverlayScrollWheelPayload& payload)
{
    // No paging at all while an icon is being dragged to a new place.
    if (m_state.draggingID())
        return;
    // Non-finite deltas count as 0, so they fail the dominance test below.
    const double dx = std::isfinite(payload.dx) ? payload.dx : 0;
    const double dy = std::isfinite(payload.dy) ? payload.dy : 0;
    // Only horizontally dominant scrolling pages; vertical wheel notches never do.
    if (std::abs(dx) <= std::abs(dy))
        return;
    // A single page has nothing to turn to. Events flagged as swipes are left out here.
    if (m_pageCount < 2 || payload.isSwipe)
        return;
    if (payload.precise) {
        // A copy is needed so that `trackpad` sees the sanitised `dx`.
        OverlayScrollWheelPayload event = payload;
        event.dx = dx;
        trackpad(event);
    } else if (!payload.hasMomentum()) {
        wheel(dx);
    }
}

void LaunchpadPaging::trackpad(const OverlayScrollWheelPayload& payload)
{
    const double timestamp = payload.timestamp;
    // Events stamped before the lockout ends, such as momentum after a finished swipe, are
    // ignored.
    if (timestamp < m_ignoreMomentumUntil)
        return;
    m_preciseSwipeLastTimestamp = timestamp;
    // The first momentum event ends an active swipe at once.
    if (payload.hasMomentum()) {
        if (m_preciseSwipeActive) {
            cancelFinish();
            finishPreciseSwipe(timestamp);
        }
        return;
    }
    const bool ending = payload.isEnding();
    if (!m_preciseSwipeActive) {
        // An ending event with no active swipe is ignored.
        if (ending)
            return;
        m_preciseSwipeActive = true;
        m_preciseSwipeStartIndex = m_state.pageIndex();
        m_preciseSwipeAccumX = 0;
        m_state.setInteractiveOffsetX(0);
        m_preciseSwipeStartTime = timestamp;
    }
    m_preciseSwipeAccumX += payload.dx;
    // For example, fingers that moved -300 points give an offset of -60. On the last page a
    // negative offset is rubber-banded instead.
    const double raw = m_preciseSwipeAccumX * followFactor;
    const bool pastFirst = m_preciseSwipeStartIndex == 0 && raw > 0;
    const bool pastLast = m_preciseSwipeStartIndex == m_pageCount - 1 && raw < 0;
    m_state.setInteractiveOffsetX(pastFirst || pastLast ? rubberBandOffset(raw, m_gridWidth) : raw);
    if (!ending) {
        // Every non-ending event pushes the finish back, so a swipe with no ending phase finishes
        // 0.08 s after its last event.
        schedulePreciseSwipeFinish();
        return;
    }
    cancelFinish();
    finishPreciseSwipe(timestamp);
}

void LaunchpadPaging::schedulePreciseSwipeFinish()
{
    cancelFinish();
    const double t = m_preciseSwipeLastTimestamp;
    // The time of the last event is captured, so the speed is measured up to that event, not up to
    // when the timer fires.
    m_preciseSwipeFinishTask = m_scheduler.postAfter(finishDelay, [this, t] { finishPreciseSwipe(t); });
}

void LaunchpadPaging::cancelFinish()
{
    m_preciseSwipeFinishTask.cancel();
    m_preciseSwipeFinishTask = {};
}

void LaunchpadPaging::finishPreciseSwipe(double timestamp)
{
    // The floor keeps the division away from zero. Example: -400 points over 0.25 s is 1600
    // points/s, which turns to the next page; -100 points over 0.25 s is 400 points/s, which
    // stays.
    const double duration = std::max(timestamp - m_preciseSwipeStartTime, shortestSwipe);
    int target = m_preciseSwipeStartIndex;
    if (std::abs(m_preciseSwipeAccumX) / duration >= flickSpeed) {
        // Fingers moving left (a negative delta) bring the next page.
        target = m_preciseSwipeAccumX < 0 ? m_preciseSwipeStartIndex + 1 : m_preciseSwipeStartIndex - 1;
        target = clampedPageIndex(target, m_pageCount);
    }
    // Even onto the page already shown, so that the strip springs back.
    m_state.setPageIndex(target, StripTransition::spring());
    // Resetting the offset with the spring slides the strip back to the page.
    m_state.setInteractiveOffsetX(0, StripTransition::spring());
    m_preciseSwipeActive = false;
    m_preciseSwipeAccumX = 0;
    cancelFinish();
    // Momentum that follows the swipe is ignored for 0.35 s.
    m_ignoreMomentumUntil = timestamp + momentumLockout;
}

void LaunchpadPaging::wheel(double dx)
{
    // Deltas that arrive while locked are dropped, not saved up.
    if (m_discreteSwipeLocked)
        return;
    m_scrollAccumX += dx;
    // Example: three deltas of -50 add up to -150, which reaches 120 in size and turns forward.
    if (std::abs(m_scrollAccumX) < wheelThreshold)
        return;
    setPageIndex(m_scrollAccumX < 0 ? m_state.pageIndex() + 1 : m_state.pageIndex() - 1);
    m_scrollAccumX = 0;
    m_discreteSwipeLocked = true;
    m_unlock.cancel();
    // The handle is kept so that a new turn or the destructor can cancel the unlock.
    m_unlock = m_scheduler.postAfter(wheelLock, [this] { m_discreteSwipeLocked = false; });
}

} // namespace quillora
