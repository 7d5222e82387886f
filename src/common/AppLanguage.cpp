/*
 * Maps each AppLanguage to its stored identifier and English display-name key through the single
 * table kLanguages, whose row order is the picker's order; each function here reads that table.
 */
#include "common/AppLanguage.h"

namespace quillora {

namespace {

struct LanguageInfo {
    AppLanguage language;
    const char16_t* identifier;
    const char16_t* displayNameKey;
};

// One row per language, in the picker's order; everything else is derived from this table.
constexpr LanguageInfo kLanguages[] = {
    {AppLanguage::System, u"system", u"System Default"},
    {AppLanguage::EnglishUS, u"en", u"English (U.S.)"},
    {AppLanguage::ChineseSimplified, u"zh-Hans", u"Chinese (Simplified)"},
    {AppLanguage::ChineseTraditional, u"zh-Hant", u"Chinese (Traditional)"},
    {AppLanguage::French, u"fr", u"French"},
    {AppLanguage::German, u"de", u"German"},
    {AppLanguage::Japanese, u"ja", u"Japanese"},
    {AppLanguage::SpanishSpain, u"es-ES", u"Spanish (Spain)"},
    {AppLanguage::Dutch, u"nl", u"Dutch"},
    {AppLanguage::Korean, u"ko", u"Korean"},
    {AppLanguage::Polish, u"pl", u"Polish"},
    {AppLanguage::Swedish, u"sv", u"Swedish"},
    {AppLanguage::Arabic, u"ar", u"Arabic"},
    {AppLanguage::Italian, u"it", u"Italian"},
    {AppLanguage::Portuguese, u"pt", u"Portuguese"},
    {AppLanguage::Vietnamese, u"vi", u"Vietnamese"},
    {AppLanguage::Thai, u"th", u"Thai"},
};
// The 17 here must match the 17-element arrays of allAppLanguages, so a new language changes the
// enum, the table and both counts together.
static_assert(std::size(kLanguages) == 17);

const LanguageInfo& info(AppLanguage language)
{
    for (const auto& row : kLanguages)
        if (row.language == language)
            return row;
    return kLanguages[0]; // unreachable for a valid enumerator; a cast-in value reads as System
}

} // namespace

const std::array<AppLanguage, 17>& allAppLanguages()
{
    // Built once from the table's language column, so the picker's order is the table's row order.
    static const std::array<AppLanguage, 17> all = [] {
        std::array<AppLanguage, 17> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = kLanguages[i].language;
        return a;
    }();
    return all;
}

QString toString(AppLanguage language)
{
    return QString::fromUtf16(info(language).identifier);
}

// The comparison is exact and case-sensitive: "EN" or "zh-hans" gives nothing, and the caller then
// falls back to System.
std::optional<AppLanguage> appLanguageFromString(QStringView identifier)
{
    for (const auto& row : kLanguages)
        if (identifier == QStringView(row.identifier))
            return row.language;
    return std::nullopt;
}

QString displayNameKey(AppLanguage language)
{
    return QString::fromUtf16(info(language).displayNameKey);
}

} // namespace quillora
