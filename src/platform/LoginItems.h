#pragma once

#include <QString>

namespace quillora::platform {

/// Where the system stands on starting this application at login.
enum class LoginItemStatus {
    /// Registered and allowed to run at login.
    enabled,
    /// Registered, but the user must still allow it in the system settings.
    requiresApproval,
    /// Not registered.
    notRegistered,
    /// The system cannot find the service (for instance a copy that was moved or is not installed).
    notFound,
};

/// The login-item service of the main application. Called on the main thread; the calls return
/// quickly.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    /// The current status of the main application's login item.
    virtual LoginItemStatus status() const = 0;

    /// Registers the main application to start at login. Returns false and sets `error` when the
    /// system refused; registering may leave the item waiting for the user's approval.
    virtual bool registerMainApp(QString* error = nullptr) = 0;

    /// Removes the main application from the login items. Returns false and sets `error` when the
    /// system refused.
    virtual bool unregisterMainApp(QString* error = nullptr) = 0;
};

} // namespace quillora::platform
