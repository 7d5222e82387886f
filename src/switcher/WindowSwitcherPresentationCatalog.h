#pragma once

#include <QHash>
#include <QList>

#include <optional>

namespace quillora {

/// Freezes the order of a switcher's cards while it is on screen: a window list that arrives
/// during a presentation keeps the order in which the cards were first shown, instead of jumping
/// to the newer most-recently-used order.
///
/// `Id` is the items' identifier (hashable with qHash); the window switcher uses window numbers.
template <typename Id>
struct WindowSwitcherPresentationCatalog {
    /// None: no order is kept (between presentations). Empty: a presentation has begun but its
    /// order is not fixed yet. Otherwise the fixed order of the cards.
    std::optional<QList<Id>> itemIDs;

    /// The list to show for `refreshedItems`, the freshly read list, while `currentItems` is
    /// shown. Without a kept order: `refreshedItems` as they are. With an empty one: the same, and
    /// the first non-empty list fixes the order. With a fixed order: for each identifier in it,
    /// the refreshed item, else the current one, else nothing; items that came later get no card.
    /// Where an identifier occurs twice in a list, its first item counts.
    template <typename Item, typename IdOf>
    QList<Item> reconcile(const QList<Item>& currentItems, const QList<Item>& refreshedItems, IdOf id)
    {
        if (!itemIDs)
            return refreshedItems;
        if (itemIDs->isEmpty()) {
            for (const Item& item : refreshedItems)
                itemIDs->append(id(item));
            return refreshedItems;
        }
        const auto index = [&id](const QList<Item>& items) {
            QHash<Id, qsizetype> positions;
            positions.reserve(items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                const Id itemID = id(items[i]);
                if (!positions.contains(itemID)) // the first occurrence counts
                    positions.insert(itemID, i);
            }
            return positions;
        };
        const QHash<Id, qsizetype> refreshed = index(refreshedItems);
        const QHash<Id, qsizetype> current = index(currentItems);
        QList<Item> result;
        result.reserve(itemIDs->size());
        for (const Id& itemID : *itemIDs) {
            if (const auto it = refreshed.constFind(itemID); it != refreshed.cend())
                result.append(refreshedItems[*it]);
            else if (const auto it2 = current.constFind(itemID); it2 != current.cend())
                result.append(currentItems[*it2]);
        }
        return result;
    }
};

} // namespace quillora
