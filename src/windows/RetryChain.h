#pragma once

#include <functional>
#include <memory>

namespace quillora {

class Scheduler;

/// The steps of the window service's retry chains (activation, pointer centring): each runs on
/// the main queue `Delay` after the step before it. Nothing waits and nothing cancels a running
/// chain; a step that comes due after its owner is gone does nothing.
class RetryChain {
public:
    /// Seconds before each retry of an activation and each step of pointer centring.
    static constexpr double Delay = 0.05;

    explicit RetryChain(Scheduler& scheduler);

    RetryChain(const RetryChain&) = delete;
    RetryChain& operator=(const RetryChain&) = delete;

    /// Runs `step` on the main queue after `Delay`, unless this chain is gone by then.
    void later(std::function<void()> step);

private:
    Scheduler& m_scheduler;
    /// Scheduled steps hold a weak reference and do nothing once the chain is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace quillora
