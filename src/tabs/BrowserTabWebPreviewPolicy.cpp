#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>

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

/// The IPv4 address the host text (in lower case) spells, read as libcurl and the C library's
/// resolver read one: a dotted quad or a classic shorthand form (127.1, one decimal, octal or
/// hexadecimal number). With a trailing dot it is no address to either of them, whatever it would
/// be without.
std::optional<in_addr> ipv4Address(const QString& host)
{
    // inet_aton stops at white space and ignores what follows; an address holds none.
    const bool numeric = !host.isEmpty() && std::all_of(host.cbegin(), host.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || c == QLatin1Char('x') || c == QLatin1Char('.');
    });
    if (!numeric || host.endsWith(QLatin1Char('.')))
        return std::nullopt;
    const QByteArray bytes = host.toLatin1();
    in_addr address{};
    if (inet_pton(AF_INET, bytes.constData(), &address) == 1 || inet_aton(bytes.constData(), &address) != 0)
        return address;
    return std::nullopt;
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

std::optional<QString> normalHost(const QString& host)
{
    // The C parsers below would read only the part before a NUL; no real host holds one.
    if (host.isEmpty() || host.contains(QChar(0)))
        return std::nullopt;

    qsizetype begin = 0;
    qsizetype end = host.size();
    const auto isBracket = [&](qsizetype i) { return host[i] == QLatin1Char('[') || host[i] == QLatin1Char(']'); };
    while (begin < end && isBracket(begin))
        ++begin;
    while (end > begin && isBracket(end - 1))
        --end;
    const QString bare = host.mid(begin, end - begin);

    if (bare.contains(QLatin1Char(':'))) {
        in6_addr address6{};
        if (inet_pton(AF_INET6, bare.toLatin1().constData(), &address6) != 1)
            return std::nullopt;
        char text[INET6_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET6, &address6, text, sizeof text))
            return std::nullopt;
        return QString::fromLatin1(text);
    }

    // QUrl maps the host as IDNA does (case, full-width forms, the ideographic, full-width and
    // half-width full stops) and refuses empty labels and characters no host may hold. The
    // transport is handed the host in just this form.
    QUrl mapped;
    mapped.setHost(bare);
    QString name = mapped.host(QUrl::FullyEncoded).toLower();
    if (!mapped.isValid() || name.isEmpty())
        return std::nullopt;

    if (const std::optional<in_addr> address = ipv4Address(name)) {
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &*address, text, sizeof text))
            return std::nullopt;
        return QString::fromLatin1(text);
    }
    // "localhost." and "example.com." name the same machines as without the dot.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.endsWith(QLatin1Char('.')))
        return std::nullopt;
    // A number with a trailing dot is an address to a browser, but libcurl and the resolver ask
    // for it as a name: it keeps the dot that makes it one.
    if (ipv4Address(name))
        return name + QLatin1Char('.');
    return name;
}

bool isPrivateHost(const QString& host)
{
    const std::optional<QString> normal = normalHost(host);
    if (!normal)
        return true;
    const QString& name = *normal;

    // A number asked for as a name: no public name ends in a number, so only the user's own
    // resolver could answer it.
    if (name.endsWith(QLatin1Char('.')))
        return true;

    if (name == QLatin1String("localhost"))
        return true;
    for (const char* suffix : {".localhost", ".local", ".internal", ".lan", ".home.arpa"}) {
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    }

    const QByteArray bytes = name.toLatin1();
    if (name.contains(QLatin1Char(':'))) {
        in6_addr address6{};
        return inet_pton(AF_INET6, bytes.constData(), &address6) != 1 || isPrivateIPv6(address6);
    }
    in_addr address{};
    if (inet_pton(AF_INET, bytes.constData(), &address) == 1)
        return isPrivateIPv4(address);
    // A single-label name is a machine on the local network (a printer, a router).
    return !name.contains(QLatin1Char('.'));
}

bool allowsRequest(const QUrl& url)
{
    if (!url.isValid() || !isWebScheme(url.scheme().toLower()))
        return false;
    const QString host = url.host(QUrl::FullyEncoded);
    return !host.isEmpty() && !isPrivateHost(host);
}

