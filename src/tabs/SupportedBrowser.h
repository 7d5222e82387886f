#pragma once

#include "tabs/BrowserScriptingFamily.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace quillora {

/// A browser whose tabs the program can read and switch, and the dialect it is scripted in.
struct SupportedBrowser {
    QString bundleIdentifier;
    BrowserScriptingFamily family = BrowserScriptingFamily::safari;

    bool operator==(const SupportedBrowser&) const = default;

    /// Every browser the program scripts. The order is part of the contract: it breaks ties when
    /// running browsers are ordered, and every search runs from the top.
    static const QList<SupportedBrowser>& all();

    /// The first row whose bundle identifier equals `bundleIdentifier` exactly (case-sensitive;
    /// a channel or web-app identifier that merely starts with a row's is not that browser).
    /// None for an absent argument.
    static std::optional<SupportedBrowser> matching(const std::optional<QString>& bundleIdentifier);
};

inline size_t qHash(const SupportedBrowser& browser, size_t seed = 0) noexcept
{
    return qHashMulti(seed, browser.bundleIdentifier, browser.family);
}

} // namespace quillora
