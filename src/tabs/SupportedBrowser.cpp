/*
 * Keeps the fixed table of scripted browsers and their scripting family, and finds a row by exact
 * bundle identifier.
 */
#include "tabs/SupportedBrowser.h"

namespace quillora {

const QList<SupportedBrowser>& SupportedBrowser::all()
{
    using enum BrowserScriptingFamily;
    // A function-local static, built once on first call; every call returns the same list.
    static const QList<SupportedBrowser> browsers{
        {QStringLiteral("com.apple.Safari"), safari},
        {QStringLiteral("com.apple.SafariTechnologyPreview"), safari},
        {QStringLiteral("com.google.Chrome"), chromium},
        {QStringLiteral("com.google.Chrome.beta"), chromium},
        {QStringLiteral("com.google.Chrome.dev"), chromium},
        {QStringLiteral("com.google.Chrome.canary"), chromium},
        {QStringLiteral("com.microsoft.edgemac"), chromium},
        {QStringLiteral("com.microsoft.edgemac.Beta"), chromium},
        {QStringLiteral("com.microsoft.edgemac.Dev"), chromium},
        {QStringLiteral("com.microsoft.edgemac.Canary"), chromium},
        {QStringLiteral("com.brave.Browser"), chromium},
        {QStringLiteral("com.brave.Browser.beta"), chromium},
        {QStringLiteral("com.brave.Browser.nightly"), chromium},
        {QStringLiteral("com.vivaldi.Vivaldi"), chromium},
        {QStringLiteral("org.chromium.Chromium"), chromium},
    };
    return browsers;
}

std::optional<SupportedBrowser> SupportedBrowser::matching(const std::optional<QString>& bundleIdentifier)
{
    if (!bundleIdentifier)
        return std::nullopt;
    // A linear scan from the top; QString equality is case-sensitive, so "com.google.chrome" finds
    // no row.
    for (const SupportedBrowser& browser : all())
        if (browser.bundleIdentifier == *bundleIdentifier)
            return browser;
    return std::nullopt;
}

} // namespace quillora
