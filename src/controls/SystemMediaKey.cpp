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

int nxKeyType(Action action)
{
    switch (action) {
    case Action::brighter:
        return 2;
    case Action::dimmer:
        return 3;
    case Action::louder:
        return 0;
    case Action::quieter:
        return 1;
    case Action::previous:
        return 18;
    case Action::playPause:
        return 16;
    case Action::next:
        return 17;
    }
    return 0;
}

std::vector<platform::MediaKeys::SystemDefinedEvent> events(Action action, const platform::MediaKeys& mediaKeys)
{
    const qint64 base = qint64(nxKeyType(action)) << 16;
    // The key state sits in bits 8 to 15 of data1 (0x0A down, 0x0B up) and is repeated in the
    // modifier flags, as the keyboard's own media keys carry it.
    const auto describe = [base](quint64 state) {
        platform::MediaKeys::SystemDefinedEvent event;
        event.type = platform::MediaKeys::systemDefinedType;
        event.modifierFlags = state;
        event.subtype = platform::MediaKeys::auxiliaryControlButtons;
        event.data1 = base | qint64(state << 8);
        event.data2 = -1;
        return event;
    };
    std::vector<platform::MediaKeys::SystemDefinedEvent> made;
    for (const quint64 state : {quint64(0x0A), quint64(0x0B)})
        if (auto event = mediaKeys.makeEvent(describe(state)))
            made.push_back(*event);
    return made;
}

} // namespace quillora::SystemMediaKey
