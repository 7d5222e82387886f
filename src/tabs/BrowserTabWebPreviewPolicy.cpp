#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QUrlQuery>

#include <algorithm>
#include <cstring>

namespace quillora::BrowserTabWebPreviewPolicy {

namespace {

bool isWebScheme(const QString& lowerScheme)
{
    return lowerScheme == QLatin1String("https") || lowerScheme == QLatin1String("http");
}

/// Scheme, host and port of the URL with the path "/", all in lower case; empty when QUrl
/// cannot form it.
QUrl originOf(const QUrl& url, const QString& lowerScheme, const QString& lowerHost)
{
    QUrl origin;
    origin.setScheme(lowerScheme);
    origin.setHost(lowerHost, QUrl::StrictMode);
    if (url.port() >= 0)
        origin.setPort(url.port());
    origin.setPath(QStringLiteral("/"));
    return origin.isValid() ? origin : QUrl();
}

bool hasSensitiveQueryName(const QUrl& url)
{
    if (!url.hasQuery())
        return false;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    return std::any_of(items.begin(), items.end(),
                       [](const auto& item) { return sensitiveQueryNames().contains(item.first.toLower()); });
}

/// The path is cut at "/", "." and "_", and every piece again at "-", so that both "sign-in"
/// and "sign" count as words of /Account/Sign-In.html. The decoded path is read, so an escaped
/// "login" is still seen.
bool hasSensitivePathWord(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('/') && path[i] != QLatin1Char('.')
            && path[i] != QLatin1Char('_'))
            continue;
        if (i > start)
            pieces.append(path.mid(start, i - start));
        start = i + 1;
    }
    const auto& words = sensitivePathWords();
    for (const QString& piece : pieces) {
        if (words.contains(piece))
            return true;
    }
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            if (words.contains(part))
                return true;
        }
    }
    return false;
}

} // namespace

const QSet<QString>& sensitiveQueryNames()
{
    static const QSet<QString> names{
        QStringLiteral("token"),
        QStringLiteral("access_token"),
        QStringLiteral("id_token"),
        QStringLiteral("refresh_token"),
        QStringLiteral("code"),
        QStringLiteral("key"),
        QStringLiteral("apikey"),
        QStringLiteral("api_key"),
        QStringLiteral("auth"),
        QStringLiteral("sig"),
        QStringLiteral("signature"),
        QStringLiteral("password"),
        QStringLiteral("pwd"),
        QStringLiteral("reset"),
        QStringLiteral("session"),
        QStringLiteral("sessionid"),
        QStringLiteral("sid"),
        QStringLiteral("otp"),
        QStringLiteral("ticket"),
        QStringLiteral("state"),
        QStringLiteral("magic"),
        QStringLiteral("nonce"),
        QStringLiteral("jwt"),
        QStringLiteral("secret"),
        QStringLiteral("hash"),
        QStringLiteral("confirm"),
        QStringLiteral("verify"),
        QStringLiteral("invite"),
        QStringLiteral("login"),
        QStringLiteral("x-amz-signature"),
        QStringLiteral("x-amz-credential"),
    };
    return names;
}

const QSet<QString>& sensitivePathWords()
{
    static const QSet<QString> words{
        QStringLiteral("reset"),    QStringLiteral("verify"),      QStringLiteral("verification"),
        QStringLiteral("confirm"),  QStringLiteral("magic"),       QStringLiteral("invite"),
        QStringLiteral("activate"), QStringLiteral("unsubscribe"), QStringLiteral("callback"),
        QStringLiteral("oauth"),    QStringLiteral("oauth2"),      QStringLiteral("auth"),
        QStringLiteral("login"),    QStringLiteral("signin"),      QStringLiteral("sign-in"),
        QStringLiteral("logout"),   QStringLiteral("signout"),     QStringLiteral("sign-out"),
        QStringLiteral("token"),    QStringLiteral("password"),
    };
    return words;
}

