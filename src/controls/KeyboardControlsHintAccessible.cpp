/*
 * Presents the card's painted badge and keys to assistive technology as child elements that have
 * no widgets. The card's interface lists its children from the view's current accessibleElements,
 * identified by key strings. A cache hands out per-key interfaces and drops keys the card no
 * longer shows. Each element interface holds a guarded pointer to the view and its key, and looks
 * itself up again on every query, so it turns invalid once the view is destroyed or stops listing
 * the key.
 */
#include "controls/KeyboardControlsHintAccessible.h"

#include "common/AppLocalization.h"
#include "controls/KeyboardControlsHintView.h"

#include <QPointer>
#include <QWindow>

#include <optional>

namespace quillora {

namespace {

using Element = KeyboardControlsHintView::AccessibleElement;

// Linear search by key; gives nullopt for a destroyed view or a key the view does not list now.
std::optional<Element> findElement(const KeyboardControlsHintView* view, const QString& key)
{
    if (!view)
        return std::nullopt;
    for (const Element& element : view->accessibleElements())
        if (element.key == key)
            return element;
    return std::nullopt;
}

/// The badge or one key, answering from what the card shows now; invalid once it is gone.
class HintElementAccessible final : public QAccessibleInterface {
public:
    HintElementAccessible(KeyboardControlsHintView* view, QString key)
        : m_view(view),
          m_key(std::move(key))
    { }

    // Valid exactly while the view exists and still lists this key.
    bool isValid() const override { return findElement(m_view, m_key).has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return isValid() ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const std::optional<Element> element = findElement(m_view, m_key);
        return element && t == QAccessible::Name ? element->name : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const std::optional<Element> element = findElement(m_view, m_key);
        if (!element)
            return {};
        // Element rects are in the view's coordinates; they are aligned outward to whole pixels,
        // then moved to screen coordinates with the size kept.
        const QRect local = element->rect.toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        // A gone element reports only invalid; readOnly is set only while it is valid.
        state.invalid = !isValid();
        state.readOnly = !state.invalid;
        return state;
    }

    const QString& key() const { return m_key; }

private:
    QPointer<KeyboardControlsHintView> m_view;
    QString m_key;
};

} // namespace

KeyboardControlsHintAccessible::KeyboardControlsHintAccessible(KeyboardControlsHintView* view)
    : QAccessibleWidget(view, QAccessible::Grouping)
{ }

KeyboardControlsHintAccessible::~KeyboardControlsHintAccessible() = default;

void KeyboardControlsHintAccessible::install()
{
    AccessibleElementCache::installFactory<KeyboardControlsHintView, KeyboardControlsHintAccessible>();
}

KeyboardControlsHintView* KeyboardControlsHintAccessible::view() const
{
    return static_cast<KeyboardControlsHintView*>(widget());
}

QStringList KeyboardControlsHintAccessible::keys() const
{
    QStringList out;
    for (const Element& element : view()->accessibleElements())
        out.append(element.key);
    return out;
}

QAccessibleInterface* KeyboardControlsHintAccessible::element(const QString& key) const
{
    // The badge comes and goes with the track; let go of what the card no longer shows.
    const QStringList shown = keys();
    m_elements.forget([&shown](const QString& kept) { return shown.contains(kept); });
    if (!shown.contains(key))
        return nullptr;
    return m_elements.element(key, [this, &key] { return new HintElementAccessible(view(), key); });
}

QString KeyboardControlsHintAccessible::text(QAccessible::Text t) const
{
    // An accessible name set on the widget wins; otherwise the group is named with the localized
    // "Keyboard Controls".
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return AppLocalization::localizedString(QStringLiteral("Keyboard Controls"));
    return QAccessibleWidget::text(t);
}

int KeyboardControlsHintAccessible::childCount() const
{
    return int(keys().size());
}

QAccessibleInterface* KeyboardControlsHintAccessible::child(int index) const
{
    const QStringList shown = keys();
    // Indices follow accessibleElements: the badge first when it shows, then the keys; an index
    // out of range gives nullptr.
    return index >= 0 && index < shown.size() ? element(shown[index]) : nullptr;
}

int KeyboardControlsHintAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const HintElementAccessible*>(child);
    // Only this file's element interfaces carry a key; any other child gives -1, as does a key the
    // card no longer lists.
    return element ? int(keys().indexOf(element->key())) : -1;
}

QAccessibleInterface* KeyboardControlsHintAccessible::childAt(int x, int y) const
{
    // Each pass rebuilds the key list through childCount and child; the first element whose screen
    // rect holds the point wins, so the badge is tested before the keys.
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* part = child(i);
        if (part && part->rect().contains(x, y))
            return part;
    }
    return nullptr;
}

} // namespace quillora
