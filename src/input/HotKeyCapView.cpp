/*
 * Sizes and draws one keycap. capSize derives the cap's size from the font and Style, symbolName
 * picks a drawing for modifier and arrow symbols, symbolRect places that drawing at capital
 * height, and paintCap draws the shape and its content. sizeHint and paintEvent both go through
 * capSize, so layout and painting agree.
 */
#include "input/HotKeyCapView.h"

#include "common/SymbolImages.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillora {

namespace {

// The drawings' ink spans nine tenths of their square; this makes it as tall as a capital.
constexpr qreal SymbolToCapHeight = 1.15;

} // namespace

QString HotKeyCapView::symbolName(const QString& component)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("⌃"), QStringLiteral("key-control")},
        {QStringLiteral("⌥"), QStringLiteral("key-option")},
        {QStringLiteral("⇧"), QStringLiteral("key-shift")},
        {QStringLiteral("⌘"), QStringLiteral("key-command")},
        {QStringLiteral("✦"), QStringLiteral("key-hyper")},
        {QStringLiteral("←"), QStringLiteral("key-arrow-left")},
        {QStringLiteral("→"), QStringLiteral("key-arrow-right")},
        {QStringLiteral("↑"), QStringLiteral("key-arrow-up")},
        {QStringLiteral("↓"), QStringLiteral("key-arrow-down")},
    };
    // Anything not in the table, including a multi-character label, returns an empty string and is
    // drawn as text.
    return names.value(component);
}

QRectF HotKeyCapView::symbolRect(const QRectF& rect, const Style& style)
{
    const QFontMetricsF metrics(style.font);
    const qreal side = metrics.capHeight() * SymbolToCapHeight;
    // Where a line of text centred in the keycap has the middle of its capitals.
    const qreal capMiddle = rect.center().y() - metrics.height() / 2 + metrics.ascent() - metrics.capHeight() / 2;
    return QRectF(rect.center().x() - side / 2, capMiddle - side / 2, side, side);
}

HotKeyCapView::HotKeyCapView(const QString& component, const Style& style, QWidget* parent)
    : QWidget(parent),
      m_component(component),
      m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(component);
}

QSizeF HotKeyCapView::capSize(const QString& component, const Style& style)
{
    const QFontMetricsF metrics(style.font);
    // A symbol's width is the side of its square, the same value symbolRect uses, so the padding
    // frames a drawing exactly as it frames text.
    const qreal contentWidth = symbolName(component).isEmpty() ? metrics.horizontalAdvance(component)
                                                               : metrics.capHeight() * SymbolToCapHeight;
    // For example, a label 10 wide with padding 6 gives 22, which is raised to the default minimum
    // of 24.
    return QSizeF(std::max(contentWidth + 2 * style.horizontalPadding, style.minWidth),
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
    if (const QString symbol = symbolName(component); !symbol.isEmpty()) {
        SymbolImages::paint(painter, symbol, symbolRect(rect, style), SymbolImages::Weight::Regular, primary);
    } else {
        painter.setPen(primary);
        painter.setFont(style.font);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, component);
    }
    painter.restore();
}

QSize HotKeyCapView::sizeHint() const
{
    const QSizeF size = capSize(m_component, m_style);
    // Rounded up, so the integer hint never cuts off the fractional cap size.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void HotKeyCapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF size = capSize(m_component, m_style);
    // The cap keeps its natural size and is centred in the widget, which layout may have made
    // larger.
    const QRectF rect((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    paintCap(painter, rect, m_component, m_style, palette().color(QPalette::WindowText));
}

} // namespace quillora
