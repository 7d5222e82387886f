#pragma once

#include "platform/HotKeys.h"

#include <QString>

namespace quillora {

/// Why a global shortcut could not be registered, with the operating system's status code.
struct HotKeyError {
    enum class Kind {
        /// Installing the hot-key event handler failed.
        eventHandler,
        /// Registering the hot key failed (typically: another application holds it).
        registration,
    };

    Kind kind = Kind::registration;
    platform::OSStatus status = 0;

    static HotKeyError eventHandler(platform::OSStatus status) { return {Kind::eventHandler, status}; }
    static HotKeyError registration(platform::OSStatus status) { return {Kind::registration, status}; }

    bool operator==(const HotKeyError&) const = default;

    /// The description in the interface language, with the status as a signed number.
    QString localizedDescription() const;
};

} // namespace quillora
