#pragma once

#include "common/KeyboardKeySpec.h"
#include "common/KeyboardLegendStyle.h"
#include "common/KeyboardPhysicalLayout.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

namespace quillora {

namespace platform {
class InputSources;
}

/// The keyboard the Keymap draws: every key of a Mac keyboard of one geometry, with its id, key
/// code, rectangle on a 3635 by 1562 board (origin top-left, y down), kind and legend. An
/// immutable value; a new input source, style or keyboard is taken up by building a new one.
struct KeyboardLayout {
    /// Builds the keys of `physicalLayout` with `legendStyle`; the printable keys take their
    /// legends from the input source that is current now. Main thread.
    KeyboardLayout(KeyboardPhysicalLayout physicalLayout, KeyboardLegendStyle legendStyle,
                   platform::InputSources& inputSources);

    KeyboardPhysicalLayout physicalLayout;
    KeyboardLegendStyle legendStyle;
    /// Row by row from the function row down; the arrows come last.
    QList<KeyboardKeySpec> keys;

    bool operator==(const KeyboardLayout&) const = default;

    // The tables below are built once, never change, and are safe to read from any thread.

    /// The 36 lower-case letters and digits with their ANSI virtual key codes ('a' 0, 's' 1, ...,
    /// 'm' 46). Upper-case letters and every other character have no entry.
    static const QHash<QChar, quint16>& alphanumericKeyCodesByCharacter();

    /// The 36 key codes of the table above: the letter and digit keys.
    static const QSet<quint16>& alphanumericKeyCodes();

    /// The 47 key codes in the order keys are offered for new bindings: the home row from J
    /// outwards, the rest of the letters, the digits, then the punctuation keys.
    static const QList<quint16>& preferredBindingKeyCodes();
};

} // namespace quillora