namespace {

/// An address block: the first `length` bits of `prefix`.
template <std::size_t N>
struct Block {
    std::array<unsigned char, N> prefix;
    int length;
};

template <std::size_t N>
bool isInside(const unsigned char* address, const Block<N>& block)
{
    const int whole = block.length / 8;
    if (std::memcmp(address, block.prefix.data(), std::size_t(whole)) != 0)
        return false;
    const int rest = block.length % 8;
    if (rest == 0)
        return true;
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (address[whole] & mask) == (block.prefix[std::size_t(whole)] & mask);
}

using Block4 = Block<4>;
using Block6 = Block<16>;

// The IANA special-purpose registries' blocks that are not globally reachable, with multicast and
// the rest of 224/3.
constexpr Block4 privateIPv4Blocks[] = {
    {{0, 0, 0, 0}, 8},      {{10, 0, 0, 0}, 8},    {{100, 64, 0, 0}, 10},   {{127, 0, 0, 0}, 8},
    {{169, 254, 0, 0}, 16}, {{172, 16, 0, 0}, 12}, {{192, 0, 0, 0}, 24},    {{192, 0, 2, 0}, 24},
    {{192, 168, 0, 0}, 16}, {{198, 18, 0, 0}, 15}, {{198, 51, 100, 0}, 24}, {{203, 0, 113, 0}, 24},
    {{224, 0, 0, 0}, 3},
};

constexpr Block6 privateIPv6Blocks[] = {
    {{0x00, 0x64, 0xff, 0x9b, 0x00, 0x01}, 48}, // local-use IPv4/IPv6 translation
    {{0x01, 0x00}, 64}, // discard-only
    {{0x20, 0x01, 0x00, 0x02}, 48}, // benchmarking
    {{0x20, 0x01, 0x0d, 0xb8}, 32}, // documentation
    {{0x3f, 0xff}, 20}, // documentation
    {{0x5f, 0x00}, 16}, // segment routing
    {{0xfc}, 7}, // unique local
    {{0xfe, 0x80}, 10}, // link-local
    {{0xfe, 0xc0}, 10}, // site-local
    {{0xff}, 8}, // multicast
};

/// A form that carries an IPv4 address, and where it carries it.
struct CarrierBlock {
    Block6 block;
    int offset;
};

constexpr CarrierBlock ipv4CarrierBlocks[] = {
    {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96}, 12}, // mapped
    {{{0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0}, 96}, 12}, // translated
    {{{0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}, 96}, 12}, // NAT64
    {{{0x20, 0x02}, 16}, 2}, // 6to4
    {{{}, 96}, 12}, // compatible; the unspecified and loopback addresses fall in 0/8
};

} // namespace

bool isPrivateIPv4(in_addr address)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
    return std::any_of(std::begin(privateIPv4Blocks), std::end(privateIPv4Blocks),
                       [bytes](const Block4& block) { return isInside(bytes, block); });
}

bool isPrivateIPv6(const in6_addr& address)
{
    const unsigned char* bytes = address.s6_addr;
    for (const CarrierBlock& carrier : ipv4CarrierBlocks) {
        if (isInside(bytes, carrier.block)) {
            in_addr carried{};
            std::memcpy(&carried.s_addr, bytes + carrier.offset, 4);
            return isPrivateIPv4(carried);
        }
    }
    return std::any_of(std::begin(privateIPv6Blocks), std::end(privateIPv6Blocks),
                       [bytes](const Block6& block) { return isInside(bytes, block); });
}

std::optional<sockaddr_storage> socketAddress(const sockaddr* address, socklen_t length)
{
    constexpr std::size_t familyEnd = offsetof(sockaddr, sa_family) + sizeof(sa_family_t);
    if (!address || std::size_t(length) < familyEnd)
        return std::nullopt;
    sa_family_t family{};
    std::memcpy(&family, reinterpret_cast<const char*>(address) + offsetof(sockaddr, sa_family), sizeof family);
    const std::size_t size = family == AF_INET ? sizeof(sockaddr_in) : family == AF_INET6 ? sizeof(sockaddr_in6) : 0;
    if (size == 0 || std::size_t(length) < size)
        return std::nullopt;
    sockaddr_storage copy{};
    std::memcpy(&copy, address, size);
    return copy;
}

bool isPrivateAddress(const sockaddr* address, socklen_t length)
{
    const std::optional<sockaddr_storage> copy = socketAddress(address, length);
    if (!copy)
        return true;
    if (copy->ss_family == AF_INET) {
        sockaddr_in inet{};
        std::memcpy(&inet, &*copy, sizeof inet);
        return isPrivateIPv4(inet.sin_addr);
    }
    sockaddr_in6 inet6{};
    std::memcpy(&inet6, &*copy, sizeof inet6);
    return isPrivateIPv6(inet6.sin6_addr);
}

} // namespace quillora::BrowserTabWebPreviewPolicy
