/*
 * Draws the five help diagrams as small vector pictures and writes them out as WebP files. Each
 * diagram function gets a blank gradient canvas from `canvas`, lays keycaps on it through `capRow`
 * (which measures and paints with the program's HotKeyCapView), adds symbols, windows and cards,
 * then ends the painter and returns the image. `draw` maps a diagram's name to its function,
 * `names` lists the same names, and `writeAll` runs both over a folder.
 */
#include "HelpDiagrams.h"

#include "common/SymbolImages.h"
#include "input/HotKeyCapView.h"
#include "input/HotKeyShortcutView.h"

#include <QDir>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace helpdiagrams {

namespace {

using quillora::HotKeyCapView;
using quillora::HotKeyShortcutView;
namespace SymbolImages = quillora::SymbolImages;

// The logical size of every diagram in points; `canvas` doubles it in pixels.
constexpr int kWidth = 440;
constexpr int kHeight = 220;
const QColor kInk(28, 28, 32);
const QColor kAccent(0, 122, 255);

// Starts `p` on a fresh 880 by 440 pixel image at device ratio 2, so every later coordinate is in
// 440 by 220 points. The white fill comes first because a new QImage's pixels are uninitialised;
// the vertical gradient from y 0 to kHeight then covers the whole canvas. The painter is left
// active, and each caller must call `p.end()` before returning the image.
void canvas(QPainter& p, QImage& image)
{
    image = QImage(kWidth * 2, kHeight * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QLinearGradient ground(0, 0, 0, kHeight);
    ground.setColorAt(0, QColor(248, 249, 252));
    ground.setColorAt(1, QColor(232, 236, 244));
    image.fill(Qt::white);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, kWidth, kHeight), ground);
}

// Scales the shortcut view's cap style to one font size and one minimum side, deriving the corners
// and padding from it: minimum 26 gives a radius of 5.2 and a horizontal padding of 6.5.
HotKeyCapView::Style capStyle(qreal fontSize, qreal minimum)
{
    HotKeyCapView::Style style = HotKeyShortcutView::capStyle();
    style.font.setPointSizeF(fontSize);
    style.minWidth = minimum;
    style.minHeight = minimum;
    style.cornerRadius = minimum / 5;
    style.horizontalPadding = minimum / 4;
    return style;
}

/// A row of keycaps centred on `centreX` at height `y`, the accented ones drawn in the accent.
void capRow(QPainter& p, const QStringList& caps, qreal centreX, qreal y, const HotKeyCapView::Style& style,
            const QStringList& accented = {}, const QColor& ink = kInk)
{
    // Each cap adds its width plus a 6 point gap, so the last gap is taken off when centring:
    // three caps 26 wide sum to 96, the row spans 90 and starts at centreX minus 45.
    qreal width = 0;
    for (const QString& cap : caps)
        width += HotKeyCapView::capSize(cap, style).width() + 6;
    qreal x = centreX - (width - 6) / 2;
    for (const QString& cap : caps) {
        const QSizeF size = HotKeyCapView::capSize(cap, style);
        // A cap is accented by matching its label, so every cap in `caps` with the same label as
        // one in `accented` turns accent-coloured.
        HotKeyCapView::paintCap(p, QRectF(QPointF(x, y), size), cap, style, accented.contains(cap) ? kAccent : ink);
        x += size.width() + 6;
    }
}

// Leaves the bold font and the ink pen set on the painter for whatever is drawn next. The size is
// cut to whole pixels.
void caption(QPainter& p, const QRectF& rect, const QString& text, qreal size = 13)
{
    QFont font = p.font();
    font.setPixelSize(int(size));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(rect, Qt::AlignCenter, text);
}

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

/// A window: a title bar with three dots over a light body.
void window(QPainter& p, const QRectF& rect, const QColor& tint)
{
    // The outline is stroked separately with no brush so the white body is not filled a second
    // time.
    p.fillPath(rounded(rect, 6), Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawPath(rounded(rect, 6));
    // The title bar is inset by one point so the outline stays visible; the dots sit 8 points
    // apart along it.
    p.fillRect(QRectF(rect.left() + 1, rect.top() + 1, rect.width() - 2, 14), tint.lighter(170));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(0, 0, 0, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(rect.left() + 8 + i * 8, rect.top() + 8), 2.2, 2.2);
    }
    // Leaves the painter with no brush and no pen, which later drawing in the caller must set
    // again if it needs them.
    p.setBrush(Qt::NoBrush);
}

