/*
 * Builds the flat list of accessible elements for the tab switcher's panel on demand and caches it
 * until invalidated. The list draws on the placement, the store's search text and selection, the
 * scroll offset and a card-content callback. Each build also refills a key-to-index hash, a
 * parent-to-children map and the key list, and bumps a generation counter when the keys changed;
 * find, children and generation read these after forcing a build. Separately, summary snapshots
 * what is announced, news compares two snapshots, and announce sends the resulting events through
 * the view's accessible interface.
 */
#include "tabs/BrowserTabGridElements.h"

#include "common/AppLocalization.h"
#include "tabs/BrowserTabGridAccessible.h"
#include "tabs/BrowserTabGridStyle.h"
#include "tabs/BrowserTabStore.h"

#include <QWidget>

#include <utility>

namespace quillora {

namespace G = BrowserTabGridGeometry;
namespace S = BrowserTabGridStyle;

BrowserTabGridElements::BrowserTabGridElements(const BrowserTabGridPlacement& placement, const BrowserTabStore& store,
                                               std::function<double()> offset, CardContent cardContent)
    : m_placement(placement),
      m_store(store),
      m_offset(std::move(offset)),
      m_cardContent(std::move(cardContent))
{ }

const QList<BrowserTabGridElements::Element>& BrowserTabGridElements::all() const
{
    // The cached list is returned until invalidate resets it, so repeated queries between changes
    // share one list.
    if (m_elements)
        return *m_elements;
    using Kind = Element::Kind;
    const BrowserTabGridPlacement& l = m_placement;
    const double offset = m_offset();
    QList<Element> out;
    // The element added, to be filled in before the next one is (which may move it).
    const auto add = [&](Kind kind, const QString& key, const QString& parentKey, const QString& name,
                         const QRectF& rect) -> Element& {
        Element e;
        e.kind = kind;
        e.key = key;
        e.parentKey = parentKey;
        e.name = name;
        e.rect = rect;
        out.append(std::move(e));
        return out.last();
    };
    // The status panel's button and the notice's button share this key, but only one can be built,
    // because they sit in opposite branches.
    const QString automation = QStringLiteral("automation");
    // While a status shows, it replaces the search bar and all the scrolled content; only the
    // sweep may still follow it.
    if (l.status) {
        const QString panel = QStringLiteral("status");
        Element& status = add(Kind::statusPanel, panel, {}, l.status->title, l.statusParts.panel);
        status.description = l.status->detail.value_or(QString());
        status.busy = !l.status->symbol;
        if (l.status->offersAutomationSettings && l.statusParts.button)
            add(Kind::automationButton, automation, panel, S::automationButtonTitle(), *l.statusParts.button);
    } else {
        Element& search = add(Kind::searchField, QStringLiteral("search"), {},
                              AppLocalization::localizedString(QStringLiteral("Search")), l.searchBar);
        search.value = m_store.searchText();
        if (l.searchBarParts.clearButton)
            add(Kind::clearButton, QStringLiteral("clear"), {},
                AppLocalization::localizedString(QStringLiteral("Clear Search")), *l.searchBarParts.clearButton);
        // The parts of the scrolled content, out of view or not.
        const auto scrolled = [&](Kind kind, const QString& key, const QString& parentKey, const QString& name,
                                  const QRectF& rect) -> Element& {
            // Content rectangles are mapped into panel coordinates at the current offset. A part
            // that overlaps the viewport at all stays on screen.
            const QRectF shown = l.contentToPanel(rect, offset);
            Element& e = add(kind, key, parentKey, name, shown);
            e.offscreen = !shown.intersects(l.viewport);
            return e;
        };
        scrolled(Kind::title, QStringLiteral("title"), {}, l.title, l.header.title);
        scrolled(Kind::count, QStringLiteral("count"), {}, l.countText, l.header.count);
        // The notice is described only when it was laid out with three items, the third being the
        // button's rectangle.
        if (l.deniedNotice && l.deniedNotice->items.size() == 3) {
            const QString notice = QStringLiteral("notice");
            scrolled(Kind::deniedNotice, notice, {}, l.deniedText, l.deniedNotice->capsule);
            scrolled(Kind::automationButton, automation, notice, S::automationButtonTitle(), l.deniedNotice->items[2]);
        }
        if (l.content.noMatching)
            scrolled(Kind::noMatching, QStringLiteral("no matching"), {},
                     AppLocalization::localizedString(QStringLiteral("No matching tabs")), *l.content.noMatching);
        const QPointF origin = l.content.grid.topLeft();
        for (qsizetype r = 0; r < l.rows.size(); ++r) {
            for (qsizetype c = 0; c < l.rows[r].size(); ++c) {
                const BrowserTabGridLayout::Item& item = l.rows[r][c];
                // A cell is placed in grid coordinates from the content grid's corner and then
                // mapped like the other scrolled parts. All parts of one cell share its offscreen
                // flag, so a half-visible card keeps its badges and close button on screen.
                const QRectF cell =
                    l.contentToPanel(G::cellRect(int(r), int(c), l.cardWidth).translated(origin), offset);
                const bool offscreen = !cell.intersects(l.viewport);
                // The heading is added before its cell's card, so it reads first.
                if (item.domainTitle) {
                    add(Kind::siteHeading, QStringLiteral("heading|") + item.id(), {}, *item.domainTitle,
                        G::headingSlot(cell))
                        .offscreen = offscreen;
                }
                const BrowserTabCard::Content content = m_cardContent(item.tab);
                const QRectF frame = G::cardRect(cell);
                // A key joins a kind prefix to the item's id, so a card keeps its key while the
                // grid scrolls or filters. A badge key also carries the badge's index, as in
                // "badge|1|" followed by the id.
                const QString key = QStringLiteral("card|") + item.id();
                Element& card = add(Kind::card, key, {}, BrowserTabCard::accessibleName(content), frame);
                card.description = BrowserTabCard::accessibleDescription(content);
                // The tooltip is the tab's address, or its display title when it has none.
                card.help = content.tab.url.value_or(content.tab.displayTitle());
                card.selected = BrowserTabCard::accessibleState(content).selected;
                card.offscreen = offscreen;
                card.tabID = item.id();
                const QList<BrowserTabCard::Badge> badges =
                    BrowserTabCard::badges(content.isPlaying, content.isHibernated);
                // Badge rectangles come relative to the card and are moved onto its frame, one per
                // badge and in the same order.
                const QList<QRectF> badgeRects = BrowserTabCard::badgeRects(l.cardWidth, badges.size(), l.direction);
                for (qsizetype b = 0; b < badges.size(); ++b) {
                    const QString help = BrowserTabCard::badgeHelp(badges[b]);
                    Element& badge = add(Kind::badge, QStringLiteral("badge|%1|").arg(b) + item.id(), key, help,
                                         badgeRects[b].translated(frame.topLeft()));
                    badge.help = help;
                    badge.offscreen = offscreen;
                    badge.tabID = item.id();
                }
                // Always there for assistive technology, which has no pointer to hover with.
                const QString close = AppLocalization::localizedString(QStringLiteral("Close Tab"));
                Element& button =
                    add(Kind::closeButton, QStringLiteral("close|") + item.id(), key, close,
                        BrowserTabCard::closeButtonRect(l.cardWidth, l.direction).translated(frame.topLeft()));
                button.help = close;
                button.offscreen = offscreen;
                button.tabID = item.id();
            }
        }
    }
    // The sweep is added last in either branch, so the grid's back-to-front hit test tries it
    // first.
    if (l.sweep && l.sweepParts.items.size() == 3) {
        Element& sweep =
            add(Kind::sweep, QStringLiteral("sweep"), {},
                AppLocalization::localizedString(QStringLiteral("Capturing previews")), l.sweepParts.capsule);
        sweep.value = BrowserTabGridPlacement::sweepCountText(*l.sweep);
        sweep.progress = l.sweep;
    }

    // The lookup tables are rebuilt with the list; each key is filed under its parent's key, and
    // the empty key collects the top-level elements.
    m_index.clear();
    m_children.clear();
    QStringList keys;
    keys.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        m_index.insert(out[i].key, i);
        m_children[out[i].parentKey].append(out[i].key);
        keys.append(out[i].key);
    }
    // The generation moves only when the sequence of keys differs. A rebuild after scrolling
    // changes rectangles and offscreen flags but not keys, so it leaves the generation as it is.
    if (keys != m_keys) {
        m_keys = std::move(keys);
        ++m_generation;
    }
    m_elements = std::move(out);
    return *m_elements;
}

