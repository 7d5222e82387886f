#pragma once

#include <QString>

namespace quillora::platform {

/// The trackpad's haptic patterns the program plays.
enum class HapticPattern { generic, alignment };

/// "generic" or "alignment" (for logs and the recorder).
QString toString(HapticPattern pattern);

/// Force feedback on the trackpad, through the system's default haptic performer.
class Haptics {
public:
    virtual ~Haptics() = default;

    /// Plays `pattern` at once (not deferred to the next screen update). Does nothing on hardware
    /// without haptics. Main thread.
    virtual void perform(HapticPattern pattern) = 0;
};

} // namespace quillora::platform
