#pragma once

#include <QString>
#include <QtGlobal>

namespace quillora {

/// What the shortcut code reads from one key event of the program's own windows.
struct KeyEventInfo {
    /// Virtual key code of the Mac keyboard (see KeyEventCodes.h).
    quint16 keyCode = 0;
    /// Modifier-flag bits held with the event (ModifierFlag).
    quint64 modifierFlags = 0;
    /// The characters the key types with no modifier but Shift; empty for keys that type none.
    QString charactersIgnoringModifiers;
    bool isARepeat = false;

    bool operator==(const KeyEventInfo&) const = default;
};

} // namespace quillora
