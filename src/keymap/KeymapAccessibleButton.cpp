/*
 * Gives each widget that also derives from KeymapAccessibleButton an accessibility element whose
 * role, visibility, text and press action follow that interface's answers at every query. The
 * factory, installed once by install(), recognises such widgets through dynamic_cast and returns
 * null for any other object, leaving it to Qt's other factories.
 */
#include "keymap/KeymapAccessibleButton.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace quillora {

namespace {

// QAccessibleWidget is its own action interface.
class AccessibleButton : public QAccessibleWidget {
public:
    AccessibleButton(QWidget* widget, KeymapAccessibleButton& button)
        : QAccessibleWidget(widget, QAccessible::Button),
          m_button(button)
    { }

    QAccessible::Role role() const override
    {
        return m_button.isAccessibleButton() ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // An absent widget is reported invisible on top of whatever state the widget itself has.
        if (m_button.isAccessiblyAbsent())
            s.invisible = true;
        // The element is never reported focusable, whatever the widget's own focus policy.
        s.focusable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // An absent widget has no text at all, so nothing is read out even if a client reaches it.
        if (m_button.isAccessiblyAbsent())
            return {};
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        if (!m_button.isAccessibleButton() || m_button.isAccessiblyAbsent())
            return {};
        return {pressAction()};
    }

    void doAction(const QString& name) override
    {
        // The conditions actionNames used are checked again, since a client may call an action it
        // listed earlier after the widget has changed.
        if (name == pressAction() && m_button.isAccessibleButton() && !m_button.isAccessiblyAbsent())
            m_button.accessiblePress();
    }

private:
    KeymapAccessibleButton& m_button;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* button = dynamic_cast<KeymapAccessibleButton*>(widget))
        return new AccessibleButton(widget, *button);
    return nullptr;
}

} // namespace

void KeymapAccessibleButton::install()
{
    // A function-local static runs the lambda once per process, so calls from every widget
    // register the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quillora
