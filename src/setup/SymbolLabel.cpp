/*
 * Draws a symbol followed by one line of text in a single colour, with the symbol on the leading
 * side for the layout direction. setText and setColor ignore values equal to the current ones; a
 * new text also updates the accessible name and the size hint, while a new colour only repaints.
 * The symbol's size and weight follow the widget's font.
 */
#include "setup/SymbolLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillora {

SymbolLabel::SymbolLabel(const QString& symbolName, QWidget* parent)
    : QWidget(parent),
      m_symbolName(symbolName),
      m_color(palette().color(QPalette::WindowText))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SymbolLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

qreal SymbolLabel::symbolSize() const
{
    // The symbol is as tall as the font's ascent; a font with ascent 10 gives a 10 × 10 symbol and
    // a size hint 14 pixels wider than the text.
    return QFontMetricsF(font()).ascent();
}

SymbolImages::Weight SymbolLabel::symbolWeight() const
{
    // Buckets the font weight: Medium (500) gives Medium, Normal (400) falls through to Regular,
    // and Light (300) or lighter gives Light.
    const int weight = font().weight();
    if (weight >= QFont::Bold)
        return SymbolImages::Weight::Bold;
    if (weight >= QFont::DemiBold)
        return SymbolImages::Weight::Semibold;
    if (weight >= QFont::Medium)
        return SymbolImages::Weight::Medium;
    if (weight <= QFont::Light)
        return SymbolImages::Weight::Light;
    return SymbolImages::Weight::Regular;
}

QSize SymbolLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(qCeil(symbolSize() + symbolSpacing + metrics.horizontalAdvance(m_text)), qCeil(metrics.height()));
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const qreal size = symbolSize();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // In right-to-left the symbol takes the right edge and the text is right-aligned in the space
    // to its left.
    const qreal symbolLeft = rightToLeft ? width() - size : 0;
    // Centred on the text's lower-case height rather than the line box, where a symbol sits.
    const qreal middle = (height() - metrics.height()) / 2 + metrics.ascent() - metrics.xHeight() / 2;
    SymbolImages::paint(p, m_symbolName, QRectF(symbolLeft, middle - size / 2, size, size), symbolWeight(), m_color);
    p.setPen(m_color);
    p.setFont(font());
    const QRectF textRect = rightToLeft ? QRectF(0, 0, width() - size - symbolSpacing, height())
                                        : QRectF(size + symbolSpacing, 0, width() - size - symbolSpacing, height());
    p.drawText(textRect, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), m_text);
}

} // namespace quillora
