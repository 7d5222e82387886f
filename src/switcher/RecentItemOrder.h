#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <optional>

namespace quillora {

/// The most-recently-used order of a switcher's items. An item that goes missing keeps its place
/// for a grace period, so a window that vanishes briefly (a Space change, a relaunch) does not
/// lose its rank; only after it has been missing for the whole period is it forgotten.
///
/// `Id` is the items' identifier (hashable with qHash); the window switcher uses window numbers.
/// A plain value.
template <typename Id>
struct RecentItemOrder {
    /// Most recent first; each identifier once.
    QList<Id> itemIDs;
    /// For identifiers of `itemIDs` missing from the latest prune: the uptime (seconds) at which
    /// they were first found missing.
    QHash<Id, double> unavailableSince;

    /// Makes `itemID` the most recent. Identifiers of `preserving` not remembered yet are first
    /// appended behind the remembered ones, in the caller's order.
    void record(const Id& itemID, const QList<Id>& preserving)
    {
        QSet<Id> known(itemIDs.cbegin(), itemIDs.cend());
        for (const Id& id : preserving)
            if (!known.contains(id)) {
                known.insert(id);
                itemIDs.append(id);
            }
        itemIDs.removeAll(itemID);
        itemIDs.prepend(itemID);
        unavailableSince.remove(itemID);
    }

    /// Forgets the identifiers missing from `available` for at least `gracePeriod` seconds (a
    /// negative period counts as 0), measured from the first prune that found them missing. An
    /// identifier that is back loses its mark.
    void prune(const QSet<Id>& available, double now, double gracePeriod)
    {
        const QSet<Id> remembered(itemIDs.cbegin(), itemIDs.cend());
        for (auto it = unavailableSince.begin(); it != unavailableSince.end();) {
            if (available.contains(it.key()) || !remembered.contains(it.key()))
                it = unavailableSince.erase(it);
            else
                ++it;
        }
        const double grace = std::max(gracePeriod, 0.0);
        QList<Id> kept;
        kept.reserve(itemIDs.size());
        for (const Id& id : std::as_const(itemIDs)) {
            if (available.contains(id)) {
                kept.append(id);
                continue;
            }
            const double since = unavailableSince.value(id, now);
            if (now - since >= grace) {
                unavailableSince.remove(id);
                continue;
            }
            unavailableSince.insert(id, since);
            kept.append(id);
        }
        itemIDs = kept;
    }

    /// `ids` in recency order: the remembered ones most recent first, then the others in the
    /// order given; `activeItemID`, when among them, first of all.
    QList<Id> orderedItemIDs(const QList<Id>& ids, const std::optional<Id>& activeItemID) const
    {
        const QSet<Id> wanted(ids.cbegin(), ids.cend());
        QList<Id> result;
        result.reserve(ids.size());
        QSet<Id> placed;
        for (const Id& id : itemIDs)
            if (wanted.contains(id) && !placed.contains(id)) {
                placed.insert(id);
                result.append(id);
            }
        for (const Id& id : ids)
            if (!placed.contains(id)) {
                placed.insert(id);
                result.append(id);
            }
        if (activeItemID) {
            const qsizetype at = result.indexOf(*activeItemID);
            if (at > 0)
                result.move(at, 0);
        }
        return result;
    }

    bool operator==(const RecentItemOrder&) const = default;
};

} // namespace quillora