const BrowserTabGridElements::Element* BrowserTabGridElements::find(const QString& key) const
{
    const QList<Element>& elements = all();
    const auto found = m_index.constFind(key);
    return found == m_index.constEnd() ? nullptr : &elements[*found];
}

QStringList BrowserTabGridElements::children(const QString& parentKey) const
{
    // Called for its side effect: if the list was invalidated, the build refills the children map.
    all();
    return m_children.value(parentKey);
}

quint64 BrowserTabGridElements::generation() const
{
    all();
    return m_generation;
}

BrowserTabGridElements::Summary BrowserTabGridElements::summary() const
{
    Summary now;
    // While a status shows there are no cards, so no selection is reported and the status title is
    // recorded instead.
    now.selectedTabID = m_placement.status ? std::nullopt : m_store.selectedTabID();
    now.searchText = m_store.searchText();
    now.countText = m_placement.countText;
    now.status = m_placement.status ? m_placement.status->title : QString();
    // Reading the generation builds the list if needed, so the summary sees the current keys.
    now.generation = generation();
    return now;
}

QList<BrowserTabGridElements::News> BrowserTabGridElements::news(const Summary& before, const Summary& now)
{
    QList<News> news;
    // A changed generation means elements came or went, which is told as a reorder of the view
    // itself, under the empty key.
    if (before.generation != now.generation)
        news.append({QString(), QAccessible::ObjectReorder});
    // Both the card left and the card reached get a state change; moving from tab a to tab b gives
    // news for "card|a" and then "card|b".
    if (before.selectedTabID != now.selectedTabID) {
        const QString card = QStringLiteral("card|");
        if (before.selectedTabID)
            news.append({card + *before.selectedTabID, QAccessible::StateChanged});
        if (now.selectedTabID)
            news.append({card + *now.selectedTabID, QAccessible::StateChanged});
    }
    if (before.searchText != now.searchText) {
        news.append({QStringLiteral("search"), QAccessible::TextUpdated});
        news.append({QStringLiteral("search"), QAccessible::ValueChanged});
    }
    if (before.countText != now.countText)
        news.append({QStringLiteral("count"), QAccessible::NameChanged});
    if (before.status != now.status)
        news.append({QStringLiteral("status"), QAccessible::NameChanged});
    return news;
}

