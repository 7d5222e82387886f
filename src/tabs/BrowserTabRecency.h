#pragma once

#include "platform/Types.h"
#include "tabs/BrowserTab.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace quillora {

/// The order in which tabs were used, most recent first, and the sort of tab lists by it. A plain
/// value, copied freely (the tab store keeps a live one and a copy frozen while the switcher is
/// shown); kept in memory only, so every launch starts empty. Main thread.
///
/// Uses are keyed by the browser's process and the tab's recency key, so a browser that quits and
/// relaunches starts over even for the same pages.
class BrowserTabRecency {
public:
    /// "<bundle>|id:<scripting id>" for a tab with a scripting id (a Chromium tab keeps its rank
    /// when dragged to another window), else the tab's `id` (a Safari tab whose address or title
    /// changes counts as a new tab).
    static QString recencyKey(const BrowserTab& tab);

    /// Counts a use of `tab` in the browser `processID`. Using the tab that was used last once
    /// more changes nothing.
    void recordUse(const BrowserTab& tab, platform::ProcessID processID);

    /// Keeps, of the browser `processID`, only the uses of the given current tabs (with no tabs,
    /// it forgets the browser's uses); other browsers keep theirs. The counter never goes down.
    void reconcile(const QList<BrowserTab>& tabs, platform::ProcessID processID);

    /// Forgets every use in the browser `processID` (it quit).
    void remove(platform::ProcessID processID);

    /// The tabs, most recently used first; never-used tabs (and tabs of browsers missing from
    /// `processIDs`, keyed by bundle identifier) follow in the given order. With an empty map the
    /// order is returned unchanged.
    QList<BrowserTab> ordered(const QList<BrowserTab>& tabs,
                              const QHash<QString, platform::ProcessID>& processIDs) const;

    /// How many uses were recorded in all (0 at start).
    quint64 sequence() const { return m_sequence; }

    /// The counter value of the tab's latest use in that browser; 0 when never used.
    quint64 rank(const BrowserTab& tab, platform::ProcessID processID) const;

private:
    struct Key {
        platform::ProcessID processID = 0;
        QString tabID;

        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.processID, key.tabID);
        }
    };

    quint64 m_sequence = 0;
    QHash<Key, quint64> m_ranks;
    std::optional<Key> m_lastUsed;
};

} // namespace quillora
