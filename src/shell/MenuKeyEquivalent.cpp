/*
 * Maps a stored hot-key shortcut to the key equivalent a menu shows, and renders that as text.
 * forShortcut calls menuKeyEquivalent, which looks up named keys by key code first and otherwise
 * takes the label when it is a single grapheme. forShortcut then keeps only the four modifier
 * bits. displayText puts the modifier symbols in a fixed order before the key's symbol.
 */
#include "shell/MenuKeyEquivalent.h"

#include "base/TextServices.h"
#include "input/KeyEventCodes.h"

namespace quillora {

namespace {

// Keypad Enter shares Return's entry, so both show "↩". Any unlisted code gives none, and the
// caller falls back to the label.
std::optional<MenuKeyEquivalent::Key> namedKey(quint32 keyCode)
{
    using Key = MenuKeyEquivalent::Key;
    switch (keyCode) {
    case KeyCode::returnKey:
    case KeyCode::keypadEnter:
        return Key::returnKey;
    case KeyCode::tab:
        return Key::tab;
    case KeyCode::space:
        return Key::space;
    case KeyCode::deleteKey:
        return Key::deleteKey;
    case KeyCode::escape:
        return Key::escape;
    case KeyCode::home:
        return Key::home;
    case KeyCode::pageUp:
        return Key::pageUp;
    case KeyCode::forwardDelete:
        return Key::forwardDelete;
    case KeyCode::end:
        return Key::end;
    case KeyCode::pageDown:
        return Key::pageDown;
    case KeyCode::leftArrow:
        return Key::leftArrow;
    case KeyCode::rightArrow:
        return Key::rightArrow;
    case KeyCode::downArrow:
        return Key::downArrow;
    case KeyCode::upArrow:
        return Key::upArrow;
    default:
        return std::nullopt;
    }
}

// A character key is stored lower case and shown upper case. Space shows as a word rather than a
// symbol.
QString keySymbol(const MenuKeyEquivalent& equivalent)
{
    using Key = MenuKeyEquivalent::Key;
    switch (equivalent.key) {
    case Key::character:
        return equivalent.character.toUpper();
    case Key::returnKey:
        return QStringLiteral("↩");
    case Key::tab:
        return QStringLiteral("⇥");
    case Key::space:
        return QStringLiteral("Space");
    case Key::deleteKey:
        return QStringLiteral("⌫");
    case Key::escape:
        return QStringLiteral("⎋");
    case Key::home:
        return QStringLiteral("↖");
    case Key::pageUp:
        return QStringLiteral("⇞");
    case Key::forwardDelete:
        return QStringLiteral("⌦");
    case Key::end:
        return QStringLiteral("↘");
    case Key::pageDown:
        return QStringLiteral("⇟");
    case Key::leftArrow:
        return QStringLiteral("←");
    case Key::rightArrow:
        return QStringLiteral("→");
    case Key::downArrow:
        return QStringLiteral("↓");
    case Key::upArrow:
        return QStringLiteral("↑");
    }
    // Reached only for a value outside the enum, giving an empty key symbol.
    return {};
}

} // namespace

std::optional<MenuKeyEquivalent> menuKeyEquivalent(const HotKeyShortcut& shortcut)
{
    MenuKeyEquivalent equivalent;
    // The key code wins over the label, so Return shows "↩" whatever its label says.
    if (const auto key = namedKey(shortcut.keyCode)) {
        equivalent.key = *key;
        return equivalent;
    }
    // One character as the reader sees it: a letter with a combining accent counts as one.
    if (TextServices::graphemeClusters(shortcut.keyLabel).size() != 1)
        return std::nullopt;
    // Lower-casing makes equivalents that differ only in the label's case compare equal;
    // displayText upper-cases it again.
    equivalent.character = shortcut.keyLabel.toLower();
    return equivalent;
}

std::optional<MenuKeyEquivalent> MenuKeyEquivalent::forShortcut(const std::optional<HotKeyShortcut>& shortcut)
{
    if (!shortcut)
        return std::nullopt;
    auto equivalent = menuKeyEquivalent(*shortcut);
    // Raw modifier bits other than the four are dropped, so shortcuts differing only there show
    // the same equivalent.
    if (equivalent)
        equivalent->modifiers = shortcut->modifierRawValue & ModifierFlag::fourModifierMask;
    return equivalent;
}

QString MenuKeyEquivalent::displayText() const
{
    QString text;
    // The order is fixed whatever the bit order: Control with Command and "a" shows "⌃⌘A".
    if (modifiers & ModifierFlag::control)
        text += QStringLiteral("⌃");
    if (modifiers & ModifierFlag::option)
        text += QStringLiteral("⌥");
    if (modifiers & ModifierFlag::shift)
        text += QStringLiteral("⇧");
    if (modifiers & ModifierFlag::command)
        text += QStringLiteral("⌘");
    return text + keySymbol(*this);
}

} // namespace quillora
