/*
 * Defers each step through the scheduler and drops it when the chain that posted it has been
 * destroyed.
 */
#include "windows/RetryChain.h"

#include "base/Scheduler.h"

namespace quillora {

RetryChain::RetryChain(Scheduler& scheduler)
    : m_scheduler(scheduler)
{ }

void RetryChain::later(std::function<void()> step)
{
    std::weak_ptr<int> alive = m_lifetime;
    m_scheduler.postAfter(Delay, [alive, step = std::move(step)] {
        if (alive.lock())
            step();
    });
}

} // namespace quillora
