/*
 * Records each tab use against a pair of browser process id and recency key, and sorts tab lists
 * by those records. recordUse stamps the pair with the next counter value. reconcile and remove
 * drop pairs whose tab or process is gone. ordered sorts by stamp, newest first, with unused tabs
 * at 0. m_lastUsed lets a repeated use of the same tab leave the counter alone. It is cleared
 * whenever its pair is dropped, so the next use of that tab is stamped again.
 */
#include "tabs/BrowserTabRecency.h"

#include "tabs/BrowserTabSnapshotBuilder.h"

#include <QSet>

#include <algorithm>

namespace quillora {

QString BrowserTabRecency::recencyKey(const BrowserTab& tab)
{
    if (tab.scriptingID)
        return BrowserTabSnapshotBuilder::identityPart(tab.bundleIdentifier) + QStringLiteral("|id:")
            + BrowserTabSnapshotBuilder::identityPart(*tab.scriptingID);
    return tab.id;
}

void BrowserTabRecency::recordUse(const BrowserTab& tab, platform::ProcessID processID)
{
    const Key key{processID, recencyKey(tab)};
    // Skipping a repeat keeps the counter still while the same tab stays in use. For example, uses
    // A, A, B give A=1 and B=2 rather than A=2 and B=3.
    if (m_lastUsed == key)
        return;
    ++m_sequence;
    m_ranks.insert(key, m_sequence);
    m_lastUsed = key;
}

void BrowserTabRecency::reconcile(const QList<BrowserTab>& tabs, platform::ProcessID processID)
{
    QSet<QString> current;
    for (const BrowserTab& tab : tabs)
        current.insert(recencyKey(tab));
    m_ranks.removeIf([&](QHash<Key, quint64>::iterator entry) {
        return entry.key().processID == processID && !current.contains(entry.key().tabID);
    });
    // Without this reset, a tab that came back under the same key would not be stamped on its next
    // use, because recordUse would take it for a repeat.
    if (m_lastUsed && m_lastUsed->processID == processID && !current.contains(m_lastUsed->tabID))
        m_lastUsed.reset();
}

void BrowserTabRecency::remove(platform::ProcessID processID)
{
    m_ranks.removeIf([&](QHash<Key, quint64>::iterator entry) { return entry.key().processID == processID; });
    if (m_lastUsed && m_lastUsed->processID == processID)
        m_lastUsed.reset();
}

quint64 BrowserTabRecency::rank(const BrowserTab& tab, platform::ProcessID processID) const
{
    return m_ranks.value(Key{processID, recencyKey(tab)}, 0);
}

QList<BrowserTab> BrowserTabRecency::ordered(const QList<BrowserTab>& tabs,
                                             const QHash<QString, platform::ProcessID>& processIDs) const
{
    if (processIDs.isEmpty())
        return tabs;
    // Each rank is looked up once rather than twice per comparison.
    QList<std::pair<quint64, BrowserTab>> ranked;
    ranked.reserve(tabs.size());
    for (const BrowserTab& tab : tabs) {
        const auto process = processIDs.constFind(tab.bundleIdentifier);
        // A tab whose bundle identifier has no process in the map gets rank 0 and sorts among the
        // never-used tabs.
        ranked.append({process == processIDs.cend() ? 0 : rank(tab, *process), tab});
    }
    // A stable sort with ">" puts the highest stamps first and keeps equal ranks, including every
    // 0, in input order. For example, ranks [0, 5, 0, 9] give the tab at 9, then 5, then the two
    // 0s as given.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<BrowserTab> result;
    result.reserve(ranked.size());
    for (const auto& entry : ranked)
        result.append(entry.second);
    return result;
}

} // namespace quillora
