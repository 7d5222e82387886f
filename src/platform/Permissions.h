#pragma once

namespace quillora::platform {

/// Pre-flight checks of the privacy permissions. None of them prompts the user.
class Permissions {
public:
    virtual ~Permissions() = default;
    /// Whether this process is trusted for Accessibility.
    virtual bool isAccessibilityTrusted() const = 0;
    /// Whether this process may listen to keyboard events (Input Monitoring).
    virtual bool canListenToEvents() const = 0;
    /// Whether this process may capture the screen (Screen Recording).
    virtual bool canCaptureScreen() const = 0;
};

} // namespace quillora::platform
