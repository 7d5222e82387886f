/*
 * Clears a tap-timeout failure automatically, with exponential backoff. update arms at most one
 * delayed recover through the Scheduler and cancels it whenever interception is not allowed or the
 * failure is not a timeout. recover asks the eligibility callback, clears the timeout on
 * GlobalInputSafety and calls the owner back. The attempt count and last success time, shared by
 * both, set the next delay.
 */
#include "input/GlobalInputRecoveryController.h"

#include "input/GlobalInputSafety.h"

#include <algorithm>
#include <cmath>

namespace quillora {

// m_self points back at this; scheduled closures hold it only weakly, so once the controller and
// its shared pointer are destroyed, a late timer finds nothing and does nothing.
GlobalInputRecoveryController::GlobalInputRecoveryController(GlobalInputSafety& safety,
                                                             std::function<bool()> refreshEligibility,
                                                             std::function<void()> onRecovery, Clock& clock,
                                                             Scheduler& scheduler)
    : m_safety(safety),
      m_refreshEligibility(std::move(refreshEligibility)),
      m_onRecovery(std::move(onRecovery)),
      m_clock(clock),
      m_scheduler(scheduler),
      m_self(std::make_shared<GlobalInputRecoveryController*>(this))
{ }

GlobalInputRecoveryController::~GlobalInputRecoveryController()
{
    cancelPending();
}

void GlobalInputRecoveryController::update(bool canIntercept)
{
    if (!canIntercept || m_safety.failure() != GlobalInputSafety::FailureReason::timeout) {
        cancelPending();
        return;
    }
    if (m_pendingRecovery)
        return;
    if (m_lastAttempt && m_clock.uptime() - *m_lastAttempt >= seriesResetInterval)
        m_consecutiveAttempts = 0;
    // Delay is 2 to the power of the attempt count, capped at maximumDelay: 0 attempts gives 1 s,
    // 3 gives 8 s, 5 gives 32 s, capped to 30 s.
    const double delay = std::min(std::pow(2.0, m_consecutiveAttempts), maximumDelay);
    std::weak_ptr<GlobalInputRecoveryController*> weakSelf = m_self;
    m_pendingRecovery = m_scheduler.postAfter(delay, [weakSelf] {
        if (const auto self = weakSelf.lock())
            (*self)->recover();
    });
}

void GlobalInputRecoveryController::cancelPending()
{
    if (m_pendingRecovery)
        m_pendingRecovery->cancel();
    m_pendingRecovery.reset();
}

void GlobalInputRecoveryController::recover()
{
    const bool eligible = m_refreshEligibility ? m_refreshEligibility() : false;
    // Cleared before any check, so the next update can schedule again even when this attempt is
    // refused.
    m_pendingRecovery.reset();
    // Only a timeout is cleared here; a failure that meanwhile turned into user input, or was
    // cleared by the shell, is not ours to touch and does not count as an attempt.
    if (!eligible || !m_safety.resetFailure(GlobalInputSafety::FailureReason::timeout))
        return;
    m_lastAttempt = m_clock.uptime();
    m_consecutiveAttempts = std::min(m_consecutiveAttempts + 1, maximumConsecutiveAttempts);
    qCInfo(lcGlobalInput, "Recovering global input after event-tap timeout");
    if (m_onRecovery)
        m_onRecovery();
}

} // namespace quillora
