#pragma once

#include <QHashFunctions>
#include <QString>

namespace quillora {

/// The site a tab belongs to, for grouping tabs and keying site icons: the tab's host, else its
/// address's scheme, else nothing known. Known in the tab switcher as `BrowserTabDomainSection::Key`;
/// it lives in a header of its own so that `BrowserTab` can return it while the site section holds
/// tabs.
struct BrowserTabDomainKey {
    /// Declared in this order; the order is the case number the hash mixes in.
    enum class Kind { host, scheme, unavailable };

    Kind kind = Kind::unavailable;
    /// The host or the scheme; always empty for `unavailable`.
    QString text;

    static BrowserTabDomainKey host(const QString& host) { return {Kind::host, host}; }
    static BrowserTabDomainKey scheme(const QString& scheme) { return {Kind::scheme, scheme}; }
    static BrowserTabDomainKey unavailable() { return {}; }

    bool operator==(const BrowserTabDomainKey&) const = default;
};

inline size_t qHash(const BrowserTabDomainKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(key.kind), key.text);
}

} // namespace quillora
