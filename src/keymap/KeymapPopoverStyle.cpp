/*
 * Fonts, geometry, colours and painting shared by the Keymap's key popovers, all free functions
 * over plain values. Layout and painting are kept apart: heading and label compute the rectangles
 * and the text as it will be drawn, and paintHeading and paintLabel draw exactly those values.
 * Sizes are design points used as logical pixels. darkPalette gives the popovers their look, and
 * the colour helpers derive secondary, divider and destructive colours from whichever palette they
 * are given.
 */
#include "keymap/KeymapPopoverStyle.h"

#include "catalog/AppIconView.h"
#include "common/SymbolImages.h"
#include "common/VisualEffectView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace quillora::KeymapPopoverStyle {

namespace {

bool isDark(const QPalette& palette)
{
    // Judged from the background: a window colour below half lightness counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor withAlpha(QColor color, double alpha)
{
    // Scales the existing alpha instead of setting it, so an already translucent colour stays
    // fainter by the same ratio.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

QFont systemFont(int points, QFont::Weight weight)
{
    // Sizes are points of the design, which are the widgets' logical pixels.
    QFont font;
    // A pixel size rather than a point size, so the text size does not depend on the screen's dots
    // per inch.
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

QFont headingFont()
{
    return systemFont(11, QFont::DemiBold);
}

QFont buttonFont(QFont::Weight weight)
{
    return systemFont(13, weight);
}

Heading heading(const QString& title, double width, double top)
{
    Heading h;
    const QFont font = headingFont();
    // Clamped at zero for a popover narrower than its two paddings.
    const double textWidth = std::max(0.0, width - 2 * HorizontalPadding);
    h.lines = AppIconView::labelLines(title, font, textWidth);
    // An empty title still takes its line, so that every popover's heading has the same shape.
    if (h.lines.isEmpty())
        h.lines << QString();
    // Rounded up so stacked rectangles keep whole heights: two lines at a spacing of 13.2 take 27.
    const double textHeight = std::ceil(h.lines.size() * QFontMetricsF(font).lineSpacing());
    h.textRect = QRectF(HorizontalPadding, top + HeadingTopPadding, textWidth, textHeight);
    // rect starts at top and spans the padding above, the lines and the padding below; textRect is
    // inset by HorizontalPadding on each side.
    h.rect = QRectF(0, top, width, HeadingTopPadding + textHeight + HeadingBottomPadding);
    return h;
}

QSizeF labelSize(const QString& text, bool withSymbol, QFont::Weight weight)
{
    const QFontMetricsF metrics(buttonFont(weight));
    // The symbol and its gap add 21 points when present.
    const double symbolWidth = withSymbol ? SymbolSize + SymbolSpacing : 0;
    // The taller of symbol and line spacing sets the height, so a text-only label is one line
    // tall.
    const double height = std::max(withSymbol ? SymbolSize : 0.0, metrics.lineSpacing());
    return QSizeF(std::ceil(symbolWidth + metrics.horizontalAdvance(text)), std::ceil(height));
}

Label label(const QString& text, bool withSymbol, const QRectF& content, Qt::LayoutDirection direction,
            QFont::Weight weight)
{
    Label l;
    l.weight = weight;
    const QFontMetricsF metrics(buttonFont(weight));
    // Laid out left to right first; the rectangles are reflected afterwards for right to left.
    double x = content.left();
    if (withSymbol) {
        // The symbol is centred vertically on the content's middle.
        l.symbolRect = QRectF(x, content.center().y() - SymbolSize / 2, SymbolSize, SymbolSize);
        x += SymbolSize + SymbolSpacing;
    }
    // Whatever the symbol leaves; zero when the content is narrower than the symbol.
    const double room = std::max(0.0, content.right() - x);
    // The text goes through singleLine, then is cut at the tail with an ellipsis to fit room.
    l.text = metrics.elidedText(AppIconView::singleLine(text), Qt::ElideRight, room);
    // Capped at room, since rounding the advance up may pass it.
    const double textWidth = std::min(room, std::ceil(metrics.horizontalAdvance(l.text)));
    l.textRect = QRectF(x, content.center().y() - metrics.lineSpacing() / 2, textWidth, metrics.lineSpacing());
    if (direction == Qt::RightToLeft) {
        // Reflected inside the content: the symbol goes to its right edge, the text before it.
        const auto flip = [&](const QRectF& r) {
            // Reflects r about the content's vertical centre line: for content from 10 to 110, a
            // rectangle from 10 to 25 moves by 10 + 110 - 10 - 25 = 85 and ends up from 95 to 110.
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
    // Example: width 200, a rectangle from 10 to 30 becomes one from 170 to 190.
    return QRectF(width - rect.right(), rect.top(), rect.width(), rect.height());
}

QPalette darkPalette(QPalette palette)
{
    const QColor text(235, 235, 240);
    // Only the background comes from the popover material's fill; every other colour is fixed.
    const QColor window = VisualEffectView::fillColor(VisualEffectView::Material::Popover);
    // Active, inactive and disabled get the same colours, so the look holds when the window is
    // inactive; only the disabled texts fade, to 35 percent.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor groupText = group == QPalette::Disabled ? withAlpha(text, 0.35) : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, groupText);
        palette.setColor(group, QPalette::Text, groupText);
        palette.setColor(group, QPalette::ButtonText, groupText);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, withAlpha(text, 0.45));
        palette.setColor(group, QPalette::Base, QColor(28, 28, 32));
        palette.setColor(group, QPalette::AlternateBase, QColor(38, 38, 42));
        palette.setColor(group, QPalette::Button, QColor(58, 58, 62));
        palette.setColor(group, QPalette::Light, QColor(86, 86, 92));
        palette.setColor(group, QPalette::Midlight, QColor(70, 70, 76));
        palette.setColor(group, QPalette::Mid, QColor(52, 52, 56));
        palette.setColor(group, QPalette::Dark, QColor(22, 22, 26));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, QColor(10, 132, 255));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, QColor(50, 50, 54));
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    return palette;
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
    // The first red is for dark backgrounds, the second for light ones.
    return isDark(palette) ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

void paintHeading(QPainter& painter, const Heading& heading, const QPalette& palette, Qt::LayoutDirection direction)
{
    const QFont font = headingFont();
    const double lineSpacing = QFontMetricsF(font).lineSpacing();
    // save and restore hand the caller back its font and pen.
    painter.save();
    painter.setFont(font);
    painter.setPen(secondaryColor(palette));
    // Right-aligned in right-to-left layouts; the rectangles themselves are not mirrored here.
    const int alignment = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    QRectF line(heading.textRect.topLeft(), QSizeF(heading.textRect.width(), lineSpacing));
    for (const QString& text : heading.lines) {
        // Plain text on one line each: the lines were broken already.
        painter.drawText(line, alignment | Qt::TextSingleLine, text);
        // Each line sits one line spacing below the previous one, matching the height heading gave
        // textRect.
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
    // The symbol is drawn only when the label has a rectangle for it; medium and heavier weights
    // pick the medium symbol.
    if (label.symbolRect)
        SymbolImages::paint(painter, symbol, *label.symbolRect,
                            label.weight >= QFont::Medium ? SymbolImages::Weight::Medium : SymbolImages::Weight::Regular,
                            color);
    painter.save();
    painter.setFont(buttonFont(label.weight));
    painter.setPen(color);
    const int alignment = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // A single line, since label already elided the text to fit.
    painter.drawText(label.textRect, alignment | Qt::TextSingleLine, label.text);
    painter.restore();
}

} // namespace quillora::KeymapPopoverStyle
