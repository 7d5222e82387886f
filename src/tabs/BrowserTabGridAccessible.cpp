#include "tabs/BrowserTabGridAccessible.h"

#include "tabs/BrowserTabGridView.h"

#include <QPointer>
#include <QWindow>

namespace quillora {

namespace {

using Element = BrowserTabGridView::AccessibleElement;
using Kind = Element::Kind;

QAccessible::Role roleOf(Kind kind)
{
    switch (kind) {
    case Kind::searchField:
        return QAccessible::EditableText;
    case Kind::card:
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

bool isPressable(Kind kind)
{
    return kind == Kind::card || kind == Kind::closeButton || kind == Kind::automationButton;
}

/// One element of the grid view, answering from what the view shows now: it holds no more than
/// the view and its key, so it never says anything stale and is invalid once the element is gone.
class ElementAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ElementAccessible(BrowserTabGridView* view, QString key)
        : m_view(view),
          m_key(std::move(key))
    { }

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
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(m_view.data());
        if (element->parentKey.isEmpty())
            return root;
        auto* grid = dynamic_cast<BrowserTabGridAccessible*>(root);
        return grid ? grid->element(element->parentKey) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QStringList keys = children();
        auto* grid = gridInterface();
        return grid && index >= 0 && index < keys.size() ? grid->element(keys[index]) : nullptr;
    }
    int childCount() const override { return int(children().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* element = dynamic_cast<const ElementAccessible*>(child);
        return element ? int(children().indexOf(element->m_key)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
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
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const Element* element = found();
        if (!element)
            return {};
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
        if (element->kind == Kind::card) {
            state.selectable = true;
            state.selected = element->selected;
            // The panel keeps the keyboard; the arrows move the selection as they would the focus.
            state.focused = element->selected;
        }
        if (element->kind != Kind::searchField)
            state.readOnly = roleOf(element->kind) == QAccessible::StaticText;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        const Element* element = found();
        if (type == QAccessible::ActionInterface && element && isPressable(element->kind))
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        const Element* element = found();
        return element && isPressable(element->kind) ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && m_view)
            m_view->pressAccessibleElement(m_key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QString& key() const { return m_key; }

private:
    const Element* found() const { return m_view ? m_view->accessibleElement(m_key) : nullptr; }
    QStringList children() const { return m_view && found() ? m_view->accessibleChildren(m_key) : QStringList{}; }
    BrowserTabGridAccessible* gridInterface() const
    {
        return m_view ? dynamic_cast<BrowserTabGridAccessible*>(QAccessible::queryAccessibleInterface(m_view.data()))
                      : nullptr;
    }

    QPointer<BrowserTabGridView> m_view;
    QString m_key;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<BrowserTabGridView*>(object))
        return new BrowserTabGridAccessible(view);
    return nullptr;
}

} // namespace

BrowserTabGridAccessible::BrowserTabGridAccessible(BrowserTabGridView* view)
    : QAccessibleWidget(view, QAccessible::Grouping)
{ }

BrowserTabGridAccessible::~BrowserTabGridAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

void BrowserTabGridAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed)
}

BrowserTabGridView* BrowserTabGridAccessible::view() const
{
    return static_cast<BrowserTabGridView*>(widget());
}

void BrowserTabGridAccessible::forgetGone() const
{
    const quint64 generation = view()->accessibleGeneration();
    if (generation == m_generation)
        return;
    m_generation = generation;
    for (auto it = m_ids.begin(); it != m_ids.end();) {
        if (view()->accessibleElement(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_ids.erase(it);
    }
}

QAccessibleInterface* BrowserTabGridAccessible::element(const QString& key) const
{
    forgetGone();
    if (!view()->accessibleElement(key))
        return nullptr;
    const auto kept = m_ids.constFind(key);
    if (kept != m_ids.constEnd()) {
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*kept))
            return known;
    }
    auto* made = new ElementAccessible(view(), key);
    m_ids.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int BrowserTabGridAccessible::childCount() const
{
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
    return element ? int(view()->accessibleChildren(QString()).indexOf(element->key())) : -1;
}

QAccessibleInterface* BrowserTabGridAccessible::childAt(int x, int y) const
{
    // Front to back: the sweep capsule and the cards lie over the rest.
    const QStringList keys = view()->accessibleChildren(QString());
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        QAccessibleInterface* part = element(keys[i]);
        if (part && !part->state().offscreen && part->rect().contains(x, y))
            return part;
    }
    return nullptr;
}

QAccessibleInterface* BrowserTabGridAccessible::focusChild() const
{
    for (const QString& key : view()->accessibleChildren(QString())) {
        const Element* found = view()->accessibleElement(key);
        if (found && found->kind == Kind::card && found->selected)
            return element(key);
    }
    return nullptr;
}

} // namespace quillora
