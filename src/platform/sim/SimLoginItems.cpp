/*
 * Simulates registering and unregistering the app as a login item. Each call is recorded first. It
 * then either fails with a fixed message when the scenario makes it fail, or sets the status that
 * `status()` reports.
 */
#include "platform/sim/SimLoginItems.h"

#include "platform/sim/SimRecorder.h"

namespace quillora::sim {

bool SimLoginItems::registerMainApp(QString* error)
{
    // Recorded before the failure check, so a failing attempt still shows in the recorder.
    m_recorder.record(QStringLiteral("login-item register"));
    if (m_failing) {
        if (error)
            *error = QStringLiteral("Operation not permitted");
        return false;
    }
    // While approval is required, a successful registration reports requiresApproval instead of
    // enabled.
    m_status = m_requiresApproval ? platform::LoginItemStatus::requiresApproval : platform::LoginItemStatus::enabled;
    return true;
}

bool SimLoginItems::unregisterMainApp(QString* error)
{
    m_recorder.record(QStringLiteral("login-item unregister"));
    if (m_failing) {
        if (error)
            *error = QStringLiteral("Operation not permitted");
        return false;
    }
    m_status = platform::LoginItemStatus::notRegistered;
    return true;
}

} // namespace quillora::sim