QImage keymap()
{
    QImage image;
    QPainter p;
    canvas(p, image);
    // A small keyboard whose keys carry the applications bound to them.
    const HotKeyCapView::Style style = capStyle(11, 26);
    // Three rows stepped 36 points apart from 14 points below the board's top, so they land at 44,
    // 80 and 116 on the 130 point tall board.
    const QStringList rows[] = {{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
                                {"A", "S", "D", "F", "G", "H", "J", "K", "L"},
                                {"Z", "X", "C", "V", "B", "N", "M"}};
    const QStringList bound{"M", "S", "T", "F", "N"};
    const QRectF board(40, 30, 360, 130);
    p.fillPath(rounded(board, 14), QColor(44, 46, 54));
    qreal y = board.top() + 14;
    for (const QStringList& row : rows) {
        // The light ink is passed because unbound keys would not show in the default dark ink on
        // the dark board; bound keys still draw in the accent.
        capRow(p, row, board.center().x(), y, style, bound, QColor(236, 238, 244));
        y += 36;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    // The modifier row sits at 176, below the board's bottom edge at 160.
    capRow(p, {"⌃", "⌘"}, kWidth / 2.0, 176, capStyle(12, 28));
    p.end();
    return image;
}

QImage windowManagement()
{
    QImage image;
    QPainter p;
    canvas(p, image);
    // A screen divided into the 5-column × 8-row grid, a window moving one cell.
    const QRectF screen(30, 24, 230, 150);
    p.fillPath(rounded(screen, 8), QColor(214, 224, 240));
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    // The grid is 5 columns of 46 points and 8 rows of 18.75 points; only the inner lines are
    // drawn, the rounded screen supplies the border.
    for (int c = 1; c < 5; ++c)
        p.drawLine(QPointF(screen.left() + screen.width() * c / 5, screen.top()),
                   QPointF(screen.left() + screen.width() * c / 5, screen.bottom()));
    for (int r = 1; r < 8; ++r)
        p.drawLine(QPointF(screen.left(), screen.top() + screen.height() * r / 8),
                   QPointF(screen.right(), screen.top() + screen.height() * r / 8));
    // The old position covers 2 columns by 4 rows, starting at column 1, row 2; the window drawn
    // next is the same rectangle moved one column (46 points) to the right.
    const QRectF before(screen.left() + screen.width() / 5, screen.top() + screen.height() * 2 / 8,
                        screen.width() * 2 / 5, screen.height() * 4 / 8);
    p.setPen(QPen(kAccent, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(before, 6));
    window(p, before.translated(screen.width() / 5, 0), kAccent);
    SymbolImages::paint(p, QStringLiteral("arrow.right"), QRectF(before.center() - QPointF(9, 9), QSizeF(18, 18)),
                        SymbolImages::Weight::Semibold, kAccent);
    const HotKeyCapView::Style style = capStyle(13, 32);
    capRow(p, {"⌥", "⌘"}, 350, 40, style);
    capRow(p, {"I"}, 350, 90, style, {"I"});
    capRow(p, {"J", "K", "L"}, 350, 128, style, {"L"});
    p.end();
    return image;
}

QImage brightnessVolume()
{
    QImage image;
    QPainter p;
    canvas(p, image);
    const HotKeyCapView::Style style = capStyle(13, 34);
    capRow(p, {"⌃"}, 70, 93, style);
    const struct {
        QString key;
        QString symbol;
        QPointF at;
    } keys[] = {{"I", "sun.max.fill", {230, 40}},
                {"J", "speaker.minus.fill", {180, 100}},
                {"K", "sun.min.fill", {230, 100}},
                {"L", "speaker.plus.fill", {280, 100}}};
    for (const auto& key : keys) {
        const QSizeF size = HotKeyCapView::capSize(key.key, style);
        const QRectF cap(key.at - QPointF(size.width() / 2, 0), size);
        HotKeyCapView::paintCap(p, cap, key.key, style, kInk);
        SymbolImages::paint(p, key.symbol, QRectF(cap.center().x() - 9, cap.bottom() + 6, 18, 18),
                            SymbolImages::Weight::Medium, kAccent);
    }
    caption(p, QRectF(110, 100, 40, 34), QStringLiteral("+"), 18);
    const HotKeyCapView::Style media = capStyle(11, 26);
    capRow(p, {"U", "P", "O"}, 370, 70, media);
    const QString symbols[] = {"backward.end.fill", "playpause.fill", "forward.end.fill"};
    // The symbol positions assume a fixed 32 point step around x 370 rather than measuring the
    // caps, so changing `media` does not move them.
    for (int i = 0; i < 3; ++i)
        SymbolImages::paint(p, symbols[i], QRectF(370 - 41 + i * 32 - 8, 102, 16, 16), SymbolImages::Weight::Medium,
                            kAccent);
    p.end();
    return image;
}

QImage windowSwitcher()
{
    QImage image;
    QPainter p;
    canvas(p, image);
    // A trackpad with two fingers coming in from its left edge, and the switcher's cards.
    const QRectF pad(30, 50, 150, 110);
    p.fillPath(rounded(pad, 12), QColor(210, 214, 222));
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.drawPath(rounded(pad, 12));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 2; ++i) {
        // Two fingers 30 points apart, each a translucent halo of radius 11 around a solid dot;
        // the dotted trail runs from just inside the pad's left edge to the halo's left side.
        const QPointF finger(pad.left() + 44, pad.top() + 38 + i * 30);
        p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 70));
        p.drawEllipse(finger, 11, 11);
        p.setBrush(kAccent);
        p.drawEllipse(finger, 6, 6);
        p.setPen(QPen(kAccent, 2, Qt::DotLine));
        p.drawLine(QPointF(pad.left() + 4, finger.y()), finger - QPointF(12, 0));
        // The pen goes back to none so the next finger's circles are drawn without an outline.
        p.setPen(Qt::NoPen);
    }
    SymbolImages::paint(p, QStringLiteral("arrow.right"), QRectF(pad.left() + 70, pad.center().y() - 9, 18, 18),
                        SymbolImages::Weight::Semibold, kAccent);
    const QColor tints[] = {QColor(255, 149, 0), kAccent, QColor(52, 199, 89)};
    for (int i = 0; i < 3; ++i) {
        // Cards 64 wide on a 74 point step; only the middle one gets the selection ring, 4 points
        // outside it.
        const QRectF card(205 + i * 74, 70, 64, 70);
        if (i == 1) {
            p.setPen(QPen(kAccent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(rounded(card.adjusted(-4, -4, 4, 4), 8));
        }
        window(p, card, tints[i]);
    }
    capRow(p, {"⌥", "Tab"}, 316, 168, capStyle(12, 28));
    p.end();
    return image;
}

QImage browserTabs()
{
    QImage image;
    QPainter p;
    canvas(p, image);
    // A grid of tab cards grouped by site, one selected.
    const QColor sites[] = {QColor(255, 149, 0), kAccent, QColor(175, 82, 222)};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QRectF card(28 + column * 96, 26 + row * 78, 86, 66);
            // The site colour cycles through the three tints by card index, so the second row
            // starts where the first left off (indices 4 to 7 give tints 1, 2, 0, 1).
            const QColor tint = sites[(row * 4 + column) % 3];
            p.fillPath(rounded(card, 7), Qt::white);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(0, 0, 0, 35), 1));
            p.drawPath(rounded(card, 7));
            p.fillPath(rounded(QRectF(card.left() + 6, card.top() + 6, card.width() - 12, 36), 4), tint.lighter(160));
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawEllipse(QPointF(card.left() + 11, card.bottom() - 12), 4, 4);
            p.fillRect(QRectF(card.left() + 19, card.bottom() - 14, card.width() - 30, 4), QColor(0, 0, 0, 50));
            // The ring around the second card of the first row marks the selected tab.
            if (row == 0 && column == 1) {
                p.setPen(QPen(kAccent, 2.5));
                p.setBrush(Qt::NoBrush);
                p.drawPath(rounded(card.adjusted(-3, -3, 3, 3), 9));
            }
        }
    }
    capRow(p, {"⌃", "⌥", "Tab"}, kWidth / 2.0, 182, capStyle(12, 28));
    p.end();
    return image;
}

} // namespace

