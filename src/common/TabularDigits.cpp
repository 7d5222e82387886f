/*
 * Measures and draws text in which each ASCII digit takes the advance of the font's widest digit,
 * while every other character keeps its own advance. width adds up these per-character rooms.
 * drawCentred starts half that total left of the rect's centre and draws one character at a time,
 * each centred in a cell of its room.
 */
#include "common/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace quillora::TabularDigits {

namespace {

// Scans '0' to '9' and keeps the largest advance; with digits of 7.2 and one of 7.6, every digit
// gets 7.6.
double widestDigit(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

// Only ASCII '0' to '9' count; digits of other scripts keep their own advance.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

double width(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double digit = widestDigit(metrics);
    double total = 0;
    for (const QChar c : text)
        total += isDigit(c) ? digit : metrics.horizontalAdvance(c);
    return total;
}

void drawCentred(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double digit = widestDigit(metrics);
    painter.save();
    painter.setFont(font);
    painter.setLayoutDirection(Qt::LeftToRight);
    double x = rect.center().x() - width(font, text) / 2;
    for (const QChar c : text) {
        const double room = isDigit(c) ? digit : metrics.horizontalAdvance(c);
        // Each character in a cell of its room, placed as one line of text would place it.
        painter.drawText(QRectF(x, rect.top(), room, rect.height()), Qt::AlignCenter | Qt::TextSingleLine, QString(c));
        x += room;
    }
    painter.restore();
}

} // namespace quillora::TabularDigits
