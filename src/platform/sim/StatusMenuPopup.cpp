#include "platform/sim/StatusMenuPopup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace quillora::sim {

StatusMenuPopup::StatusMenuPopup(std::function<QRect()> iconGeometry)
    : m_iconGeometry(std::move(iconGeometry))
{ }

void StatusMenuPopup::setMenu(QMenu* menu)
{
    m_menu = menu;
}

void StatusMenuPopup::toggle()
{
    if (!m_menu)
        return;
    if (m_menu->isVisible()) {
        m_menu->hide();
        return;
    }
    // Opened with nothing highlighted, as a menu opened by a click is: the first Down highlights
    // the first entry that is on.
    m_menu->popup(menuPosition());
}

void StatusMenuPopup::placeUnderIcon()
{
    if (!m_menu || !m_menu->isVisible() || !m_iconGeometry || m_iconGeometry().isEmpty())
        return;
    m_menu->move(menuPosition());
}

QPoint StatusMenuPopup::position(const QRect& icon, const QSize& menuSize, const QRect& screen,
                                 Qt::LayoutDirection direction)
{
    const int width = menuSize.width();
    const int height = menuSize.height();
    // Exclusive edges: QRect's right() and bottom() are one short of them.
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    const int iconRight = icon.x() + icon.width();
    const int iconBottom = icon.y() + icon.height();

    const int leadingLeft = icon.x();
    const int trailingLeft = iconRight - width;
    int x = direction == Qt::RightToLeft ? (trailingLeft >= screen.x() ? trailingLeft : leadingLeft)
                                         : (leadingLeft + width <= screenRight ? leadingLeft : trailingLeft);
    x = std::max(screen.x(), std::min(x, screenRight - width));

    int y;
    if (iconBottom + height <= screenBottom)
        y = iconBottom;
    else if (icon.y() - height >= screen.y())
        y = icon.y() - height;
    else // room on neither side: as far towards the roomier side as the screen allows
        y = screenBottom - iconBottom >= icon.y() - screen.y() ? screenBottom - height : screen.y();
    y = std::max(screen.y(), std::min(y, screenBottom - height));
    return {x, y};
}

QRect StatusMenuPopup::anchor() const
{
    const QRect icon = m_iconGeometry ? m_iconGeometry() : QRect();
    return icon.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : icon;
}

QPoint StatusMenuPopup::menuPosition() const
{
    const QRect icon = anchor();
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return icon.bottomLeft() + QPoint(0, 1);
    return position(icon, m_menu->sizeHint(), screen->availableGeometry(), m_menu->layoutDirection());
}

} // namespace quillora::sim
