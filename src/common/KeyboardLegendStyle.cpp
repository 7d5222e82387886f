/*
 * Turns each keyboard legend style into its stored raw text and its name in the interface
 * language, and parses the raw text back. Parsing is handed the list of all styles, so each case
 * has to appear there as well as in both switches.
 */
#include "common/KeyboardLegendStyle.h"

#include "base/EnumText.h"
#include "common/AppLocalization.h"

namespace quillora {

const QList<KeyboardLegendStyle>& allKeyboardLegendStyles()
{
    static const QList<KeyboardLegendStyle> styles{KeyboardLegendStyle::modern, KeyboardLegendStyle::classic};
    return styles;
}

QString toString(KeyboardLegendStyle style)
{
    switch (style) {
    case KeyboardLegendStyle::modern:
        return QStringLiteral("modern");
    case KeyboardLegendStyle::classic:
        return QStringLiteral("classic");
    }
    // Reached only for a value outside the named cases, such as a cast integer; the result is then
    // an empty text.
    return {};
}

std::optional<KeyboardLegendStyle> keyboardLegendStyleFromString(QStringView text)
{
    return enumFromText(text, allKeyboardLegendStyles());
}

QString displayName(KeyboardLegendStyle style)
{
    switch (style) {
    case KeyboardLegendStyle::modern:
        return AppLocalization::localizedString(QStringLiteral("Modern"));
    case KeyboardLegendStyle::classic:
        return AppLocalization::localizedString(QStringLiteral("Classic"));
    }
    return {};
}

} // namespace quillora
