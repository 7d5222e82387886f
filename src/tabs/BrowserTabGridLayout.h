#pragma once

#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabDomainSection.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quillora {

/// The tab switcher grid's geometry: how many cards fit across a screen, how large the grid is,
/// and how the ordered tabs fall into rows with a site heading where a new site begins. Pure
/// functions of their arguments.
namespace BrowserTabGridLayout {

/// The gap between cards, across and down.
inline constexpr qreal cardSpacing = 22;

/// One card of the grid.
struct Item {
    BrowserTab tab;
    /// The tab's `domain`.
    BrowserTabDomainSection::Key domain;
    /// The site heading drawn above this card; present only where a run of one site's cards
    /// begins.
    std::optional<QString> domainTitle;

    /// The tab's id.
    const QString& id() const { return tab.id; }

    bool operator==(const Item&) const = default;
};

/// The card width for a screen: 15% of its width, kept within 200...300 points. The column
/// count and the grid view both use it, so the cards they assume are the same.
qreal cardWidth(qreal screenWidth);

/// The columns that fit a screen of this width, leaving 72 points each side: at least 1, at most
/// 6 and never more than there are cards (1 with no cards).
int columns(qreal screenWidth, int itemCount);

/// The grid of `tabCount` cards (at least one row) in `columns` columns of cards `cardWidth`
/// wide, each a 16:10 picture plus 94 points of title, address and padding.
QSizeF gridSize(int tabCount, int columns, qreal cardWidth);

/// The tabs in display order cut into rows of `columns` (at least 1) cards, without regard to
/// sites; each run of same-site cards is headed by its host, its scheme and ":", or "Untitled"
/// in the interface language. No tabs give no rows.
QList<QList<Item>> rows(const QList<BrowserTab>& tabs, int columns);

} // namespace BrowserTabGridLayout

} // namespace quillora