Plan plan(const std::optional<QString>& text)
{
    if (!text)
        return Plan::none();
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return Plan::none();

    const QString scheme = url.scheme().toLower();
    if (!isWebScheme(scheme))
        return Plan::none();

    const QString host = url.host().toLower();
    if (host.isEmpty() || isPrivateHost(host))
        return Plan::none();

    const QUrl origin = originOf(url, scheme, host);
    if (origin.isEmpty())
        return Plan::none();

    if (hasSensitiveQueryName(url) || hasSensitivePathWord(url))
        return Plan::iconOnly(origin);
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return Plan::iconOnly(origin);

    const QUrl page = url.adjusted(QUrl::RemoveFragment);
    if (!page.isValid())
        return Plan::iconOnly(origin);
    return Plan::page(page);
}

std::optional<QUrl> iconOrigin(const std::optional<QString>& text)
{
    const Plan planned = plan(text);
    switch (planned.kind) {
    case Plan::Kind::iconOnly:
        return planned.url;
    case Plan::Kind::page: {
        QUrl root = planned.url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        root.setPath(QStringLiteral("/"));
        if (!root.isValid())
            return std::nullopt;
        return root;
    }
    case Plan::Kind::none:
        break;
    }
    return std::nullopt;
}

bool isPrivateHost(const QString& host)
{
    QString name = host.toLower();
    // "localhost." and "printer.local." name the same machines as without the dot, but neither
    // the suffix rules nor the address parsers below would recognise them.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty())
        return true;
    // The C parsers below would read only the part before a NUL; no real host holds one.
    if (name.contains(QChar(0)))
        return true;

    if (name == QLatin1String("localhost"))
        return true;
    for (const char* suffix : {".localhost", ".local", ".internal", ".lan", ".home.arpa"}) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }

    qsizetype begin = 0;
    qsizetype end = name.size();
    const auto isBracket = [&](qsizetype i) { return name[i] == QLatin1Char('[') || name[i] == QLatin1Char(']'); };
    while (begin < end && isBracket(begin))
        ++begin;
    while (end > begin && isBracket(end - 1))
        --end;
    const QString bare = name.mid(begin, end - begin);
    const QByteArray bytes = bare.toUtf8();

    if (!bare.contains(QLatin1Char(':'))) {
        in_addr address{};
        // inet_aton also reads the shorthand forms (127.1, one decimal, octal or hex number).
        if (inet_pton(AF_INET, bytes.constData(), &address) == 1 || inet_aton(bytes.constData(), &address) != 0)
            return isPrivateIPv4(address);
        // A single-label name is a machine on the local network (a printer, a router).
        return !bare.contains(QLatin1Char('.'));
    }

    in6_addr address6{};
    if (inet_pton(AF_INET6, bytes.constData(), &address6) == 1)
        return isPrivateIPv6(address6);
    return true;
}

bool isPrivateIPv4(in_addr address)
{
    const quint32 value = ntohl(address.s_addr);
    const unsigned a = value >> 24;
    const unsigned b = (value >> 16) & 0xFF;
    if (a == 0 || a == 10 || a == 127)
        return true;
    if (a == 100 && b >= 64 && b <= 127)
        return true;
    if (a == 169 && b == 254)
        return true;
    if (a == 172 && b >= 16 && b <= 31)
        return true;
    if (a == 192 && b == 168)
        return true;
    return a >= 224;
}

bool isPrivateIPv6(const in6_addr& address)
{
    const unsigned char* bytes = address.s6_addr;
    const bool zeroTo14 = std::all_of(bytes, bytes + 15, [](unsigned char byte) { return byte == 0; });
    if (zeroTo14 && (bytes[15] == 0 || bytes[15] == 1))
        return true;
    if ((bytes[0] & 0xFE) == 0xFC)
        return true;
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80)
        return true;
    const bool zeroTo9 = std::all_of(bytes, bytes + 10, [](unsigned char byte) { return byte == 0; });
    if (zeroTo9 && bytes[10] == 0xFF && bytes[11] == 0xFF) {
        in_addr mapped{};
        std::memcpy(&mapped.s_addr, bytes + 12, 4);
        return isPrivateIPv4(mapped);
    }
    return false;
}

} // namespace quillora::BrowserTabWebPreviewPolicy
