/*
 * Gathers every tab of the given windows into one group per site in a single pass, with sites in
 * first-seen order.
 */
#include "tabs/BrowserTabDomainSection.h"

#include <QHash>

namespace quillora {

QList<BrowserTabDomainSection> BrowserTabDomainSection::grouping(const QList<BrowserTabSection>& sections)
{
    QList<BrowserTabDomainSection> groups;
    QHash<Key, qsizetype> positions;
    for (const BrowserTabSection& section : sections) {
        for (const BrowserTab& tab : section.tabs) {
            Key key = tab.domain();
            if (const auto found = positions.constFind(key); found != positions.cend()) {
                groups[*found].tabs.append(tab);
                continue;
            }
            // The position is taken before appending, so it is the new group's index; for example,
            // the first site seen gets 0 and the second gets 1.
            positions.insert(key, groups.size());
            groups.append({std::move(key), {tab}});
        }
    }
    return groups;
}

} // namespace quillora
