#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quillora {

/// The interface language the user chose, or `System` to follow the system's preferred
/// languages. The identifier (`toString`) is what "language" stores and what names the language's
/// folder in the resource bundle.
enum class AppLanguage {
    System,
    EnglishUS,
    ChineseSimplified,
    ChineseTraditional,
    French,
    German,
    Japanese,
    SpanishSpain,
    Dutch,
    Korean,
    Polish,
    Swedish,
    Arabic,
    Italian,
    Portuguese,
    Vietnamese,
    Thai,
};

/// Every language in the order of the language picker, `System` first.
const std::array<AppLanguage, 17>& allAppLanguages();

/// The identifier: "system", "en", "zh-Hans", "zh-Hant", "fr", "de", "ja", "es-ES", "nl", "ko",
/// "pl", "sv", "ar", "it", "pt", "vi", "th".
QString toString(AppLanguage language);

/// The language whose identifier is exactly `identifier`; nothing for any other text (the
/// callers then use `System`).
std::optional<AppLanguage> appLanguageFromString(QStringView identifier);

/// The English display name ("System Default", "English (U.S.)", ...). It is a localization key:
/// the picker shows it looked up in the current interface language.
QString displayNameKey(AppLanguage language);

} // namespace quillora
