/*
 * Decides whether global input must stay off because a listed system permission or login
 * interface, or an unidentifiable application, is frontmost.
 */
#include "input/GlobalInputSafetyPolicy.h"

#include <QStringList>

namespace quillora::GlobalInputSafetyPolicy {

bool isPermissionUIFrontmost(const std::optional<QString>& bundleIdentifier)
{
    // A fixed set of system interface identifiers, built once on the first call.
    static const QStringList permissionInterfaces{
        QStringLiteral("com.apple.systempreferences"),      QStringLiteral("com.apple.SecurityAgent"),
        QStringLiteral("com.apple.UserNotificationCenter"), QStringLiteral("com.apple.loginwindow"),
        QStringLiteral("com.apple.CoreServicesUIAgent"),
    };
    if (!bundleIdentifier || bundleIdentifier->isEmpty())
        return true;
    return permissionInterfaces.contains(*bundleIdentifier, Qt::CaseSensitive);
}

} // namespace quillora::GlobalInputSafetyPolicy
