/*
 * Header button whose face is drawn by a painter its owner supplies, sized by an ideal size
 * rounded up. Clicks are tested against its rectangle or, when circular, the circle inside its
 * square. Painting applies the disabled or pressed opacity before calling the painter.
 */
#include "keymap/KeymapHeaderControl.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

KeymapHeaderControl::KeymapHeaderControl(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void KeymapHeaderControl::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void KeymapHeaderControl::setIdealSize(const QSizeF& size)
{
    // An unchanged size skips updateGeometry, so the layout is not asked to run again.
    if (size == m_idealSize)
        return;
    m_idealSize = size;
    updateGeometry();
}

QSize KeymapHeaderControl::sizeHint() const
{
    // Each side is rounded up, so 20.2 by 28 gives a hint of 21 by 28.
    return QSize(int(std::ceil(m_idealSize.width())), int(std::ceil(m_idealSize.height())));
}

bool KeymapHeaderControl::hitButton(const QPoint& pos) const
{
    if (!m_circular)
        return rect().contains(pos);
    // The circle fills the square: a click in a corner outside it is no click.
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    // The offset is measured from the pixel's centre: in a 24 by 24 control, corner pixel (0, 0)
    // lies 11.5 from the centre on each axis, and 264.5 exceeds 144, so it misses.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void KeymapHeaderControl::paintEvent(QPaintEvent*)
{
    if (!m_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Disabled wins over pressed, so a held disabled control still uses DisabledOpacity.
    if (!isEnabled())
        p.setOpacity(DisabledOpacity);
    else if (isDown())
        p.setOpacity(PressedOpacity);
    m_painter(p, *this);
}

} // namespace quillora
