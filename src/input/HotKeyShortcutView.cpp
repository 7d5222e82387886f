/*
 * Draws a shortcut as a row of keycaps, one per display component, laid left to right with fixed
 * spacing. sizeHint and paintEvent derive their geometry from the same style and components, so
 * the reported size matches what is drawn. setShortcut refreshes the accessible name, the layout
 * and the painting together.
 */
#include "input/HotKeyShortcutView.h"

#include "common/AppLocalization.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace quillora {

HotKeyShortcutView::HotKeyShortcutView(const HotKeyShortcut& shortcut, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setShortcut(shortcut);
    // The spoken modifier words are in the interface language.
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this,
                [this] { setAccessibleName(m_shortcut.accessibilityDescription()); });
}

void HotKeyShortcutView::setShortcut(const HotKeyShortcut& shortcut)
{
    m_shortcut = shortcut;
    // The keycaps are drawn, not child widgets, so the row is one accessible element.
    setAccessibleName(shortcut.accessibilityDescription());
    updateGeometry();
    update();
}

HotKeyCapView::Style HotKeyShortcutView::capStyle()
{
    HotKeyCapView::Style style;
    style.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    style.font.setPointSizeF(10); // the caption size
    style.font.setBold(true);
    style.horizontalPadding = 6;
    style.minWidth = 24;
    style.minHeight = 22;
    style.cornerRadius = 5;
    return style;
}

QList<QRectF> HotKeyShortcutView::capRects(const HotKeyShortcut& shortcut, const HotKeyCapView::Style& style,
                                           qreal rowHeight)
{
    QList<QRectF> rects;
    qreal x = 0;
    for (const QString& component : shortcut.displayComponents()) {
        const QSizeF size = HotKeyCapView::capSize(component, style);
        // Each cap is centred vertically in the row, and x advances by the cap's width plus the
        // spacing. For example, with caps 24 and 30 wide, the second cap starts at 24 + spacing.
        rects.append(QRectF(QPointF(x, (rowHeight - size.height()) / 2), size));
        x += size.width() + spacing;
    }
    return rects;
}

QSizeF HotKeyShortcutView::rowSize(const HotKeyShortcut& shortcut, const HotKeyCapView::Style& style)
{
    qreal width = 0;
    qreal height = 0;
    const QStringList components = shortcut.displayComponents();
    for (const QString& component : components) {
        const QSizeF size = HotKeyCapView::capSize(component, style);
        width += size.width();
        height = std::max(height, size.height());
    }
    // Spacing falls only between caps: widths a, b and c give a + b + c + 2·spacing, and a
    // shortcut with no components gives zero.
    if (components.size() > 1)
        width += spacing * (components.size() - 1);
    return QSizeF(width, height);
}

QSize HotKeyShortcutView::sizeHint() const
{
    const QSizeF size = rowSize(m_shortcut, capStyle());
    // Rounding up keeps a fractional row width from clipping the last cap.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void HotKeyShortcutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const HotKeyCapView::Style style = capStyle();
    const QStringList components = m_shortcut.displayComponents();
    // The widget's actual height is used, so the caps stay centred when the layout gives more
    // height than the hint.
    const QList<QRectF> rects = capRects(m_shortcut, style, height());
    const QColor primary = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < components.size(); ++i)
        HotKeyCapView::paintCap(painter, rects[i], components[i], style, primary);
}

} // namespace quillora
