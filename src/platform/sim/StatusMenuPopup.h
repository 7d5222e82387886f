#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QMenu;

namespace quillora::sim {

/// Opens a status item's menu the way a menu bar does: under its icon, aligned with it, and a
/// second click on the icon closes it again without choosing anything. Main thread only.
///
/// The menu must not cover the icon: while it is open it takes every press, so a press on the
/// icon where the menu covers it would choose the entry there.
class StatusMenuPopup {
public:
    /// `iconGeometry` tells where the icon is on screen, in global coordinates; an empty rectangle
    /// when the desktop does not say (the menu then opens at the pointer).
    explicit StatusMenuPopup(std::function<QRect()> iconGeometry);

    /// The menu to open; not owned (null: none).
    void setMenu(QMenu* menu);

    /// A click on the icon: opens the menu under it, or closes it when it is open.
    void toggle();
    /// Moves a menu already opened elsewhere (at the pointer, by the desktop) under the icon.
    void placeUnderIcon();

    /// Where a menu of `menuSize` opens for an icon at `icon` on a screen whose usable area is
    /// `screen`: its top-left corner. Below the icon, or above it where the screen has no room
    /// below; its leading edge lines up with the icon's, or its trailing edge where the screen
    /// has no room the other way; inside the screen wherever it fits.
    static QPoint position(const QRect& icon, const QSize& menuSize, const QRect& screen,
                           Qt::LayoutDirection direction = Qt::LeftToRight);

private:
    /// The icon's rectangle, or a point at the pointer when the desktop does not say.
    QRect anchor() const;
    QPoint menuPosition() const;

    std::function<QRect()> m_iconGeometry;
    QPointer<QMenu> m_menu;
};

} // namespace quillora::sim
