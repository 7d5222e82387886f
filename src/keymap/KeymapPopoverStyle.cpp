#include "keymap/KeymapPopoverStyle.h"

#include "catalog/AppIconView.h"
#include "common/SymbolImages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace quillora::KeymapPopoverStyle {

namespace {

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

QFont systemFont(int points, QFont::Weight weight)
{
    // Sizes are points of the design, which are the widgets' logical pixels.
    QFont font;
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont headingFont()
{
    return systemFont(11, QFont::DemiBold);
}

QFont buttonFont()
{
    return systemFont(13, QFont::Normal);
}

Heading heading(const QString& title, double width, double top)
{
    Heading h;
    const QFont font = headingFont();
    const double textWidth = std::max(0.0, width - 2 * HorizontalPadding);
    h.lines = AppIconView::labelLines(title, font, textWidth);
    // An empty title still takes its line, so that every popover's heading has the same shape.
    if (h.lines.isEmpty())
        h.lines << QString();
    const double textHeight = std::ceil(h.lines.size() * QFontMetricsF(font).lineSpacing());
    h.textRect = QRectF(HorizontalPadding, top + HeadingTopPadding, textWidth, textHeight);
    h.rect = QRectF(0, top, width, HeadingTopPadding + textHeight + HeadingBottomPadding);
    return h;
}

QSizeF labelSize(const QString& text, bool withSymbol)
{
    const QFontMetricsF metrics(buttonFont());
    const double symbolWidth = withSymbol ? SymbolSize + SymbolSpacing : 0;
    const double height = std::max(withSymbol ? SymbolSize : 0.0, metrics.lineSpacing());
    return QSizeF(std::ceil(symbolWidth + metrics.horizontalAdvance(text)), std::ceil(height));
}

Label label(const QString& text, bool withSymbol, const QRectF& content, Qt::LayoutDirection direction)
{
    Label l;
    const QFontMetricsF metrics(buttonFont());
    double x = content.left();
    if (withSymbol) {
        l.symbolRect = QRectF(x, content.center().y() - SymbolSize / 2, SymbolSize, SymbolSize);
        x += SymbolSize + SymbolSpacing;
    }
    const double room = std::max(0.0, content.right() - x);
    l.text = metrics.elidedText(AppIconView::singleLine(text), Qt::ElideRight, room);
    const double textWidth = std::min(room, std::ceil(metrics.horizontalAdvance(l.text)));
    l.textRect = QRectF(x, content.center().y() - metrics.lineSpacing() / 2, textWidth, metrics.lineSpacing());
    if (direction == Qt::RightToLeft) {
        // Reflected inside the content: the symbol goes to its right edge, the text before it.
        const auto flip = [&](const QRectF& r) {
            return r.translated(content.left() + content.right() - r.left() - r.right(), 0);
        };
        if (l.symbolRect)
            l.symbolRect = flip(*l.symbolRect);
        l.textRect = flip(l.textRect);
    }
    return l;
}

QRectF mirrored(const QRectF& rect, double width, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return rect;
    return QRectF(width - rect.right(), rect.top(), rect.width(), rect.height());
}

QColor secondaryColor(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.5);
}

QColor dividerColor(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.1);
}

QColor destructiveColor(const QPalette& palette)
{
    return isDark(palette) ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

void paintHeading(QPainter& painter, const Heading& heading, const QPalette& palette, Qt::LayoutDirection direction)
{
    const QFont font = headingFont();
    const double lineSpacing = QFontMetricsF(font).lineSpacing();
    painter.save();
    painter.setFont(font);
    painter.setPen(secondaryColor(palette));
    const int alignment = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    QRectF line(heading.textRect.topLeft(), QSizeF(heading.textRect.width(), lineSpacing));
    for (const QString& text : heading.lines) {
        // Plain text on one line each: the lines were broken already.
        painter.drawText(line, alignment | Qt::TextSingleLine, text);
        line.translate(0, lineSpacing);
    }
    painter.restore();
}

void paintDivider(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    painter.fillRect(rect, dividerColor(palette));
}

void paintLabel(QPainter& painter, const Label& label, const QString& symbol, const QColor& color,
                Qt::LayoutDirection direction)
{
    if (label.symbolRect)
        SymbolImages::paint(painter, symbol, *label.symbolRect, SymbolImages::Weight::Regular, color);
    painter.save();
    painter.setFont(buttonFont());
    painter.setPen(color);
    const int alignment = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(label.textRect, alignment | Qt::TextSingleLine, label.text);
    painter.restore();
}

} // namespace quillora::KeymapPopoverStyle
