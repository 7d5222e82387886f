/*
 * A borderless, click-only button that draws a symbol-and-text label inside its padding. Both its
 * size hint and its painting go through KeymapPopoverStyle, so the size it asks for matches what
 * it draws, and the weight changes both. A click runs a copy of the stored action, so the action
 * may destroy the button.
 */
#include "keymap/KeymapPopoverButton.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quillora {

namespace {

// How much of the label's colour is left while the button is held down.
constexpr double PressedOpacity = 0.6;

} // namespace

KeymapPopoverButton::KeymapPopoverButton(const QString& text, const QString& symbol, Role role,
                                         const QMarginsF& padding, QWidget* parent)
    : QAbstractButton(parent),
      m_symbol(symbol),
      m_role(role),
      m_padding(padding)
{
    setText(text);
    // Like the system's borderless buttons in a popover: clicked, never focused.
    setFocusPolicy(Qt::NoFocus);
    // Starts at its natural size; the owner may resize it later.
    resize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Copied before running: if the action deletes the button, m_action goes with it while the
        // copy runs on. An empty action does nothing.
        if (const std::function<void()> action = m_action)
            action();
    });
}

void KeymapPopoverButton::setWeight(QFont::Weight weight)
{
    // The same weight changes nothing and causes no relayout.
    if (weight == m_weight)
        return;
    m_weight = weight;
    // The text's width depends on the weight, so the size hint changes.
    updateGeometry();
    update();
}

KeymapPopoverStyle::Label KeymapPopoverButton::currentLabel() const
{
    // The rectangle less the padding is where the label goes; it gets a symbol rectangle only when
    // m_symbol is non-empty.
    return KeymapPopoverStyle::label(text(), !m_symbol.isEmpty(), QRectF(rect()).marginsRemoved(m_padding),
                                     layoutDirection(), m_weight);
}

QSize KeymapPopoverButton::sizeHint() const
{
    const QSizeF label = KeymapPopoverStyle::labelSize(text(), !m_symbol.isEmpty(), m_weight);
    // Rounded up, since the padding may be fractional.
    return QSize(int(std::ceil(label.width() + m_padding.left() + m_padding.right())),
                 int(std::ceil(label.height() + m_padding.top() + m_padding.bottom())));
}

void KeymapPopoverButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor color = m_role == Role::Destructive ? KeymapPopoverStyle::destructiveColor(palette())
                                               : palette().color(QPalette::WindowText);
    if (isDown())
        color.setAlphaF(float(color.alphaF() * PressedOpacity));
    KeymapPopoverStyle::paintLabel(p, currentLabel(), m_symbol, color, layoutDirection());
}

void KeymapPopoverButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The label turns round with the layout direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
}

} // namespace quillora
