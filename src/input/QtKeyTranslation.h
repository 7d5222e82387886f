#pragma once

#include "common/KeyboardPhysicalLayout.h"
#include "input/KeyEventInfo.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

namespace quillora {

/// Turns key events of the program's own Qt windows into the Mac keyboard's vocabulary (virtual
/// key codes and modifier-flag bits), so that recorded shortcuts match what the event taps and
/// hot keys report.
///
/// A key code names a position on the keyboard, not a character. An event that carries the
/// window system's scan code (X11 and Wayland report the evdev code plus 8) is read by position,
/// so every key of the drawn keyboard has its code whatever the layout types on it, the right
/// Shift, Option and Control and the ISO and JIS keys included. Events without one (synthesised
/// ones) are read by what the key types on a US layout; shifted symbols map to the key that
/// types them. Control is Control, Alt is Option and Meta (the Super key on Linux) is Command.
namespace QtKeyTranslation {

/// The virtual key code of a Qt key; the keypad modifier picks the keypad keys. None for keys
/// the Mac keyboard has no code for.
std::optional<quint16> virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

/// The virtual key code of the key at the window system's scan code `nativeScanCode` on a
/// keyboard of kind `board`; none for 0 and for scan codes of keys the Mac keyboard has no code
/// for. The key left of 1 is the grave key (50) on an ANSI board but the section key (10) on an
/// ISO one, whose grave key sits beside left Shift instead.
std::optional<quint16> virtualKeyCodeOfScanCode(quint32 nativeScanCode,
                                                KeyboardPhysicalLayout board = KeyboardPhysicalLayout::ansi);

/// The scan code of the key whose virtual key code is `virtualKeyCode` on a keyboard of kind
/// `board` (the inverse of the above), for making events of a given key; none for codes no key
/// has.
std::optional<quint32> nativeScanCode(quint16 virtualKeyCode,
                                      KeyboardPhysicalLayout board = KeyboardPhysicalLayout::ansi);

/// The virtual key code of an event on a keyboard of kind `board`: by its scan code when it has
/// a known one, else by its Qt key.
std::optional<quint16> virtualKeyCode(const QKeyEvent& event,
                                      KeyboardPhysicalLayout board = KeyboardPhysicalLayout::ansi);

/// The modifier-flag bits of Qt's keyboard modifiers (Shift, Control, Option, Command only).
quint64 modifierFlags(Qt::KeyboardModifiers modifiers);

/// The modifier-flag bit a modifier key stands for (Caps Lock included); 0 for other keys.
quint64 modifierFlagOfKey(int qtKey);

/// The four modifiers held once this event has taken effect. Qt reports the modifiers of a
/// modifier key's own press or release inconsistently across platforms, so the key's own bit
/// is added on press and removed on release.
quint64 heldModifierFlags(const QKeyEvent& event);

/// What the key types with no modifier but Shift: the typed text while no Control, Option or
/// Command is held, else the key's own character (a letter in lower case unless Shift is held);
/// empty for keys that type nothing of their own (arrows, function keys, Return, Escape).
QString charactersIgnoringModifiers(const QKeyEvent& event);

/// The event as the shortcut code reads it; none when the key has no virtual key code.
std::optional<KeyEventInfo> keyEventInfo(const QKeyEvent& event);

} // namespace QtKeyTranslation

} // namespace quillora