void BrowserTabGridElements::announce(QWidget& view)
{
    // Without a listener there is nobody to tell, and the elements need not be made.
    if (!QAccessible::isActive() || !view.isVisible()) {
        // After forgetting, the first announce once the view shows again only records a baseline
        // and sends nothing.
        m_announced.reset();
        return;
    }
    const Summary now = summary();
    // The new summary is stored before anything is sent, so the first call after a reset returns
    // here with no news.
    const std::optional<Summary> before = std::exchange(m_announced, now);
    if (!before)
        return;
    auto* root = dynamic_cast<BrowserTabGridAccessible*>(QAccessible::queryAccessibleInterface(&view));
    if (!root)
        return;
    for (const News& item : news(*before, now)) {
        // An empty key addresses the view's own interface; other keys go through the grid
        // interface, which gives nullptr for elements no longer shown.
        QAccessibleInterface* element = item.key.isEmpty() ? root : root->element(item.key);
        if (!element)
            continue; // a card that is gone
        if (item.event == QAccessible::StateChanged) {
            // The state change carries only the selected flag, the one state that news reports.
            QAccessible::State selected;
            selected.selected = true;
            QAccessibleStateChangeEvent event(element, selected);
            QAccessible::updateAccessibility(&event);
        } else if (item.event == QAccessible::TextUpdated) {
            // The text update replaces the whole old search text with the new one, starting at
            // offset 0.
            QAccessibleTextUpdateEvent event(element, 0, before->searchText, now.searchText);
            QAccessible::updateAccessibility(&event);
        } else if (item.event == QAccessible::ValueChanged) {
            QAccessibleValueChangeEvent event(element, now.searchText);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleEvent event(element, item.event);
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace quillora
