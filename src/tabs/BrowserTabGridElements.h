#pragma once

#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridPlacement.h"
#include "tabs/BrowserTabPreviewSweep.h"

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace quillora {

class BrowserTabStore;

/// The tab switcher's panel as assistive technology meets it, as a list of elements. The grid
/// view paints its parts itself, so these stand in for them: the search field and its clear
/// button, the header's title and count, the notice of browsers that refused Automation and its
/// button, "No matching tabs", each site heading and each visible tab's card with its badges and
/// close button, or the status panel and its button, and the sweep capsule. The caret is not one
/// of them.
///
/// It reads the view's placement, the store and the scroll offset it is given by reference, and
/// makes the list when first asked after `invalidate`. It also tells assistive technology what
/// changed. Main thread only.
class BrowserTabGridElements {
public:
    /// One part of the panel.
    struct Element {
        enum class Kind {
            searchField,
            clearButton,
            title,
            count,
            deniedNotice,
            automationButton,
            noMatching,
            siteHeading,
            card,
            badge,
            closeButton,
            statusPanel,
            sweep,
        };
        Kind kind = Kind::title;
        /// Who it is from one state of the view to the next: its kind and, for the parts of a
        /// card, the tab's id.
        QString key;
        /// The element it is part of (a card for its badges and close button, the notice or the
        /// status panel for its button); empty for the view itself.
        QString parentKey;
        QString name;
        QString description;
        /// The search field's text, the sweep's "3/12".
        QString value;
        /// The sweep's progress, which it also gives as numbers.
        std::optional<BrowserTabPreviewSweep::Progress> progress;
        /// The tooltip.
        QString help;
        /// Where it is in the panel (points), in view or not.
        QRectF rect;
        bool selected = false;
        /// Scrolled out of view (the parts of the scrolled content only).
        bool offscreen = false;
        /// The status panel while its spinner turns.
        bool busy = false;
        /// The tab of a card and of its parts.
        QString tabID;
    };

    /// What assistive technology hears about when it changes.
    struct Summary {
        std::optional<QString> selectedTabID;
        QString searchText;
        QString countText;
        QString status;
        quint64 generation = 0;
        bool operator==(const Summary&) const = default;
    };
    /// One piece of news: what happened to the element with `key` (empty: the view itself).
    struct News {
        QString key;
        QAccessible::Event event = QAccessible::StateChanged;
        bool operator==(const News&) const = default;
    };

    /// What the view hands a tab's card.
    using CardContent = std::function<BrowserTabCard::Content(const BrowserTab&)>;

    /// Over the view's `placement`, its `store` and its scroll offset (`offset` gives it).
    BrowserTabGridElements(const BrowserTabGridPlacement& placement, const BrowserTabStore& store,
                           std::function<double()> offset, CardContent cardContent);

    /// Something they are made of changed: the list is made again when next asked for.
    void invalidate() { m_elements.reset(); }

    /// Every element in reading order, each before its parts.
    const QList<Element>& all() const;
    /// The element with `key`, or nullptr when the view shows none now.
    const Element* find(const QString& key) const;
    /// The keys of the parts of the element `parentKey` (empty: of the view itself), in order.
    QStringList children(const QString& parentKey) const;
    /// Counts up whenever the set of elements changes.
    quint64 generation() const;

    Summary summary() const;
    /// What to tell assistive technology when the view went from `before` to `now`: the elements
    /// changed (reorder); the selection moved (the state of the card it left and of the one it
    /// reached); the search text (the field's text and value), the count and the status (their
    /// names).
    static QList<News> news(const Summary& before, const Summary& now);
    /// Tells assistive technology what changed in `view` since it was last told: the selection,
    /// the search text, the count, the status and which elements there are. While `view` does not
    /// show, or nobody listens, it only forgets what it told.
    void announce(QWidget& view);

private:
    const BrowserTabGridPlacement& m_placement;
    const BrowserTabStore& m_store;
    std::function<double()> m_offset;
    CardContent m_cardContent;

    mutable std::optional<QList<Element>> m_elements;
    mutable QHash<QString, qsizetype> m_index;
    mutable QHash<QString, QStringList> m_children;
    mutable QStringList m_keys;
    mutable quint64 m_generation = 0;
    /// What assistive technology was last told of.
    std::optional<Summary> m_announced;
};

} // namespace quillora
