#pragma once

#include "keymap/KeymapPopoverStyle.h"

#include <QAbstractButton>
#include <QMarginsF>

#include <functional>

namespace quillora {

/// A borderless button of the Keymap's key popovers: its label (a symbol before a text, or the
/// text alone) at the leading edge of the button less its padding, in the text colour or, for a
/// destructive one, in red. The whole button, padding included, takes clicks; it dims while
/// held down. The owner places it and gives it its action. Main thread only.
class KeymapPopoverButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { Normal, Destructive };

    /// `symbol` names a symbol drawing; empty for a text-only label.
    KeymapPopoverButton(const QString& text, const QString& symbol, Role role, const QMarginsF& padding,
                        QWidget* parent = nullptr);

    /// Called when the button is clicked. The action may destroy the button (its popover
    /// closing): a copy of it runs.
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    /// The weight of the label (regular unless set).
    void setWeight(QFont::Weight weight);
    QFont::Weight weight() const { return m_weight; }

    const QString& symbol() const { return m_symbol; }
    Role role() const { return m_role; }
    /// The label where this button draws it now, in its own coordinates.
    KeymapPopoverStyle::Label currentLabel() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_symbol;
    Role m_role;
    QMarginsF m_padding;
    QFont::Weight m_weight = QFont::Normal;
    std::function<void()> m_action;
};

} // namespace quillora
