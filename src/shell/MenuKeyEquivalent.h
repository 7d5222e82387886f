#pragma once

#include "input/HotKeyShortcut.h"

#include <QString>

#include <optional>

namespace quillora {

/// The key equivalent a menu entry shows for a stored shortcut: a character or one of the named
/// keys, with the modifiers of the shortcut.
struct MenuKeyEquivalent {
    enum class Key {
        character,
        returnKey,
        tab,
        space,
        deleteKey,
        escape,
        home,
        pageUp,
        forwardDelete,
        end,
        pageDown,
        leftArrow,
        rightArrow,
        downArrow,
        upArrow,
    };

    Key key = Key::character;
    /// The key's character, lower case; only for `Key::character`.
    QString character;
    /// Modifier bits (ModifierFlag): only Shift, Control, Option and Command.
    quint64 modifiers = 0;

    bool operator==(const MenuKeyEquivalent&) const = default;

    /// How a menu shows it: ⌃ ⌥ ⇧ ⌘ for the modifiers held, then the key's symbol or its
    /// character in upper case ("⌥⇥", "⌃⌥A").
    QString displayText() const;

    /// The optional-key-equivalent rule: a key equivalent only when there is a shortcut and it
    /// has one (`menuKeyEquivalent`), with the shortcut's four modifiers; other flag bits are
    /// ignored.
    static std::optional<MenuKeyEquivalent> forShortcut(const std::optional<HotKeyShortcut>& shortcut);
};

/// The key a shortcut stands for in a menu, without modifiers: Return (also for keypad Enter),
/// Tab, Space, Delete, Escape, Home, Page Up, Forward Delete, End, Page Down and the arrows by
/// key code; any other key by its label when that is exactly one character (lower-cased);
/// otherwise none (a modifier-only shortcut, a function key such as "F5").
std::optional<MenuKeyEquivalent> menuKeyEquivalent(const HotKeyShortcut& shortcut);

} // namespace quillora
