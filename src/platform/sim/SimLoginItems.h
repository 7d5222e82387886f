#pragma once

#include "platform/LoginItems.h"

namespace quillora::sim {

class SimRecorder;

/// The login item of the simulated desktop. Records "login-item register" and
/// "login-item unregister"; reading the status is not recorded.
class SimLoginItems final : public platform::LoginItems {
public:
    explicit SimLoginItems(SimRecorder& recorder)
        : m_recorder(recorder)
    { }

    platform::LoginItemStatus status() const override { return m_status; }
    bool registerMainApp(QString* error = nullptr) override;
    bool unregisterMainApp(QString* error = nullptr) override;

    // Scenario API.
    void setStatus(platform::LoginItemStatus status) { m_status = status; }
    /// When set, a registration leaves the item waiting for the user's approval.
    void setRequiresApproval(bool requiresApproval) { m_requiresApproval = requiresApproval; }
    /// When set, registering and unregistering fail and change nothing.
    void setFailing(bool failing) { m_failing = failing; }

private:
    SimRecorder& m_recorder;
    platform::LoginItemStatus m_status = platform::LoginItemStatus::notRegistered;
    bool m_requiresApproval = false;
    bool m_failing = false;
};

} // namespace quillora::sim
