#pragma once

#include "common/AccessibleElementCache.h"

#include <QAccessibleWidget>
#include <QString>

namespace quillora {

class KeyboardControlsHintView;

/// The keyboard controls' card as assistive technology meets it: a group named "Keyboard
/// Controls" holding the badge, when it shows, and each key as an element of its own that says
/// the key's letter and action (`KeyboardControlsHintView::accessibleElements`). The card paints
/// them itself, so they have no widgets. Main thread only.
class KeyboardControlsHintAccessible : public QAccessibleWidget {
public:
    explicit KeyboardControlsHintAccessible(KeyboardControlsHintView* view);
    ~KeyboardControlsHintAccessible() override;

    /// Puts in the accessibility factory for the card (once per process).
    static void install();

    /// The interface of the element with `key`, made on first asking; nullptr when the card
    /// shows no such element.
    QAccessibleInterface* element(const QString& key) const;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    KeyboardControlsHintView* view() const;
    QStringList keys() const;

    mutable AccessibleElementCache m_elements;
};

} // namespace quillora
