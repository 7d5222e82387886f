#pragma once

#include <QtGlobal>

// The vocabulary of key events shared by every shortcut, hot key and event-tap decision: virtual
// key codes of the Mac keyboard, the modifier-flag bits (equal to the event-tap flag bits, so
// stored shortcuts and live events compare bit for bit) and the event-tap event types.
namespace quillora {

namespace ModifierFlag {
constexpr quint64 capsLock = 0x10000;
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
constexpr quint64 function = 0x800000;
/// Shift, Control, Option, Command: the only bits a shortcut ever carries.
constexpr quint64 fourModifierMask = 0x1E0000;
/// Control, Option, Command: at least one of them makes a key a shortcut.
constexpr quint64 controlOptionCommandMask = 0x1C0000;
/// All four modifiers at once.
constexpr quint64 hyper = fourModifierMask;
} // namespace ModifierFlag

namespace KeyCode {
constexpr quint16 returnKey = 36;
constexpr quint16 tab = 48;
constexpr quint16 space = 49;
constexpr quint16 deleteKey = 51;
constexpr quint16 escape = 53;
constexpr quint16 keypadEnter = 76;
constexpr quint16 home = 115;
constexpr quint16 pageUp = 116;
constexpr quint16 forwardDelete = 117;
constexpr quint16 end = 119;
constexpr quint16 pageDown = 121;
constexpr quint16 leftArrow = 123;
constexpr quint16 rightArrow = 124;
constexpr quint16 downArrow = 125;
constexpr quint16 upArrow = 126;
} // namespace KeyCode

/// Event-tap event types.
namespace KeyEventType {
constexpr quint32 keyDown = 10;
constexpr quint32 keyUp = 11;
constexpr quint32 flagsChanged = 12;
/// The system switched the tap off because its callback took too long.
constexpr quint32 tapDisabledByTimeout = 0xFFFFFFFE;
/// The system switched the tap off because of user input.
constexpr quint32 tapDisabledByUserInput = 0xFFFFFFFF;
} // namespace KeyEventType

} // namespace quillora
