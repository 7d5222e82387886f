/*
 * Plays haptic patterns for the gesture features, optionally rate-limited. perform runs the check
 * and the tick at once on the main thread, and otherwise posts them there; performOnMainThread
 * compares the clock's uptime with the shared state's last rate-limited tick.
 */
#include "gestures/GestureHapticFeedback.h"

#include "base/Scheduler.h"

#include <limits>

namespace quillora {

namespace {

// Minus infinity as the last tick makes now - last infinite, so the first rate-limited tick always
// plays.
constexpr double never = -std::numeric_limits<double>::infinity();

} // namespace

GestureHapticFeedback::GestureHapticFeedback(platform::Haptics& haptics, Scheduler& scheduler, const Clock& clock)
    : m_haptics(haptics),
      m_scheduler(scheduler),
      m_clock(clock),
      m_state(std::make_shared<State>(State{never}))
{ }

void GestureHapticFeedback::perform(platform::HapticPattern pattern, double cooldown)
{
    if (m_scheduler.isMainThread()) {
        performOnMainThread(m_haptics, m_clock, m_state.get(), pattern, cooldown);
        return;
    }
    // A tick asked for just before the instance went away still plays, with no cooldown to hold
    // it back.
    m_scheduler.post(
        [&haptics = m_haptics, &clock = m_clock, weakState = std::weak_ptr<State>(m_state), pattern, cooldown] {
            const std::shared_ptr<State> state = weakState.lock();
            performOnMainThread(haptics, clock, state.get(), pattern, cooldown);
        });
}

void GestureHapticFeedback::performOnMainThread(platform::Haptics& haptics, const Clock& clock, State* state,
                                                platform::HapticPattern pattern, double cooldown)
{
    const double now = clock.uptime();
    if (cooldown > 0) {
        // A null state (the instance was destroyed before a posted tick ran) reads as no previous
        // tick.
        const double last = state ? state->lastSelectionPulseUptime : never;
        // With a cooldown of 0.03 and the last tick at 10.00, uptime 10.02 gives 0.02 and is
        // skipped; 10.05 plays and is recorded.
        if (now - last < cooldown)
            return;
        if (state)
            state->lastSelectionPulseUptime = now;
    }
    haptics.perform(pattern);
}

} // namespace quillora
