#include "keymap/HardwareKeyPoster.h"

#include "platform/EventTaps.h"

namespace quillora::HardwareKeyPoster {

void postClick(platform::EventTaps& eventTaps, quint16 keyCode)
{
    using platform::EventTaps;
    // The key-up goes out even when the key-down could not be made.
    for (const bool keyDown : {true, false})
        eventTaps.postKeyboardEvent(EventTaps::SourceState::hidSystem, EventTaps::Location::hid, keyCode, keyDown);
}

} // namespace quillora::HardwareKeyPoster
