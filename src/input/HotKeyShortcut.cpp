/*
 * Holds a global shortcut as a key code, modifier bits and a label. It derives keycap texts,
 * spoken text and validity checks from those fields, and converts the value to and from a
 * three-member JSON object. Every modifier test masks to the four modifiers first, so Caps Lock or
 * other stray bits never change a result. Reading JSON rejects out-of-range or fractional numbers
 * instead of truncating them.
 */
#include "input/HotKeyShortcut.h"

#include "base/TextServices.h"
#include "common/AppLocalization.h"
#include "input/KeyEventCodes.h"

#include <QHash>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace quillora {

namespace {

const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifierRawValue = QStringLiteral("modifierRawValue");
const QString kKeyLabel = QStringLiteral("keyLabel");

/// A JSON number as an unsigned integer no larger than `maximum`; none for anything else.
std::optional<quint64> unsignedInteger(const QJsonValue& value, quint64 maximum)
{
    // Booleans, strings, null and missing members all fail here, so a member of the wrong type
    // makes the whole shortcut unreadable.
    if (!value.isDouble())
        return std::nullopt;
    const QVariant v = value.toVariant();
    // Numbers held as integers are range-checked exactly; for example, -1 fails and 4294967296
    // exceeds the key-code limit.
    if (v.typeId() == QMetaType::LongLong) {
        const qint64 n = v.toLongLong();
        if (n < 0 || quint64(n) > maximum)
            return std::nullopt;
        return quint64(n);
    }
    // Doubles must be whole and finite: 2.5 fails the floor test.
    const double d = value.toDouble();
    // 2^64 is the first double beyond every unsigned 64-bit value.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0)
        return std::nullopt;
    const quint64 n = quint64(d);
    if (n > maximum)
        return std::nullopt;
    return n;
}

} // namespace

const std::array<quint16, 20>& HotKeyShortcut::functionKeyCodeTable()
{
    static const std::array<quint16, 20> codes = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                  103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    return codes;
}

const QSet<quint16>& HotKeyShortcut::functionKeyCodes()
{
    // Built once from the table, so the two lookups can never disagree.
    static const QSet<quint16> codes(functionKeyCodeTable().begin(), functionKeyCodeTable().end());
    return codes;
}

QStringList HotKeyShortcut::displayComponents() const
{
    QStringList components;
    const quint64 mods = modifierRawValue & ModifierFlag::fourModifierMask;
    // Exact equality after masking: only all four modifiers together collapse into the single ✦
    // cap.
    if (mods == ModifierFlag::hyper) {
        components << QStringLiteral("✦");
    } else {
        if (mods & ModifierFlag::control)
            components << QStringLiteral("⌃");
        if (mods & ModifierFlag::option)
            components << QStringLiteral("⌥");
        if (mods & ModifierFlag::shift)
            components << QStringLiteral("⇧");
        if (mods & ModifierFlag::command)
            components << QStringLiteral("⌘");
    }
    // A modifier-only shortcut drops its label even when the stored label is not empty.
    if (!isModifierOnly())
        components << keyLabel;
    return components;
}

QString HotKeyShortcut::accessibilityDescription() const
{
    QStringList words;
    const quint64 mods = modifierRawValue & ModifierFlag::fourModifierMask;
    if (mods == ModifierFlag::hyper) {
        words << AppLocalization::localizedString(QStringLiteral("Hyper"));
    } else {
        if (mods & ModifierFlag::control)
            words << AppLocalization::localizedString(QStringLiteral("Control"));
        if (mods & ModifierFlag::option)
            words << AppLocalization::localizedString(QStringLiteral("Option"));
        if (mods & ModifierFlag::shift)
            words << AppLocalization::localizedString(QStringLiteral("Shift"));
        if (mods & ModifierFlag::command)
            words << AppLocalization::localizedString(QStringLiteral("Command"));
    }
    if (!isModifierOnly())
        words << keyLabel;
    return words.join(QLatin1Char(' '));
}

bool HotKeyShortcut::isFunctionKey() const
{
    // Codes above 16 bits, modifierOnlyKeyCode included, are refused before the narrowing cast, so
    // they cannot alias a table entry.
    return keyCode <= 0xFFFF && functionKeyCodes().contains(quint16(keyCode));
}

