#pragma once

#include "input/KeyEventInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace quillora {

/// One global shortcut: a key with a set of modifiers, or a chord of modifiers alone.
///
/// The value is stored as JSON {"keyCode", "modifierRawValue", "keyLabel"}. Nothing is checked
/// on construction; whoever stores or registers a shortcut decides which values it accepts.
struct HotKeyShortcut {
    /// The key code of a modifier-only shortcut.
    static constexpr quint32 modifierOnlyKeyCode = 0xFFFFFFFF;

    /// Virtual key code of the key, or `modifierOnlyKeyCode`.
    quint32 keyCode = modifierOnlyKeyCode;
    /// Modifier-flag bits (ModifierFlag); only the four modifiers are ever looked at.
    quint64 modifierRawValue = 0;
    /// The key's display name; empty for a modifier-only shortcut.
    QString keyLabel;

    bool operator==(const HotKeyShortcut&) const = default;

    bool isModifierOnly() const { return keyCode == modifierOnlyKeyCode; }

    /// One text per keycap in drawing order: "✦" for all four modifiers, else ⌃ ⌥ ⇧ ⌘ for those
    /// set; then the key label unless the shortcut is modifier-only (also when it is empty).
    QStringList displayComponents() const;

    /// The spoken form: the localized modifier words ("Hyper" for all four), then the key label
    /// unchanged, joined with spaces.
    QString accessibilityDescription() const;

    /// Whether the key is one of F1 to F20. A modifier-only shortcut never is.
    bool isFunctionKey() const;

    /// Whether Control, Option or Command is among the modifiers; Shift alone never makes a key
    /// a shortcut.
    bool hasCommandModifier() const;

    /// Whether a key shortcut can stand as a global shortcut: it has Control, Option or Command,
    /// or its key is a function key (with or without Shift). A modifier-only shortcut never is.
    bool isValidKeyShortcut() const;

    /// Whether a key event is this shortcut as the window switcher reads it: same key, every
    /// modifier of the shortcut held, and nothing extra held but Shift (which reverses the
    /// direction). Caps Lock and other flags are ignored. A shortcut without Control, Option
    /// or Command, and a modifier-only shortcut, never match.
    bool matchesWindowSwitcher(quint16 eventKeyCode, quint64 eventFlags) const;

    /// The key label of a key event: names for Tab, Space, Home, End, the page and arrow keys
    /// and F1 to F20; otherwise the typed characters upper-cased, or "Key" when there are none.
    static QString label(const KeyEventInfo& event);

    /// The twenty key codes of F1 to F20, by function-key number (index 0 is F1).
    static const std::array<quint16, 20>& functionKeyCodeTable();
    /// The same codes as a set, for membership tests.
    static const QSet<quint16>& functionKeyCodes();

    QJsonObject toJsonObject() const;
    /// Compact JSON text.
    QByteArray toJson() const;
    /// Reads the JSON form. All three members are required with the right types; a fractional,
    /// negative or out-of-range number makes the value unreadable. Other members are ignored.
    static std::optional<HotKeyShortcut> fromJsonObject(const QJsonObject& object);
    static std::optional<HotKeyShortcut> fromJson(const QByteArray& json);
};

} // namespace quillora
