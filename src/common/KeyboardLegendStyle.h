#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// How the drawn keyboard labels its special keys: `modern` with symbols ("⇥"), `classic` with
/// words ("tab"). Saved as its raw text (the case name).
enum class KeyboardLegendStyle { modern, classic };

/// Both styles, in the order the settings list them.
const QList<KeyboardLegendStyle>& allKeyboardLegendStyles();

/// The raw text, "modern" or "classic".
QString toString(KeyboardLegendStyle style);

/// The style whose raw text is exactly `text`; none for any other text.
std::optional<KeyboardLegendStyle> keyboardLegendStyleFromString(QStringView text);

/// The style's name in the interface language ("Modern", "Classic").
QString displayName(KeyboardLegendStyle style);

} // namespace quillora