bool HotKeyShortcut::hasCommandModifier() const
{
    return (modifierRawValue & ModifierFlag::controlOptionCommandMask) != 0;
}

bool HotKeyShortcut::isValidKeyShortcut() const
{
    // For example, Shift+F5 passes through the function-key test, Shift+A fails, and any
    // modifier-only chord fails even with Command.
    return !isModifierOnly() && (hasCommandModifier() || isFunctionKey());
}

bool HotKeyShortcut::matchesWindowSwitcher(quint16 eventKeyCode, quint64 eventFlags) const
{
    if (isModifierOnly() || !hasCommandModifier())
        return false;
    if (eventKeyCode != keyCode)
        return false;
    // Worked example for a shortcut of Command+Tab: Command+Shift+Tab matches because Shift is
    // tolerated, while Command+Option+Tab fails on the extra Option.
    const quint64 held = eventFlags & ModifierFlag::fourModifierMask;
    const quint64 required = modifierRawValue & ModifierFlag::fourModifierMask;
    if ((held & required) != required)
        return false;
    return (held & ~(required | ModifierFlag::shift)) == 0;
}

QString HotKeyShortcut::label(const KeyEventInfo& event)
{
    switch (event.keyCode) {
    case KeyCode::tab:
        return QStringLiteral("Tab");
    case KeyCode::space:
        return QStringLiteral("Space");
    case KeyCode::home:
        return QStringLiteral("Home");
    case KeyCode::pageUp:
        return QStringLiteral("Page Up");
    case KeyCode::end:
        return QStringLiteral("End");
    case KeyCode::pageDown:
        return QStringLiteral("Page Down");
    case KeyCode::leftArrow:
        return QStringLiteral("←");
    case KeyCode::rightArrow:
        return QStringLiteral("→");
    case KeyCode::downArrow:
        return QStringLiteral("↓");
    case KeyCode::upArrow:
        return QStringLiteral("↑");
    default:
        break;
    }
    // The position in the table gives the number: a code found at index 9 labels "F10".
    const auto& table = functionKeyCodeTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == event.keyCode)
            return QStringLiteral("F") + QString::number(i + 1);
    // Keys that produce no characters and have no name above all share the label "Key".
    if (event.charactersIgnoringModifiers.isEmpty())
        return QStringLiteral("Key");
    // Locale-independent, so a label reads the same whatever the interface language.
    return TextServices::upper(event.charactersIgnoringModifiers, QLocale::c());
}

QJsonObject HotKeyShortcut::toJsonObject() const
{
    QJsonObject object;
    // A 32-bit key code always fits qint64, so modifierOnlyKeyCode is written as 4294967295.
    object.insert(kKeyCode, qint64(keyCode));
    // Values beyond the signed range only arise from stray bits; JSON numbers hold them as is.
    if (modifierRawValue <= quint64(std::numeric_limits<qint64>::max()))
        object.insert(kModifierRawValue, qint64(modifierRawValue));
    else
        object.insert(kModifierRawValue, double(modifierRawValue));
    object.insert(kKeyLabel, keyLabel);
    return object;
}

QByteArray HotKeyShortcut::toJson() const
{
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

std::optional<HotKeyShortcut> HotKeyShortcut::fromJsonObject(const QJsonObject& object)
{
    // The key code is capped at the 32-bit maximum, so the cast when building the result loses
    // nothing; modifiers accept the full 64-bit range.
    const auto code = unsignedInteger(object.value(kKeyCode), std::numeric_limits<quint32>::max());
    const auto mods = unsignedInteger(object.value(kModifierRawValue), std::numeric_limits<quint64>::max());
    const QJsonValue label = object.value(kKeyLabel);
    if (!code || !mods || !label.isString())
        return std::nullopt;
    return HotKeyShortcut{quint32(*code), *mods, label.toString()};
}

std::optional<HotKeyShortcut> HotKeyShortcut::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Syntax errors and top-level arrays or scalars both give no shortcut.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJsonObject(document.object());
}

} // namespace quillora
