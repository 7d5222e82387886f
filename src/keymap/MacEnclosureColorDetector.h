#pragma once

#include "common/KeyboardFinish.h"
#include "keymap/MacEnclosureColor.h"

#include <QString>

#include <optional>

namespace quillora {

namespace platform {
class HardwareInfo;
}

/// Guesses the Mac's enclosure colour from its model identifier and model number. It keeps
/// nothing between calls: every guess that is not handed both texts reads the machine again, so
/// it always describes the machine as it is now (the reads are cheap). Main thread.
class MacEnclosureColorDetector {
public:
    explicit MacEnclosureColorDetector(platform::HardwareInfo& hardware)
        : m_hardware(hardware)
    { }

    /// The colour of a Mac with `modelIdentifier` ("Mac15,12", "MacBookPro18,3") and
    /// `modelNumber` (the part number, "MLY33LL/A"); an absent text is read from the machine.
    /// Matching ignores case and slashes in the number. Never fails: a machine it does not
    /// recognise, or one it cannot read, is space black.
    MacEnclosureColor infer(const std::optional<QString>& modelIdentifier = std::nullopt,
                            const std::optional<QString>& modelNumber = std::nullopt) const;

    /// The colour a keyboard in `finish` is drawn with: the guessed colour for automatic, the
    /// colour of the same name for the colour finishes, none for glass (drawn on its own).
    std::optional<MacEnclosureColor> resolve(KeyboardFinish finish) const;

    /// The model identifier: the system value up to its first zero byte, as UTF-8 (damaged
    /// sequences are replaced, not refused). None when the value cannot be read.
    std::optional<QString> hardwareModelIdentifier() const;

    /// The model number from the hardware registry. Data must be valid UTF-8 (else none) and is
    /// trimmed of zero characters and then of white space at both ends; a text is trimmed of
    /// zero characters only. Any other value, or none at all, gives none.
    std::optional<QString> hardwareModelNumber() const;

private:
    platform::HardwareInfo& m_hardware;
};

} // namespace quillora
