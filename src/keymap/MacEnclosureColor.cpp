/*
 * Maps each enclosure colour to its drawing colour, its keyboard finish and its display name. The
 * display name is taken from the finish, so the finish and the colour always show the same name.
 */
#include "keymap/MacEnclosureColor.h"

namespace quillora {

const QList<MacEnclosureColor>& allMacEnclosureColors()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program. The order follows the enum declaration.
    static const QList<MacEnclosureColor> colors{MacEnclosureColor::spaceBlack, MacEnclosureColor::silver,
                                                 MacEnclosureColor::spaceGray, MacEnclosureColor::midnight,
                                                 MacEnclosureColor::starlight};
    return colors;
}

QColor chassisColor(MacEnclosureColor color)
{
    switch (color) {
    case MacEnclosureColor::spaceBlack:
        return QColor::fromRgbF(0.105f, 0.105f, 0.11f);
    case MacEnclosureColor::silver:
        return QColor::fromRgbF(0.78f, 0.78f, 0.79f);
    case MacEnclosureColor::spaceGray:
        return QColor::fromRgbF(0.42f, 0.42f, 0.44f);
    case MacEnclosureColor::midnight:
        return QColor::fromRgbF(0.10f, 0.12f, 0.16f);
    case MacEnclosureColor::starlight:
        return QColor::fromRgbF(0.86f, 0.82f, 0.76f);
    }
    // Reached only for a value outside the enum, such as one made by a cast; it gives a default,
    // invalid QColor.
    return {};
}

KeyboardFinish keyboardFinish(MacEnclosureColor color)
{
    switch (color) {
    case MacEnclosureColor::spaceBlack:
        return KeyboardFinish::spaceBlack;
    case MacEnclosureColor::silver:
        return KeyboardFinish::silver;
    case MacEnclosureColor::spaceGray:
        return KeyboardFinish::spaceGray;
    case MacEnclosureColor::midnight:
        return KeyboardFinish::midnight;
    case MacEnclosureColor::starlight:
        return KeyboardFinish::starlight;
    }
    // Reached only for a value outside the enum; it falls back to space black, the same fallback
    // `infer` uses.
    return KeyboardFinish::spaceBlack;
}

QString displayName(MacEnclosureColor color)
{
    return displayName(keyboardFinish(color));
}

} // namespace quillora
