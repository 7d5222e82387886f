#include "tabs/BrowserTab.h"

#include "common/AppLocalization.h"

#include <QUrl>

namespace quillora {

namespace {

/// Addresses come from other programs, so they are read strictly: a text that is not a
/// well-formed URL (a space, a broken percent escape) has neither host nor scheme, rather than
/// the guess a tolerant parse would make.
std::optional<QUrl> parsedUrl(const std::optional<QString>& address)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : ::qHash(false, seed);
}

} // namespace

QString BrowserTab::displayTitle() const
{
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (const std::optional<QString> siteHost = host())
        return *siteHost;
    // An empty address would leave the card without any title; it is treated as no address.
    if (url && !url->isEmpty())
        return *url;
    return AppLocalization::localizedString(QStringLiteral("Untitled"));
}

std::optional<QString> BrowserTab::host() const
{
    const std::optional<QUrl> parsed = parsedUrl(url);
    if (!parsed)
        return std::nullopt;
    // The encoded form keeps an international host in its ASCII spelling, the same whichever
    // way the browser wrote it and independent of which top-level domains Qt shows decoded.
    QString text = parsed->host(QUrl::FullyEncoded).toLower();
    if (text.startsWith(QLatin1String("www.")))
        text.remove(0, 4);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

BrowserTabDomainKey BrowserTab::domain() const
{
    if (const std::optional<QString> siteHost = host())
        return BrowserTabDomainKey::host(*siteHost);
    if (const std::optional<QUrl> parsed = parsedUrl(url); parsed && !parsed->scheme().isEmpty())
        return BrowserTabDomainKey::scheme(parsed->scheme().toLower());
    return BrowserTabDomainKey::unavailable();
}

std::optional<QString> BrowserTab::urlPreviewKey() const
{
    if (!url || url->isEmpty())
        return std::nullopt;
    return bundleIdentifier + QLatin1Char('|') + *url;
}

size_t qHash(const BrowserTab& tab, size_t seed) noexcept
{
    seed = qHashMulti(seed, tab.id, tab.bundleIdentifier, tab.windowID, tab.windowPosition, tab.tabIndex, tab.title);
    seed = hashOptional(tab.url, seed);
    seed = qHashMulti(seed, tab.isActiveInWindow, tab.isPrivate, tab.wasLoading);
    seed = hashOptional(tab.contentProcessID, seed);
    return hashOptional(tab.scriptingID, seed);
}

} // namespace quillora
