#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace quillora {

/// What the program may fetch over the network for a browser tab's address: the page itself (to
/// read its preview image and icon), only the site's icon from the bare origin, or nothing.
///
/// Hosts of the user's own machine or private network, by name or address literal, are refused.
/// Names are not resolved here: the transport applies the address rules again to every address
/// it connects to, which is what stops a public name that points at a private address. Addresses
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

/// The one form a host is judged in, so that every spelling of a host gets one verdict, read as
/// the transport reads it: mapped as IDNA maps it (full-width letters and digits, the ideographic,
/// full-width and half-width full stops) and lower-cased; an IPv4 address in any of its numeric
/// spellings (shorthand, one number, octal or hexadecimal parts) written as a dotted quad; an
/// IPv6 literal (with or without brackets) in its canonical text; a name without its one trailing
/// "." (it names the same host), except a name that would be an IPv4 address without that dot:
/// the transport asks the resolver for it as a name, not for the address, so it keeps its dot
/// ("16777217." is not 1.0.0.1). None when the host is not well formed: empty, an empty label, a
/// NUL, or a colon that does not make an IPv6 literal (a zone included).
std::optional<QString> normalHost(const QString& host);

/// Whether the host must not be contacted, judged in its normal form: local and private names
/// (localhost, .local, .lan, .internal, .home.arpa, single-label names), a number the transport
/// reads as a name by its trailing dot (no public name ends in a number, only the user's own
/// resolver could answer it), addresses that are not globally reachable (below), and hosts
/// without a normal form.
bool isPrivateHost(const QString& host);

/// Whether the program may send a request to the URL: http or https, with a host that is not
/// private. Every address the previews fetch, whichever way it was found (the tab, a page's
/// links, a redirect, a derived icon address), passes this one test before it is asked for.
bool allowsRequest(const QUrl& url);

/// The IPv4 blocks that are not globally reachable: 0/8, 10/8, 100.64/10, 127/8, 169.254/16,
/// 172.16/12, 192.0.0/24, the documentation blocks 192.0.2/24, 198.51.100/24 and 203.0.113/24,
/// 192.168/16, 198.18/15 and 224/3 (multicast, reserved, broadcast). The address is in network
/// byte order, as `inet_pton` leaves it.
bool isPrivateIPv4(in_addr address);

/// The IPv6 blocks that are not globally reachable (the unspecified and loopback addresses,
/// 64:ff9b:1::/48, 100::/64, 2001:2::/48, 2001:db8::/32, 3fff::/20, 5f00::/16, fc00::/7,
/// fe80::/10, fec0::/10 and ff00::/8); the forms that carry an IPv4 address (mapped ::ffff:0:0/96,
/// translated ::ffff:0:0:0/96, compatible ::/96, NAT64 64:ff9b::/96 and 6to4 2002::/16) are judged
/// by the IPv4 rule on the address they carry, since that is where a packet to them ends up.
bool isPrivateIPv6(const in6_addr& address);

/// The IPv4 or IPv6 socket address held in the `length` bytes at `address`, copied out; nothing
/// past `length` is read. None when those bytes do not hold a whole one, or hold another family.
std::optional<sockaddr_storage> socketAddress(const sockaddr* address, socklen_t length);

/// An address of `length` bytes the transport is about to connect to, by the rules above; a
/// record too short for its family, and any family other than IPv4 and IPv6, is private.
bool isPrivateAddress(const sockaddr* address, socklen_t length);

} // namespace BrowserTabWebPreviewPolicy

} // namespace quillora
