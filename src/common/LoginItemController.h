#pragma once

namespace quillora {

namespace platform {
class LoginItems;
}

/// Keeps the application's login item in line with the "runAtLogin" setting. Holds no state of
/// its own: every call reads the system's status afresh. Main thread only.
class LoginItemController {
public:
    explicit LoginItemController(platform::LoginItems& loginItems)
        : m_loginItems(loginItems)
    { }

    /// Registers (true) or unregisters (false) the main application as a login item when the
    /// system's status says it is needed. Registering also happens while the item waits for
    /// approval or cannot be found, so the user's choice is asked for again. A refusal by the
    /// system is only logged: the setting keeps the user's choice.
    void setEnabled(bool enabled);

private:
    platform::LoginItems& m_loginItems;
};

} // namespace quillora
