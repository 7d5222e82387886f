#include "input/HotKeyCapView.h"

#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace quillora {

namespace {

// The drawings' ink spans nine tenths of their square; this makes it as tall as a capital.
constexpr qreal SymbolToCapHeight = 1.15;

// The drawings are black masks; drawn as vectors in the text colour, they stay sharp at every
// scale.
void paintSymbol(QPainter& painter, const QString& source, const QRectF& rect, const QColor& color)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray svg = file.readAll();
    svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer.render(&painter, rect);
}

} // namespace

QString HotKeyCapView::symbolSource(const QString& component)
{
    static const QHash<QString, QString> sources = {
        {QStringLiteral("⌃"), QStringLiteral(":/icons/key-control.svg")},
        {QStringLiteral("⌥"), QStringLiteral(":/icons/key-option.svg")},
        {QStringLiteral("⇧"), QStringLiteral(":/icons/key-shift.svg")},
        {QStringLiteral("⌘"), QStringLiteral(":/icons/key-command.svg")},
        {QStringLiteral("✦"), QStringLiteral(":/icons/key-hyper.svg")},
        {QStringLiteral("←"), QStringLiteral(":/icons/key-arrow-left.svg")},
        {QStringLiteral("→"), QStringLiteral(":/icons/key-arrow-right.svg")},
        {QStringLiteral("↑"), QStringLiteral(":/icons/key-arrow-up.svg")},
        {QStringLiteral("↓"), QStringLiteral(":/icons/key-arrow-down.svg")},
    };
    return sources.value(component);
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
    const qreal contentWidth = symbolSource(component).isEmpty() ? metrics.horizontalAdvance(component)
                                                                 : metrics.capHeight() * SymbolToCapHeight;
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
    if (const QString symbol = symbolSource(component); !symbol.isEmpty()) {
        paintSymbol(painter, symbol, symbolRect(rect, style), primary);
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
