#pragma once

namespace quillora::platform {

/// The system's alert sound.
class SystemSound {
public:
    virtual ~SystemSound() = default;
    /// Plays the user's alert sound once. Main thread.
    virtual void beep() = 0;
};

} // namespace quillora::platform
