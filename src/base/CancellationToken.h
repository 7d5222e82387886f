#pragma once

#include <atomic>
#include <memory>

namespace quillora {

/// Shared cancellation flag for background work. Default-constructed tokens are never cancelled.
class CancellationToken {
public:
    CancellationToken()
        : m_flag(std::make_shared<std::atomic<bool>>(false))
    { }
    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace quillora
