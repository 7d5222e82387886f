#pragma once

#include "common/AccessibleElementCache.h"

#include <QAccessibleWidget>
#include <QString>

namespace quillora {

class BrowserTabGridView;

/// The tab switcher's panel as assistive technology meets it. The grid view paints its search
/// bar, header, cards and status panels itself, so it has no widgets for them; this gives each
/// element the view describes (`BrowserTabGridView::accessibleElements`) an accessible
/// interface of its own under the view's, a group named "Browser Tabs": a card is a button named
/// after its tab, selected while it is the selected tab, with its badges and its "Close Tab"
/// button inside. The panel never takes the focus; the arrows move the selection only. Elements
/// keep their interfaces while the view shows them and are told apart by their keys, so a card
/// stays the same element while the grid scrolls and filters. Main thread only.
class BrowserTabGridAccessible : public QAccessibleWidget {
public:
    explicit BrowserTabGridAccessible(BrowserTabGridView* view);
    ~BrowserTabGridAccessible() override;

    /// Puts in the accessibility factory for the grid view (once per process).
    static void install();

    /// The interface of the element with `key`, made on first asking; nullptr when the view
    /// shows no such element.
    QAccessibleInterface* element(const QString& key) const;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

private:
    BrowserTabGridView* view() const;
    /// Lets go of the interfaces of elements the view no longer shows.
    void forgetGone() const;

    mutable AccessibleElementCache m_elements;
    mutable quint64 m_generation = 0;
};

} // namespace quillora
