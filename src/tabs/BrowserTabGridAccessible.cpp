/*
 * Gives the grid view's painted elements accessible interfaces. The view's own interface lists the
 * elements with an empty parent key as its children and hands out one ElementAccessible per key,
 * kept in an AccessibleElementCache. Each element interface holds only a guarded pointer to the
 * view and its key, and looks the element up again on every query, so every answer reflects the
 * view as it is now. The cache is pruned lazily: each element lookup first compares the view's
 * accessible generation and, when it moved, drops the interfaces of keys the view no longer
 * describes.
 */
#include "tabs/BrowserTabGridAccessible.h"

#include "common/AppLocalization.h"
#include "tabs/BrowserTabGridView.h"

#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace quillora {

namespace {

using Element = BrowserTabGridView::AccessibleElement;
using Kind = Element::Kind;

// Maps each element kind to a role; a value outside the switch falls back to static text.
QAccessible::Role roleOf(Kind kind)
{
    switch (kind) {
    case Kind::searchField:
        return QAccessible::EditableText;
    case Kind::card:
    case Kind::clearButton:
    case Kind::closeButton:
    case Kind::automationButton:
        return QAccessible::Button;
    case Kind::badge:
        return QAccessible::Graphic;
    case Kind::deniedNotice:
    case Kind::statusPanel:
        return QAccessible::Grouping;
    case Kind::sweep:
        return QAccessible::ProgressBar;
    case Kind::title:
    case Kind::count:
    case Kind::noMatching:
    case Kind::siteHeading:
        return QAccessible::StaticText;
    }
    return QAccessible::StaticText;
}

// These are exactly the kinds whose role is Button, and they are the ones offered a press action.
bool isPressable(Kind kind)
{
    return kind == Kind::card || kind == Kind::clearButton || kind == Kind::closeButton
        || kind == Kind::automationButton;
}

/// One element of the grid view, answering from what the view shows now: it holds no more than
/// the view and its key, so it never says anything stale and is invalid once the element is gone.
/// The search field gives its text (the keys typed while the panel is up; nobody edits it
/// through here), the sweep its progress as numbers.
class ElementAccessible final : public QAccessibleInterface,
                                public QAccessibleActionInterface,
                                public QAccessibleTextInterface,
                                public QAccessibleValueInterface {
public:
    ElementAccessible(BrowserTabGridView* view, QString key)
        : m_view(view),
          m_key(std::move(key))
    { }

    // Valid only while the view still describes an element under this key. A destroyed view also
    // makes it invalid, because the guarded pointer then reads null.
    bool isValid() const override { return found() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_view ? m_view->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override
    {
        const Element* element = found();
        if (!element)
            return nullptr;
        // Elements without a parent key hang directly under the view's interface. The others are
        // reached through the grid interface by their parent's key, which gives nullptr once that
        // parent is gone.
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_view.data());
        if (element->parentKey.isEmpty())
            return root;
        auto* grid = dynamic_cast<BrowserTabGridAccessible*>(root);
        return grid ? grid->element(element->parentKey) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        // Child keys are fetched fresh on each call, so an index counts against the element's
        // current parts; an index out of range gives nullptr.
        const QStringList keys = children();
        auto* grid = gridInterface();
        return grid && index >= 0 && index < keys.size() ? grid->element(keys[index]) : nullptr;
    }
    int childCount() const override { return int(children().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An interface of another class, or a key not among the current parts, gives -1.
        const auto* element = dynamic_cast<const ElementAccessible*>(child);
        return element ? int(children().indexOf(element->m_key)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The first part in order whose screen rectangle holds the point is returned.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* part = child(i);
            if (part && part->rect().contains(x, y))
                return part;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const Element* element = found();
        if (!element)
            return {};
        switch (t) {
        case QAccessible::Name:
            return element->name;
        case QAccessible::Description:
            return element->description;
        case QAccessible::Value:
            return element->value;
        case QAccessible::Help:
            return element->help;
        default:
            return {};
        }
    }
    // Names and values come from the view only, so setting text is ignored.
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const Element* element = found();
        if (!element)
            return {};
        // The element's rectangle is fractional and in view coordinates. It is widened to whole
        // pixels and moved to the screen. For example, (10.5, 20, 30×8) in a view placed at (100,
        // 200) on screen becomes (110, 220, 31×8).
        const QRect local = element->rect.toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const Element* element = found();
        return element ? roleOf(element->kind) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const Element* element = found();
        if (!element) {
            state.invalid = true;
            return state;
        }
        state.offscreen = element->offscreen;
        state.busy = element->busy;
        // Selection is reported for cards only, whatever the flag holds on other kinds.
        state.selected = element->kind == Kind::card && element->selected;
        if (element->kind == Kind::searchField) {
            // The text comes from the keys the panel takes, not from edits.
            state.readOnly = true;
            state.searchEdit = true;
        } else {
            // Static text is read only; buttons, graphics, groups and the progress bar are not.
            state.readOnly = roleOf(element->kind) == QAccessible::StaticText;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        const Element* element = found();
        if (!element)
            return nullptr;
        // Each extra interface goes only to the kinds that use it: the press action to pressable
        // kinds, text to the search field, and value to elements carrying progress.
        if (type == QAccessible::ActionInterface && isPressable(element->kind))
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TextInterface && element->kind == Kind::searchField)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::ValueInterface && element->progress)
            return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        const Element* element = found();
        return element && isPressable(element->kind) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // A press is passed to the view by key, and only while the view still exists.
        if (name == pressAction() && m_view)
            m_view->pressAccessibleElement(m_key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The search field's text: read only, the caret after its end.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    // The caret sits after the last character; for example, it is 4 for the text "tabs".
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = fieldText();
        // Offsets are clamped into the text, with the end kept at or after the start. For example,
        // (2, 99) on "tabs" gives "bs", and (3, 1) gives an empty string.
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(fieldText().size()); }
    // The text is drawn cut at its head to fit; where each character lies is not kept.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    // One run without attributes over the whole text.
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // The sweep: how many tabs of how many are captured.
    QVariant currentValue() const override
    {
        const Element* element = found();
        // The completed count is capped at the total, so 13 of 12 reports 12; without progress the
        // value is 0.
        return element && element->progress ? std::min(element->progress->completed, element->progress->total) : 0;
    }
    void setCurrentValue(const QVariant&) override { }
    QVariant maximumValue() const override
    {
        const Element* element = found();
        return element && element->progress ? element->progress->total : 0;
    }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    const QString& key() const { return m_key; }

private:
    const Element* found() const { return m_view ? m_view->accessibleElement(m_key) : nullptr; }
    QString fieldText() const
    {
        const Element* element = found();
        // Only the search field has text here; every other kind gives an empty string, so its
        // character count is 0.
        return element && element->kind == Kind::searchField ? element->value : QString();
    }
    // Once the element is gone this is empty, without asking the view for its parts.
    QStringList children() const { return m_view && found() ? m_view->accessibleChildren(m_key) : QStringList{}; }
    BrowserTabGridAccessible* gridInterface() const
    {
        // The view's interface is looked up through the accessibility registry; an interface of
        // another class gives nullptr.
        return m_view ? dynamic_cast<BrowserTabGridAccessible*>(QAccessible::queryAccessibleInterface(m_view.data()))
                      : nullptr;
    }

    QPointer<BrowserTabGridView> m_view;
    QString m_key;
};

} // namespace

BrowserTabGridAccessible::BrowserTabGridAccessible(BrowserTabGridView* view)
    : QAccessibleWidget(view, QAccessible::Grouping)
{ }

BrowserTabGridAccessible::~BrowserTabGridAccessible() = default;

void BrowserTabGridAccessible::install()
{
    AccessibleElementCache::installFactory<BrowserTabGridView, BrowserTabGridAccessible>();
}

BrowserTabGridView* BrowserTabGridAccessible::view() const
{
    // The widget is always a grid view, because the constructor takes only one.
    return static_cast<BrowserTabGridView*>(widget());
}

void BrowserTabGridAccessible::forgetGone() const
{
    // Pruning runs only when the view's generation differs from the one last seen, so repeated
    // lookups between changes cost one comparison. The cache keeps the interfaces whose key the
    // view still describes.
    const quint64 generation = view()->accessibleGeneration();
    if (generation == m_generation)
        return;
    m_generation = generation;
    m_elements.forget([this](const QString& key) { return view()->accessibleElement(key) != nullptr; });
}

QAccessibleInterface* BrowserTabGridAccessible::element(const QString& key) const
{
    forgetGone();
    // A key the view does not describe gets no interface; for example, the card of a closed tab
    // gives nullptr.
    if (!view()->accessibleElement(key))
        return nullptr;
    return m_elements.element(key, [this, &key] { return new ElementAccessible(view(), key); });
}

int BrowserTabGridAccessible::childCount() const
{
    // The top-level children are the keys the view lists under the empty parent key.
    return int(view()->accessibleChildren(QString()).size());
}

QAccessibleInterface* BrowserTabGridAccessible::child(int index) const
{
    const QStringList keys = view()->accessibleChildren(QString());
    return index >= 0 && index < keys.size() ? element(keys[index]) : nullptr;
}

int BrowserTabGridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const ElementAccessible*>(child);
    // Keys are looked up in the top-level list only, so a badge or close button of a card gives -1
    // here.
    return element ? int(view()->accessibleChildren(QString()).indexOf(element->key())) : -1;
}

QAccessibleInterface* BrowserTabGridAccessible::childAt(int x, int y) const
{
    // Front to back: the sweep capsule and the cards lie over the rest.
    const QStringList keys = view()->accessibleChildren(QString());
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        QAccessibleInterface* part = element(keys[i]);
        // Offscreen elements are skipped, so only parts in view can be hit.
        if (part && !part->state().offscreen && part->rect().contains(x, y))
            return part;
    }
    return nullptr;
}

QString BrowserTabGridAccessible::text(QAccessible::Text t) const
{
    // A name set on the widget wins; otherwise the localized "Browser Tabs" is given.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return AppLocalization::localizedString(QStringLiteral("Browser Tabs"));
    return QAccessibleWidget::text(t);
}

} // namespace quillora
