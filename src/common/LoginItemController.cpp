#include "common/LoginItemController.h"

#include "platform/LoginItems.h"

#include <QLoggingCategory>

namespace quillora {

Q_LOGGING_CATEGORY(lcLoginItem, "Quillora.LoginItem")

void LoginItemController::setEnabled(bool enabled)
{
    const bool isEnabled = m_loginItems.status() == platform::LoginItemStatus::enabled;
    if (enabled == isEnabled)
        return;
    QString error;
    const bool done = enabled ? m_loginItems.registerMainApp(&error) : m_loginItems.unregisterMainApp(&error);
    // Nothing is shown to the user: the switch keeps its value and the next change tries again.
    if (!done)
        qCDebug(lcLoginItem) << (enabled ? "registering" : "unregistering") << "the login item failed:" << error;
}

} // namespace quillora
