/*
 * Draws the tab switcher panel from a ready-made placement. `paintPanel` fills the translucent
 * backdrop. It then paints either the status panel alone, or the search bar and the scrolled
 * content, each only where the clip touches it. `paintSweep` draws the progress capsule
 * separately, at its own opacity. Content is shifted by the scroll offset, and only rows that
 * `rowsInView` reports, and whose padded cell meets the visible area, get headings and cards. Site
 * headings and header icons are rendered once into images keyed by what changes their look, and
 * each cache is emptied wholesale once it grows past a set size.
 */
#include "tabs/BrowserTabGridPainter.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"
#include "common/SymbolImages.h"
#include "common/TabularDigits.h"
#include "tabs/BlinkingCaret.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace G = BrowserTabGridGeometry;
namespace S = BrowserTabGridStyle;

namespace {

void drawSymbol(QPainter& p, const QString& name, const QRectF& rect, SymbolImages::Weight weight, const QColor& color)
{
    SymbolImages::paint(p, name, rect, weight, color);
}

void paintCard(QPainter& p, BrowserTabCard& card, const QPointF& topLeft)
{
    // From a whole pixel, where the card's kept renderings copy pixel for pixel; and left to
    // right, as the card lays out its own inside.
    const QTransform device = p.deviceTransform();
    // The top-left is mapped to device pixels and rounded there. The leftover is then divided by
    // the horizontal scale to turn it back into points. At scale 2, a corner at (101.4, 50.6)
    // pixels snaps to (101, 51), so the painter moves by (-0.2, +0.2) points.
    const QPointF at = device.map(topLeft);
    const QPointF snapped(qRound(at.x()), qRound(at.y()));
    // A zero horizontal scale falls back to 1, so the division never divides by zero. The same
    // horizontal scale is used for both axes.
    const double scale = device.m11() != 0 ? device.m11() : 1;
    p.save();
    p.setLayoutDirection(Qt::LeftToRight);
    p.translate(topLeft + (snapped - at) / scale);
    card.paint(p);
    p.restore();
}

/// Twelve spokes, the brightest one walking round.
void paintSpinner(QPainter& p, const QRectF& rect, int phase)
{
    // The radius is half the smaller side. Each spoke runs from 50% to 92% of it, with a pen 18%
    // of the radius wide.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    p.save();
    p.translate(rect.center());
    QPen pen(Qt::white, radius * 0.18, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < S::spinnerTicks; ++i) {
        // `age` is how many steps a spoke trails the brightest one. The spoke at `phase` has age 0
        // and opacity 0.95, and opacity falls linearly for each step behind. Adding `spinnerTicks`
        // keeps the left operand non-negative for any phase from 0 upward.
        const int age = (phase - i + S::spinnerTicks) % S::spinnerTicks;
        pen.setColor(S::white(0.85 * (1.0 - double(age) / S::spinnerTicks) + 0.1));
        p.setPen(pen);
        p.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.92));
        // The rotation accumulates, so each spoke is drawn as the same vertical line in turned
        // coordinates. The save and restore around the loop undo the turning.
        p.rotate(360.0 / S::spinnerTicks);
    }
    p.restore();
}

} // namespace

void BrowserTabGridPainter::paintPanel(QPainter& p, const Frame& frame, const QRectF& clip, double offset)
{
    const BrowserTabGridPlacement& l = frame.placement;
    p.setRenderHint(QPainter::Antialiasing);
    // Setting the direction here makes `AlignLeading` and the text layout below follow the
    // placement's direction.
    p.setLayoutDirection(l.direction);
    // Over whatever lies behind the translucent panel (the cleared backing store on screen).
    p.fillRect(clip, QColor::fromRgbF(0, 0, 0, float(frame.backdrop)));
    // The status panel replaces both the search bar and the content, so nothing else is drawn
    // under it.
    if (l.status) {
        paintStatus(p, frame);
        return;
    }
    if (clip.intersects(l.searchBar))
        paintSearchBar(p, frame);
    // The caret's blink repaints only the search bar: the grid below it stays as it is.
    if (clip.intersects(l.viewport))
        paintContent(p, frame, clip, offset);
}

