#pragma once

#include "platform/Haptics.h"

#include <memory>

namespace quillora {

class Clock;
class Scheduler;

/// Plays the trackpad gestures' haptic ticks, rate-limited where asked so that scrubbing quickly
/// through the window switcher gives at most one tick per cooldown. Each feature owns its own
/// instance, so that one feature's ticks never hold back another's.
class GestureHapticFeedback {
public:
    /// The cooldown of the selection ticks.
    static constexpr double defaultSelectionPulseCooldown = 0.03;

    /// `haptics`, `scheduler` and `clock` outlive the instance and any tick it handed on.
    GestureHapticFeedback(platform::Haptics& haptics, Scheduler& scheduler, const Clock& clock);

    GestureHapticFeedback(const GestureHapticFeedback&) = delete;
    GestureHapticFeedback& operator=(const GestureHapticFeedback&) = delete;

    double selectionPulseCooldown() const { return m_selectionPulseCooldown; }

    /// Plays `pattern` now. With a positive `cooldown` (seconds) the tick is skipped when the last
    /// rate-limited tick of this instance is less than `cooldown` old, else it becomes the last
    /// one; a cooldown of 0 or less always plays and leaves the last tick as it is.
    /// Callable from any thread: off the main thread the tick is handed to the main queue, where
    /// the cooldown is checked and the pattern played.
    void perform(platform::HapticPattern pattern, double cooldown = 0);

private:
    // Main-thread state, shared with the ticks handed on so that they find it gone rather than
    // dangling when the instance is destroyed first.
    struct State {
        double lastSelectionPulseUptime;
    };

    static void performOnMainThread(platform::Haptics& haptics, const Clock& clock, State* state,
                                    platform::HapticPattern pattern, double cooldown);

    platform::Haptics& m_haptics;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    const double m_selectionPulseCooldown = defaultSelectionPulseCooldown;
    std::shared_ptr<State> m_state;
};

} // namespace quillora
