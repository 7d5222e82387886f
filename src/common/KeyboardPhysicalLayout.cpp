/*
 * Names the three keyboard geometries and picks the one for the keyboard in use by asking the
 * input sources for the keyboard type, then for that type's layout type.
 */
#include "common/KeyboardPhysicalLayout.h"

#include "platform/InputSources.h"

namespace quillora {

QString toString(KeyboardPhysicalLayout layout)
{
    switch (layout) {
    case KeyboardPhysicalLayout::ansi:
        return QStringLiteral("ansi");
    case KeyboardPhysicalLayout::iso:
        return QStringLiteral("iso");
    case KeyboardPhysicalLayout::jis:
        return QStringLiteral("jis");
    }
    return {};
}

// Only the ISO and JIS constants are tested, so every other value, unknown ones included, falls
// through to ansi.
KeyboardPhysicalLayout keyboardPhysicalLayout(quint32 layoutType)
{
    if (layoutType == platform::InputSources::isoLayoutType)
        return KeyboardPhysicalLayout::iso;
    if (layoutType == platform::InputSources::jisLayoutType)
        return KeyboardPhysicalLayout::jis;
    return KeyboardPhysicalLayout::ansi;
}

KeyboardPhysicalLayout currentKeyboardPhysicalLayout(platform::InputSources& inputSources)
{
    return keyboardPhysicalLayout(inputSources.layoutType(inputSources.keyboardType()));
}

} // namespace quillora
