#pragma once

#include "input/HotKeyShortcut.h"
#include "input/KeyEventCodes.h"

#include <QTest>

#include <optional>

// Readable QCOMPARE failures for shortcut values (found by argument-dependent lookup) and short
// names of the modifier bits for tests of key input.
namespace quillora {

inline char* toString(const HotKeyShortcut& shortcut)
{
    const QString text = QStringLiteral("HotKeyShortcut(%1, 0x%2, \"%3\")")
                             .arg(shortcut.keyCode)
                             .arg(shortcut.modifierRawValue, 0, 16)
                             .arg(shortcut.keyLabel);
    return qstrdup(text.toUtf8().constData());
}

inline char* toString(const std::optional<HotKeyShortcut>& shortcut)
{
    return shortcut ? toString(*shortcut) : qstrdup("none");
}

namespace test {

// Short names for the modifier bits, so that tables of key events read like the keys.
constexpr quint64 Shift = ModifierFlag::shift;
constexpr quint64 Control = ModifierFlag::control;
constexpr quint64 Option = ModifierFlag::option;
constexpr quint64 Command = ModifierFlag::command;
constexpr quint64 CapsLock = ModifierFlag::capsLock;
constexpr quint64 Hyper = ModifierFlag::hyper;

} // namespace test

} // namespace quillora
