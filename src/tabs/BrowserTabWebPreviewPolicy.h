#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

#include <arpa/inet.h>

namespace quillora {

/// What the program may fetch over the network for a browser tab's address: the page itself (to
/// read its preview image and icon), only the site's icon from the bare origin, or nothing.
///
/// Hosts of the user's own machine or private network, by name or address literal, are refused
/// (names are not resolved, so a public name that points at a private address passes). Addresses
/// that look as if they carry a credential, a one-time link or an account action are never
/// fetched as pages: only the site's icon is, from the origin.
///
/// URLs are read with QUrl in strict mode. QUrl lower-cases the scheme and host and writes IPv4
/// shorthand out in full (127.1 becomes 127.0.0.1) by itself; host names are case-blind and the
/// host rules give the same answers either way. Path and query are kept as the tab had them, up
/// to QUrl's own normalisation (percent-escaped unreserved characters come out decoded, which
/// names the same resource).
///
/// Pure functions without side effects, safe on any thread.
namespace BrowserTabWebPreviewPolicy {

/// The decision for one tab address.
struct Plan {
    enum class Kind {
        /// Fetch this page (the tab's URL without its fragment).
        page,
        /// Fetch only the site's icon, starting from the origin.
        iconOnly,
        /// Fetch nothing.
        none,
    };

    Kind kind = Kind::none;
    /// The page URL for `page`, the origin for `iconOnly`, empty for `none`.
    QUrl url;

    static Plan page(const QUrl& url) { return {Kind::page, url}; }
    static Plan iconOnly(const QUrl& origin) { return {Kind::iconOnly, origin}; }
    static Plan none() { return {}; }

    bool operator==(const Plan&) const = default;
};

/// The lower-case query parameter names that mark an address as carrying a secret or an action.
const QSet<QString>& sensitiveQueryNames();

/// The lower-case path words that mark an address as an account action or a one-time link.
const QSet<QString>& sensitivePathWords();

/// What may be fetched for the tab's address; no text or an unparsable one plans `none`.
Plan plan(const std::optional<QString>& text);

/// Where the site's icon is looked for: the origin of an `iconOnly` plan, the page URL reduced to
/// the path "/" for a `page` plan, nothing for `none`.
std::optional<QUrl> iconOrigin(const std::optional<QString>& text);

/// Whether the host must not be contacted: local and private names (localhost, .local, .lan,
/// .internal, .home.arpa, single-label names) and private, loopback, link-local and multicast
/// address literals, IPv4 shorthand and bracketed IPv6 included. One trailing "." is ignored, as
/// the resolver does ("localhost." is localhost). Expects a lower-case host; others are
/// lower-cased first.
bool isPrivateHost(const QString& host);

/// 0/8, 10/8, 127/8, 100.64/10, 169.254/16, 172.16/12, 192.168/16 and 224/3 (multicast and
/// reserved). The address is in network byte order, as `inet_pton` leaves it.
bool isPrivateIPv4(in_addr address);

/// The unspecified and loopback addresses, fc00::/7, fe80::/10, and IPv4-mapped addresses by the
/// IPv4 rule.
bool isPrivateIPv6(const in6_addr& address);

} // namespace BrowserTabWebPreviewPolicy

} // namespace quillora
