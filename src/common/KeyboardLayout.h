#pragma once

#include <QChar>
#include <QHash>
#include <QtGlobal>

namespace quillora {

/// The keyboard the Keymap draws. For now only its type-level table of letter and digit keys,
/// which the window service reads to give a window the key of its title's first character.
class KeyboardLayout {
public:
    /// The 36 lower-case letters and digits with their ANSI virtual key codes ('a' 0, 's' 1, ...,
    /// 'm' 46). Built once, read-only, safe to read from any thread. Upper-case letters and every
    /// other character have no entry.
    static const QHash<QChar, quint16>& alphanumericKeyCodesByCharacter();
};

} // namespace quillora
