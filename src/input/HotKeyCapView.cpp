#include "input/HotKeyCapView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillora {

HotKeyCapView::HotKeyCapView(const QString& component, const Style& style, QWidget* parent)
    : QWidget(parent), m_component(component), m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(component);
}

QSizeF HotKeyCapView::capSize(const QString& component, const Style& style)
{
    const QFontMetricsF metrics(style.font);
    return QSizeF(std::max(metrics.horizontalAdvance(component) + 2 * style.horizontalPadding, style.minWidth),
                  std::max(metrics.height(), style.minHeight));
}

void HotKeyCapView::paintCap(QPainter& painter, const QRectF& rect, const QString& component, const Style& style,
                             const QColor& primary)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, style.cornerRadius, style.cornerRadius);
    QColor fill = primary;
    fill.setAlphaF(0.16f);
    painter.fillPath(shape, fill);
    QColor outline = primary;
    outline.setAlphaF(0.24f);
    painter.strokePath(shape, QPen(outline, 0.5));
    painter.setPen(primary);
    painter.setFont(style.font);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, component);
    painter.restore();
}

QSize HotKeyCapView::sizeHint() const
{
    const QSizeF size = capSize(m_component, m_style);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void HotKeyCapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF size = capSize(m_component, m_style);
    const QRectF rect((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    paintCap(painter, rect, m_component, m_style, palette().color(QPalette::WindowText));
}

} // namespace quillora
