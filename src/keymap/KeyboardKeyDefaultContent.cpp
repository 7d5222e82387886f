/*
 * Lays out and paints what an unbound key shows. `layout` derives the four font sizes from the
 * face, picks by the spec's kind which texts, symbols, Touch ID ring or caps-lock light to place,
 * aligns each inside the content area and finally drops empty texts; `paint` then draws that list
 * back to front. Text boxes are measured with the same medium font `paint` draws with, so a box
 * laid out here matches the glyphs drawn later.
 */
#include "keymap/KeyboardKeyDefaultContent.h"

#include "common/DropShadow.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillora {

namespace {

using Case = KeyboardKeySpec::Kind::Case;
using Item = KeyboardKeyDefaultContent::Item;

// Right-hand keys are told apart only by an id starting with "right-"; their label and symbol
// corners mirror the left-hand key's.
bool isRightHand(const KeyboardKeySpec& spec)
{
    return spec.id.startsWith(QLatin1String("right-"));
}

// Where a box of `size` sits in `area` for `alignment` (leading is left: the board is never
// mirrored).
QRectF aligned(const QSizeF& size, const QRectF& area, Qt::Alignment alignment)
{
    // Each axis is centred unless a flag pins it to an edge. Example: a box 10 wide in an area at
    // left 0 and 40 wide gets x 15 centred, 0 for AlignLeft and 30 for AlignRight.
    double x = area.left() + (area.width() - size.width()) / 2;
    if (alignment & Qt::AlignLeft)
        x = area.left();
    else if (alignment & Qt::AlignRight)
        x = area.right() - size.width();
    double y = area.top() + (area.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = area.top();
    else if (alignment & Qt::AlignBottom)
        y = area.bottom() - size.height();
    return {QPointF(x, y), size};
}

QSizeF textSize(const QString& text, double size)
{
    // The box is the text's advance by the font's full line height, which `paint` relies on when
    // it places the baseline at top plus ascent.
    const QFontMetricsF metrics(KeyboardKeyDefaultContent::font(size, QFont::Medium));
    return {metrics.horizontalAdvance(text), metrics.height()};
}

Item textItem(const QString& text, double size, const QRectF& area, Qt::Alignment alignment)
{
    return {Item::Type::text, text, size, SymbolImages::Weight::Medium, aligned(textSize(text, size), area, alignment)};
}

// A symbol drawing `size` points tall, as wide as its shape; none without a drawing.
std::optional<QSizeF> symbolSize(const QString& name, double size, SymbolImages::Weight weight)
{
    if (name.isEmpty() || !SymbolImages::contains(name))
        return std::nullopt;
    // Rendered in black at scale 1 only to read its aspect ratio: an image 30 by 20 at size 10
    // gives a box 15 by 10.
    const QImage image = SymbolImages::image(name, size, weight, Qt::black, 1);
    if (image.isNull())
        return std::nullopt;
    return QSizeF(image.width() * size / image.height(), size);
}

QString legendText(const KeyboardKeySpec& spec)
{
    return spec.legend ? spec.legend->primary : QString();
}

// A function key stacks its icon above its label in one centred column; without an icon drawing
// only the label is placed, centred.
void functionColumn(QList<Item>& items, const KeyboardKeySpec& spec, const QSizeF& face, const QRectF& content,
                    const KeyboardKeyDefaultContent::FontSizes& sizes)
{
    const QString label = spec.kind.label();
    const QSizeF labelSize = textSize(label, sizes.small);
    const QString symbol = spec.kind.symbol().value_or(QString());
    const auto iconSize = symbolSize(symbol, sizes.functionSymbol, SymbolImages::Weight::Medium);
    if (!iconSize) {
        items.append(textItem(label, sizes.small, content, Qt::AlignCenter));
        return;
    }
    // Example: a face 50 high gives spacing 3; one 20 high gives 1.2, raised to 2.
    const double spacing = std::max(0.06 * face.height(), 2.0);
    // The column is as wide as the wider of icon and label; pinning the icon to its top and the
    // label to its bottom leaves the spacing between them.
    const QSizeF column(std::max(iconSize->width(), labelSize.width()),
                        iconSize->height() + spacing + labelSize.height());
    const QRectF box = aligned(column, content, Qt::AlignCenter);
    items.append({Item::Type::symbol, symbol, sizes.functionSymbol, SymbolImages::Weight::Medium,
                  aligned(*iconSize, box, Qt::AlignTop | Qt::AlignHCenter)});
    items.append(textItem(label, sizes.small, box, Qt::AlignBottom | Qt::AlignHCenter));
}

void modifierItems(QList<Item>& items, const KeyboardKeySpec& spec, const QRectF& content,
                   const KeyboardKeyDefaultContent::FontSizes& sizes)
{
    const QString label = spec.kind.label();
    static const QStringList centred{QStringLiteral("control"), QStringLiteral("option"), QStringLiteral("command"),
                                     QStringLiteral("fn")};
    // These four labels sit centred along the bottom; other modifier labels go to the bottom
    // corner on their own hand's side.
    const Qt::Alignment labelAlignment = centred.contains(label) ? Qt::AlignBottom | Qt::AlignHCenter
        : isRightHand(spec)                                      ? Qt::AlignBottom | Qt::AlignRight
                                                                 : Qt::AlignBottom | Qt::AlignLeft;
    items.append(textItem(label, sizes.small, content, labelAlignment));

    const auto& symbol = spec.kind.symbol();
    if (!symbol)
        return;
    // The symbol takes the top corner on the side away from the key's hand.
    const Qt::Alignment corner = Qt::AlignTop | (isRightHand(spec) ? Qt::AlignLeft : Qt::AlignRight);
    // When the globe has no drawing, nothing is added for it and only the label remains.
    if (*symbol == QLatin1String("globe")) {
        // The globe is the one image among the modifiers' symbols, drawn lighter than the text.
        if (const auto size = symbolSize(*symbol, sizes.large, SymbolImages::Weight::Regular))
            items.append({Item::Type::symbol, *symbol, sizes.large, SymbolImages::Weight::Regular,
                          aligned(*size, content, corner)});
    } else {
        items.append(textItem(*symbol, sizes.large, content, corner));
    }
}

QColor capsLockLightColor()
{
    return QColor::fromRgbF(0.45f, 1.0f, 0.62f);
}

// The desktop's green and its dark-appearance value, which the Keymap panel always uses.
QColor systemGreen()
{
    return QColor(48, 209, 88);
}

} // namespace

KeyboardKeyDefaultContent::FontSizes KeyboardKeyDefaultContent::fontSizes(const QSizeF& face)
{
    const double w = face.width();
    const double h = face.height();
    // Aggregate order is large, small, printable, functionSymbol. Example: a face 60 by 50 gives
    // 11, 9.25, 14.5 and 9.
    return {
        std::max(std::min(0.22 * w, 0.22 * h), 8.0),
        std::max(std::min(0.20 * w, 0.185 * h), 7.0),
        std::max(std::min(0.25 * w, 0.29 * h), 7.0),
        std::max(std::min(0.22 * w, 0.18 * h), 7.0),
    };
}

QRectF KeyboardKeyDefaultContent::contentArea(const QRectF& face)
{
    // Example: a face 50 high is inset 4.5 on every side; one 20 high would get 1.8 and so takes
    // the floor of 2.
    const double inset = std::max(0.09 * face.height(), 2.0);
    return face.adjusted(inset, inset, -inset, -inset);
}

QFont KeyboardKeyDefaultContent::font(double size, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    // Pixel size is whole and at least 1: 7.4 draws at 7, and 0.3 at 1.
    f.setPixelSize(std::max(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

QList<KeyboardKeyDefaultContent::Item> KeyboardKeyDefaultContent::layout(const KeyboardKeySpec& spec,
                                                                         const QSizeF& face, const QRectF& content,
                                                                         bool isCapsLockOn)
{
    const FontSizes sizes = fontSizes(face);
    QList<Item> items;
    switch (spec.kind.kindCase()) {
    case Case::function:
        functionColumn(items, spec, face, content, sizes);
        break;
    case Case::modifier:
        modifierItems(items, spec, content, sizes);
        break;
    case Case::arrow:
        items.append(textItem(spec.kind.symbol().value_or(QString()), sizes.large, content, Qt::AlignCenter));
        break;
    case Case::escape:
        // The key's own legend is never drawn: "esc" reads the same in every style.
        items.append(textItem(QStringLiteral("esc"), sizes.small, content, Qt::AlignBottom | Qt::AlignLeft));
        break;
    case Case::touchID: {
        // The ring is a circle 0.67 of the face's shorter side across, with no text.
        const double diameter = 0.67 * std::min(face.width(), face.height());
        items.append({Item::Type::touchIDRing, QString(), 0, SymbolImages::Weight::Medium,
                      aligned(QSizeF(diameter, diameter), content, Qt::AlignCenter)});
        break;
    }
    case Case::printable:
        // Skipped only when there is no legend or neither character to show; a secondary character
        // with an empty primary still places the primary, and the empty text is dropped at the
        // end.
        if (!spec.legend || (spec.legend->primary.isEmpty() && !spec.legend->secondary))
            break;
        // Two characters stack secondary over primary in the left column; a lone primary takes the
        // top-left corner.
        if (spec.legend->secondary) {
            items.append(textItem(*spec.legend->secondary, sizes.printable, content, Qt::AlignTop | Qt::AlignLeft));
            items.append(textItem(spec.legend->primary, sizes.printable, content, Qt::AlignBottom | Qt::AlignLeft));
        } else {
            items.append(textItem(spec.legend->primary, sizes.printable, content, Qt::AlignTop | Qt::AlignLeft));
        }
        break;
    case Case::capsLock:
        if (isCapsLockOn) {
            // Example: a face 50 high gives a light 3.75 square and a glow radius of 3, carried in
            // the item's size.
            const double side = std::max(0.075 * face.height(), 3.0);
            items.append({Item::Type::capsLockLight, QString(), std::max(0.06 * face.height(), 2.0),
                          SymbolImages::Weight::Medium,
                          aligned(QSizeF(side, side), content, Qt::AlignTop | Qt::AlignLeft)});
        }
        // Without a legend the text is empty and is removed below, leaving only the light if it is
        // on.
        items.append(textItem(legendText(spec), sizes.small, content, Qt::AlignBottom | Qt::AlignLeft));
        break;
    case Case::tab:
        items.append(textItem(legendText(spec), sizes.small, content, Qt::AlignBottom | Qt::AlignLeft));
        break;
    case Case::shift:
        items.append(textItem(legendText(spec), sizes.small, content,
                              Qt::AlignBottom | (isRightHand(spec) ? Qt::AlignRight : Qt::AlignLeft)));
        break;
    case Case::deleteKey:
    case Case::returnKey:
        items.append(textItem(legendText(spec), sizes.small, content, Qt::AlignBottom | Qt::AlignRight));
        break;
    case Case::space:
        break;
    }
    // An empty text draws nothing; leaving it out keeps "draws nothing" plain to see.
    items.removeIf([](const Item& item) { return item.type == Item::Type::text && item.text.isEmpty(); });
    return items;
}

void KeyboardKeyDefaultContent::paint(QPainter& p, const QList<Item>& items, const QColor& foreground)
{
    // Saved and restored so the pen, brush, font and hints set per item don't reach the caller's
    // later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Item& item : items) {
        switch (item.type) {
        case Item::Type::text: {
            const QFont f = font(item.size, QFont::Medium);
            p.setFont(f);
            p.setPen(foreground);
            // The baseline sits at the box's top plus the ascent, so the text fills the box
            // `textSize` measured.
            p.drawText(QPointF(item.rect.left(), item.rect.top() + QFontMetricsF(f).ascent()), item.text);
            break;
        }
        case Item::Type::symbol:
            SymbolImages::paint(p, item.text, item.rect, item.weight, foreground);
            break;
        case Item::Type::touchIDRing: {
            // The ring ignores `foreground`: a fill darker at the bottom with a faint thin
            // outline.
            QLinearGradient fill(item.rect.topLeft(), item.rect.bottomLeft());
            fill.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.18f));
            fill.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.42f));
            QPen outline(QColor::fromRgbF(0, 0, 0, 0.25f), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            outline.setMiterLimit(10);
            p.setPen(outline);
            p.setBrush(fill);
            p.drawEllipse(item.rect);
            break;
        }
        case Item::Type::capsLockLight: {
            QPainterPath circle;
            circle.addEllipse(item.rect);
            // The green glow is drawn first, blurred by the item's size, and the solid light is
            // filled over it.
            QColor glow = systemGreen();
            glow.setAlphaF(0.8f);
            // The light's shadow is rendered at the painter's own density with full sampling, so
            // the small glow keeps its shape.
            DropShadow{glow, item.size, {}}
                .render(circle, DropShadow::pixelRatio(p), DropShadow::Sampling::full)
                .draw(p);
            p.setPen(Qt::NoPen);
            p.setBrush(capsLockLightColor());
            p.drawPath(circle);
            break;
        }
        }
    }
    p.restore();
}

} // namespace quillora