// The same names, in the same order, must be recognised by `draw`, since `writeAll` relies on it
// for every name.
QStringList names()
{
    return {QStringLiteral("keymap"), QStringLiteral("window-management"), QStringLiteral("brightness-volume"),
            QStringLiteral("window-switcher"), QStringLiteral("browser-tabs")};
}

QImage draw(const QString& name)
{
    if (name == QLatin1String("keymap"))
        return keymap();
    if (name == QLatin1String("window-management"))
        return windowManagement();
    if (name == QLatin1String("brightness-volume"))
        return brightnessVolume();
    if (name == QLatin1String("window-switcher"))
        return windowSwitcher();
    if (name == QLatin1String("browser-tabs"))
        return browserTabs();
    // Any other name gets a null image.
    return {};
}

bool writeAll(const QString& folder)
{
    QDir().mkpath(folder);
    bool ok = true;
    for (const QString& name : names()) {
        // Writing needs Qt's WebP image format plugin; without it `write` fails and the result
        // turns false.
        QImageWriter writer(QDir(folder).filePath(name + QStringLiteral(".webp")), "webp");
        writer.setQuality(90);
        // `&=` lets every diagram be attempted after a failure. The conversion drops the alpha
        // channel, which the opaque canvases never use.
        ok &= writer.write(draw(name).convertToFormat(QImage::Format_RGB32));
    }
    return ok;
}

} // namespace helpdiagrams
