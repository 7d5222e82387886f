#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTabDomainKey.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

namespace quillora {

/// One browser tab as a snapshot of its browser read it. An immutable value: two reads of the
/// same tab that differ in any field (even only in `wasLoading`) are different values, so sets
/// and maps keyed by the whole record keep both. The derived texts are computed on every call,
/// so the interface language in force at that moment applies.
struct BrowserTab {
    /// The tab's identity within one browser snapshot: "<bundle>|<window>|id:<scripting id>" for
    /// a Chromium-family tab whose id was read, else "<bundle>|<window>|url:<address>|<title>",
    /// its parts escaped and with "#k" from the second identical tab of a window on; no two tabs
    /// share one (see `BrowserTabSnapshotBuilder`).
    QString id;
    QString bundleIdentifier;
    /// The browser's own id of the tab's window.
    QString windowID;
    /// 0-based place of the window in the browser's window list (0 is its front window).
    int windowPosition = 0;
    /// 1-based index of the tab within its window.
    int tabIndex = 1;
    /// As the browser reports it: may be empty or padded.
    QString title;
    /// Absent when the browser reported no address.
    std::optional<QString> url;
    bool isActiveInWindow = false;
    bool isPrivate = false;
    /// False when the browser did not say.
    bool wasLoading = false;
    /// The web-content process of a Safari-family tab, when reported.
    std::optional<platform::ProcessID> contentProcessID;
    /// The browser's own tab id (Chromium family only).
    std::optional<QString> scriptingID;

    bool operator==(const BrowserTab&) const = default;

    /// The title without surrounding white space; else the host, else the address (when not
    /// empty), else "Untitled" in the interface language.
    QString displayTitle() const;

    /// The address's host in lower case with one leading "www." removed; none when the address
    /// is absent, does not parse, has no host, or nothing is left.
    std::optional<QString> host() const;

    /// The site the tab is grouped under (`BrowserTabDomainSection::Key`): its host, else its
    /// address's scheme in lower case, else `unavailable`.
    BrowserTabDomainKey domain() const;

    /// "<bundle>|<address>": two tabs of one browser showing the same address share their page
    /// pictures, whatever their windows. None without an address or with an empty one.
    std::optional<QString> urlPreviewKey() const;
};

size_t qHash(const BrowserTab& tab, size_t seed = 0) noexcept;

} // namespace quillora

Q_DECLARE_METATYPE(quillora::BrowserTab)
