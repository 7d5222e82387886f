#pragma once

#include "base/Scheduler.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

class GlobalInputSafety;

/// Re-opens the safety gate after a tap timed out, with growing delays: 1, 2, 4, 8, 16 and then
/// 30 seconds for recoveries that follow each other within a minute; after a quiet minute the
/// delay starts from 1 second again. A failure caused by user input is never retried: only the
/// user clears it by returning to the program. Main thread only.
class GlobalInputRecoveryController {
public:
    /// `refreshEligibility` is asked when a recovery fires whether global input may run now;
    /// `onRecovery` is called after the timeout failure was cleared. Time comes from `clock`
    /// (uptime) and delays from `scheduler`.
    GlobalInputRecoveryController(GlobalInputSafety& safety, std::function<bool()> refreshEligibility,
                                  std::function<void()> onRecovery, Clock& clock, Scheduler& scheduler);
    /// Cancels a pending recovery.
    ~GlobalInputRecoveryController();

    GlobalInputRecoveryController(const GlobalInputRecoveryController&) = delete;
    GlobalInputRecoveryController& operator=(const GlobalInputRecoveryController&) = delete;

    /// Called whenever the shell re-evaluates global input, with whether it would be allowed
    /// apart from a recorded failure. Schedules one recovery while that is true and the failure
    /// is a timeout (a pending one is kept as it is); cancels it in every other case.
    void update(bool canIntercept);

    bool hasPendingRecovery() const { return m_pendingRecovery.has_value(); }
    /// Successful recoveries in the current series, 0 to 5.
    int consecutiveAttempts() const { return m_consecutiveAttempts; }
    /// Uptime of the last successful recovery.
    std::optional<double> lastAttempt() const { return m_lastAttempt; }

    static constexpr int maximumConsecutiveAttempts = 5;
    static constexpr double maximumDelay = 30.0;
    /// A recovery scheduled this long after the last success starts the series again.
    static constexpr double seriesResetInterval = 60.0;

private:
    void cancelPending();
    void recover();

    GlobalInputSafety& m_safety;
    std::function<bool()> m_refreshEligibility;
    std::function<void()> m_onRecovery;
    Clock& m_clock;
    Scheduler& m_scheduler;
    std::optional<ScheduledHandle> m_pendingRecovery;
    std::optional<double> m_lastAttempt;
    int m_consecutiveAttempts = 0;
    // Lets scheduled work notice that the controller is gone.
    std::shared_ptr<GlobalInputRecoveryController*> m_self;
};

} // namespace quillora