void BrowserTabGridPainter::paintSearchBar(QPainter& p, const Frame& frame) const
{
    const BrowserTabGridPlacement& l = frame.placement;
    const G::SearchBarLayout& parts = l.searchBarParts;
    p.fillPath(roundedRectPath(l.searchBar, G::searchBarCornerRadius), S::searchBarMaterial());
    drawSymbol(p, QStringLiteral("magnifyingglass"), parts.glass, SymbolImages::Weight::Regular,
               S::white(S::secondaryTextOpacity));
    p.setFont(S::fonts().body);
    const Qt::Alignment leading = Qt::AlignVCenter | Qt::AlignLeading;
    // Empty shown text draws nothing. The caret is painted after the typed text, and before the
    // placeholder or the clear button.
    if (!l.shownSearchText.isEmpty()) {
        // The typed text is outside text: drawn as it stands.
        p.setPen(S::white(S::primaryTextOpacity));
        p.drawText(parts.text.adjusted(-1, 0, 1, 0), int(leading | Qt::TextSingleLine), l.shownSearchText);
    }
    frame.caret.paint(p, parts.caret, frame.accent);
    // The placeholder shows only when the layout gives no clear button. Otherwise the clear symbol
    // fills that button's rect.
    if (!parts.clearButton) {
        p.setPen(S::white(S::secondaryTextOpacity));
        p.drawText(parts.placeholder.adjusted(-1, 0, 1, 0), int(leading | Qt::TextSingleLine),
                   AppLocalization::localizedString(QStringLiteral("Search")));
    } else {
        drawSymbol(p, QStringLiteral("xmark.circle.fill"), *parts.clearButton, SymbolImages::Weight::Regular,
                   S::white(S::secondaryTextOpacity));
    }
}

void BrowserTabGridPainter::paintContent(QPainter& p, const Frame& frame, const QRectF& clip, double offset)
{
    const BrowserTabGridPlacement& l = frame.placement;
    p.save();
    p.setClipRect(l.viewport.intersected(clip), Qt::IntersectClip);
    // This shift puts content y = `offset` at the viewport's top. With the viewport top at 80 and
    // an offset of 300, dy is -220, so content at 300 is drawn at 80.
    const double dy = l.viewport.top() - offset;
    p.translate(0, dy);
    const double ratio = paintPixelRatio(p);

    // The header: the browsers' icons, the title and the count.
    for (qsizetype i = 0; i < l.header.icons.size() && i < l.browserIcons.size(); ++i) {
        const QImage& icon = l.browserIcons[i];
        // The key is the image's cache key plus the pixel ratio, so the same icon on a display of
        // a different density is scaled anew. Once more than 16 entries are kept, the whole cache
        // is cleared before the insert.
        const QString key = QStringLiteral("%1/%2").arg(icon.cacheKey()).arg(ratio);
        auto found = m_iconImages.constFind(key);
        if (found == m_iconImages.constEnd()) {
            if (m_iconImages.size() > 16)
                m_iconImages.clear();
            // The icon is scaled to device pixels (ceil of size × ratio) and tagged with that
            // ratio. Divided back by the ratio, it is centred in its box. Keeping the aspect ratio
            // can make one side shorter, and the centring absorbs that.
            const int side = int(std::ceil(G::headerIconSize * ratio));
            QImage scaled = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            found = m_iconImages.insert(key, scaled);
        }
        const QRectF box = l.header.icons[i];
        const QSizeF drawn = QSizeF(found->size()) / ratio;
        p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), *found);
    }
    p.setFont(S::fonts().title);
    p.setPen(S::white(S::primaryTextOpacity));
    p.drawText(l.header.title.adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine,
               AppIconView::singleLine(l.title));
    // A corner radius of half the height turns the count's rect into a pill.
    p.fillPath(roundedRectPath(l.header.count, l.header.count.height() / 2), S::white(S::countCapsuleOpacity));
    p.setPen(S::white(S::secondaryTextOpacity));
    TabularDigits::drawCentred(p, l.header.count, S::fonts().count, l.countText);

    // The notice of browsers that refused Automation.
    if (l.deniedNotice && l.deniedNotice->items.size() == 3) {
        const G::CapsuleLayout& notice = *l.deniedNotice;
        p.fillPath(roundedRectPath(notice.capsule, notice.capsule.height() / 2), S::panelMaterial());
        drawSymbol(p, QStringLiteral("lock.shield"), notice.items[0], SymbolImages::Weight::Regular,
                   S::white(S::secondaryTextOpacity));
        p.setFont(S::fonts().callout);
        p.setPen(S::white(S::primaryTextOpacity));
        p.drawText(notice.items[1].adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, l.deniedText);
        p.fillPath(roundedRectPath(notice.items[2], S::buttonCornerRadius), S::white(0.18));
        p.setFont(S::fonts().smallButton);
        p.setPen(S::white(S::primaryTextOpacity));
        p.drawText(notice.items[2], Qt::AlignCenter | Qt::TextSingleLine, S::automationButtonTitle());
    }
    if (l.content.noMatching) {
        p.setFont(S::fonts().headline);
        p.setPen(S::white(S::secondaryTextOpacity));
        p.drawText(l.content.noMatching->adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   AppLocalization::localizedString(QStringLiteral("No matching tabs")));
    }

    // The grid: only the rows in view have cards.
    const QRectF visibleInContent =
        clip.translated(0, -dy).intersected(QRectF(0, offset, l.panel.width(), l.viewport.height()));
    const QPointF origin = l.content.grid.topLeft();
    // Called without a margin, so it uses the function's default.
    const auto [first, last] = l.rowsInView(offset);
    for (int r = first; r < last; ++r) {
        const QList<BrowserTabGridLayout::Item>& row = l.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QRectF cell = G::cellRect(r, int(c), l.cardWidth).translated(origin);
            // Each cell is widened by `cardMargin` on every side, so a cell that lies just outside
            // the visible area, but within that margin, still paints.
            if (!cell.adjusted(-S::cardMargin, -S::cardMargin, S::cardMargin, S::cardMargin)
                     .intersects(visibleInContent))
                continue;
            // The heading is painted before the card in the same cell.
            if (row[c].domainTitle)
                paintHeading(p, frame, row[c], G::headingSlot(cell));
            // Cards exist only for the tabs they were made for. A tab with no entry keeps its
            // heading but gets no card.
            const auto built = frame.cards.find(row[c].id());
            if (built != frame.cards.end())
                paintCard(p, *built->second, G::cardRect(cell).topLeft());
        }
    }
    p.restore();
}

