#include "controls/SystemMediaKey.h"

namespace quillora::SystemMediaKey {

std::optional<Action> action(quint64 keyCode)
{
    switch (keyCode) {
    case 34: // I
        return Action::brighter;
    case 40: // K
        return Action::dimmer;
    case 37: // L
        return Action::louder;
    case 38: // J
        return Action::quieter;
    case 32: // U
        return Action::previous;
    case 35: // P
        return Action::playPause;
    case 31: // O
        return Action::next;
    default:
        return std::nullopt;
    }
}

} // namespace quillora::SystemMediaKey
