/*
 * Maps an event's modifier flags to a keyboard-controls mode by masking them and matching the
 * exact combination.
 */
#include "controls/KeyboardControlsMode.h"

#include "input/KeyEventCodes.h"

namespace quillora {

std::optional<KeyboardControlsMode> keyboardControlsMode(quint64 flags)
{
    using namespace ModifierFlag;
    // The match is exact, so Control+Option gives displays, not media; other combinations give no
    // mode.
    switch (flags & fourModifierMask) {
    case control:
        return KeyboardControlsMode::media;
    case control | option:
        return KeyboardControlsMode::displays;
    case option | command:
        return KeyboardControlsMode::move;
    case control | option | command:
        return KeyboardControlsMode::resize;
    default:
        return std::nullopt;
    }
}

} // namespace quillora
