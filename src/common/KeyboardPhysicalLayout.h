#pragma once

#include <QString>
#include <QtGlobal>

namespace quillora {

namespace platform {
class InputSources;
}

/// The geometry of the drawn keyboard: ANSI, ISO (tall return, extra key beside the left shift)
/// or JIS (yen and underscore keys, eisu and kana beside a short space bar).
enum class KeyboardPhysicalLayout { ansi, iso, jis };

/// The raw text: "ansi", "iso" or "jis".
QString toString(KeyboardPhysicalLayout layout);

/// The geometry for a keyboard's layout type: 'ISO ' gives iso, 'JIS ' gives jis, anything else
/// (ANSI and types the system does not know) gives ansi.
KeyboardPhysicalLayout keyboardPhysicalLayout(quint32 layoutType);

/// The geometry of the keyboard the user typed on last. Every builder of a keyboard layout asks
/// this first. Main thread.
KeyboardPhysicalLayout currentKeyboardPhysicalLayout(platform::InputSources& inputSources);

} // namespace quillora
