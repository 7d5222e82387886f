#pragma once

#include <QtGlobal>

namespace quillora {

namespace platform {
class EventTaps;
}

/// Presses a key of the real keyboard for a function-row key clicked on the Keymap board: the
/// system then does what that key does (brightness, volume, ...), as its keyboard settings say.
namespace HardwareKeyPoster {

/// Posts a key-down and then a key-up of `keyCode`, without modifier flags and without delay,
/// from the hardware's state to the HID event tap; whatever the system could make is posted,
/// and nothing is reported. Main thread.
void postClick(platform::EventTaps& eventTaps, quint16 keyCode);

} // namespace HardwareKeyPoster
} // namespace quillora