void BrowserTabGridPainter::paintHeading(QPainter& p, const Frame& frame, const BrowserTabGridLayout::Item& item,
                                         const QRectF& slot)
{
    const BrowserTabGridPlacement& l = frame.placement;
    const double ratio = paintPixelRatio(p);
    const QImage icon = frame.domainIcons.value(item.domain);
    // The title, icon, density, direction and slot width each change the rendering, so each is
    // part of the key. Any change therefore draws a fresh image instead of reusing a stale one.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(*item.domainTitle)
                            .arg(icon.cacheKey())
                            .arg(ratio)
                            .arg(int(l.direction))
                            .arg(slot.width());
    auto found = m_headingImages.constFind(key);
    if (found == m_headingImages.constEnd()) {
        const QFont font = S::fonts().heading;
        const QFontMetricsF metrics(font);
        // The width left for the title is the slot less padding on both sides, the symbol and the
        // gap after it.
        const double room = slot.width() - 2 * S::headingHorizontalPadding - S::headingSymbolSize - S::headingSpacing;
        // The site's name is outside text; a long one loses its middle.
        const QString title = S::elided(*item.domainTitle, font, room, Qt::ElideMiddle);
        const QSizeF text(std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height()));
        // The capsule is the padded sum of symbol, gap and the ceil'd text width, and as tall as
        // the taller of symbol and text plus vertical padding. Rounding up keeps the title from
        // being cut by a fraction of a pixel.
        const QSizeF capsule(2 * S::headingHorizontalPadding + S::headingSymbolSize + S::headingSpacing + text.width(),
                             std::max(S::headingSymbolSize, text.height()) + 2 * S::headingVerticalPadding);
        // The image is sized in device pixels. `expandedTo` keeps it at least 1×1 when the capsule
        // rounds down to nothing.
        QImage image((capsule * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter art(&image);
        art.setRenderHint(QPainter::Antialiasing);
        art.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF all(QPointF(), capsule);
        art.fillPath(roundedRectPath(all, S::headingCornerRadius), Qt::black);
        // `rowOf` places the symbol and then the text inside the padded capsule, in the order the
        // layout direction gives.
        const QList<QRectF> parts = G::rowOf({QSizeF(S::headingSymbolSize, S::headingSymbolSize), text},
                                             all.adjusted(S::headingHorizontalPadding, S::headingVerticalPadding,
                                                          -S::headingHorizontalPadding, -S::headingVerticalPadding),
                                             S::headingSpacing, l.direction);
        // A site icon is fitted to the symbol slot, keeping its aspect ratio, and centred. With no
        // icon, a globe symbol takes the slot.
        if (!icon.isNull()) {
            const QSizeF fitted = QSizeF(icon.size()).scaled(parts[0].size(), Qt::KeepAspectRatio);
            art.drawImage(QRectF(parts[0].center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), icon);
        } else {
            drawSymbol(art, QStringLiteral("globe"), parts[0], SymbolImages::Weight::Semibold, Qt::white);
        }
        art.setFont(font);
        art.setPen(Qt::white);
        art.drawText(parts[1].adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, title);
        art.end();
        // Past 512 kept headings, the cache is emptied before this one is added.
        if (m_headingImages.size() > 512)
            m_headingImages.clear();
        found = m_headingImages.insert(key, image);
    }
    const QSizeF size = QSizeF(found->size()) / ratio;
    // The heading is placed at the slot's left edge and centred vertically, then mirrored within
    // the slot for the layout direction.
    const QRectF at = G::mirrored(
        QRectF(slot.left(), slot.center().y() - size.height() / 2, size.width(), size.height()), slot, l.direction);
    // The image carries its pixel ratio, so it is drawn at its size in points from this corner.
    p.drawImage(at.topLeft(), *found);
}

void BrowserTabGridPainter::paintStatus(QPainter& p, const Frame& frame) const
{
    const BrowserTabGridPlacement& l = frame.placement;
    const G::StatusLayout& parts = l.statusParts;
    p.fillPath(roundedRectPath(parts.panel, G::statusCornerRadius), S::panelMaterial());
    // A status with a symbol shows that symbol. One without a symbol shows the spinner at the
    // frame's phase.
    if (l.status->symbol)
        drawSymbol(p, *l.status->symbol, parts.symbol, SymbolImages::Weight::Medium, S::white(S::secondaryTextOpacity));
    else
        paintSpinner(p, parts.symbol, frame.spinnerPhase);
    p.setFont(S::fonts().headline);
    p.setPen(S::white(S::primaryTextOpacity));
    p.drawText(parts.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, l.status->title);
    // The detail is drawn only when the layout gave it a rect and the status has detail text.
    if (parts.detail && l.status->detail) {
        p.setFont(S::fonts().callout);
        p.setPen(S::white(S::secondaryTextOpacity));
        p.drawText(*parts.detail, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *l.status->detail);
    }
    if (parts.button) {
        p.fillPath(roundedRectPath(*parts.button, S::buttonCornerRadius), frame.accent);
        p.setFont(S::fonts().body);
        p.setPen(Qt::white);
        p.drawText(*parts.button, Qt::AlignCenter | Qt::TextSingleLine, S::automationButtonTitle());
    }
}

void BrowserTabGridPainter::paintSweep(QPainter& p, const Frame& frame) const
{
    const BrowserTabGridPlacement& l = frame.placement;
    // Nothing is drawn without progress, at zero or negative opacity, or without the three rects
    // (bar, label, count) indexed below.
    if (!l.sweep || frame.sweepOpacity <= 0 || l.sweepParts.items.size() != 3)
        return;
    p.save();
    // The opacity is set once inside the save, so the whole capsule fades together and the
    // painter's own opacity comes back afterwards.
    p.setOpacity(frame.sweepOpacity);
    const G::CapsuleLayout& parts = l.sweepParts;
    p.fillPath(roundedRectPath(parts.capsule, parts.capsule.height() / 2), S::panelMaterial());
    const QRectF bar = parts.items[0];
    p.fillPath(roundedRectPath(bar, bar.height() / 2), S::white(0.2));
    // The filled width is the bar's width times the fraction done. A bar 120 wide with 3 of 8 done
    // fills 45. That part is mirrored within the bar for the layout direction, and it is skipped
    // when nothing is done.
    const double filled = bar.width() * BrowserTabGridPlacement::sweepFraction(*l.sweep);
    if (filled > 0) {
        const QRectF done = G::mirrored(QRectF(bar.left(), bar.top(), filled, bar.height()), bar, l.direction);
        p.fillPath(roundedRectPath(done, bar.height() / 2), frame.accent);
    }
    p.setFont(S::fonts().sweep);
    p.setPen(S::white(S::primaryTextOpacity));
    p.drawText(parts.items[1].adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine,
               AppLocalization::localizedString(QStringLiteral("Capturing previews")));
    p.setPen(S::white(S::secondaryTextOpacity));
    TabularDigits::drawCentred(p, parts.items[2], S::fonts().sweep, BrowserTabGridPlacement::sweepCountText(*l.sweep));
    p.restore();
}

} // namespace quillora
