/*
 * Draws the keyboard-controls card: a capsule badge naming the mode or the current track, above
 * the I, J, K and L keys (with U, O and P in media mode), placed where they sit on the given
 * keyboard layout. Static helpers work out the scale, origin, key placements and badge rect from
 * mode, layout and widget size alone. relayout stores the results in m_keys and m_badgeRect, masks
 * the widget to them and repaints both the old and new areas. Language and track changes rebuild
 * the labels and badge, lay out again and announce a reorder to accessibility.
 */
#include "controls/KeyboardControlsHintView.h"

#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/RoundedFace.h"
#include "common/SymbolImages.h"
#include "common/VisualEffectView.h"
#include "controls/KeyboardControlsHintAccessible.h"
#include "controls/KeyboardControlsKeyPictures.h"
#include "controls/KeyboardNowPlaying.h"
#include "input/SettingsStore.h"
#include "keymap/KeyboardKeyBase.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillora {

namespace {

// Key codes matched against KeyboardKeySpec::keyCode; their order in keyCodes gives each key's
// index into letters, labels and symbols.
constexpr quint16 keyI = 34;
constexpr quint16 keyJ = 38;
constexpr quint16 keyK = 40;
constexpr quint16 keyL = 37;
constexpr quint16 keyU = 32;
constexpr quint16 keyO = 31;
constexpr quint16 keyP = 35;
/// The key right of L (semicolon on ANSI), under which P is drawn.
constexpr quint16 keyRightOfL = 41;

/// The inset of a key's content from its cap.
constexpr double keyContentInset = 4;
/// How far a key's shadow and rim reach beyond its frame, with room to spare.
constexpr double keyOverhang = KeyboardControlsKeyPictures::overhang;
/// The smallest a key's label shrinks to fit.
constexpr double minimumLabelScale = 0.7;
/// The symbol of text `fontSize` points large is about this much of it high.
constexpr double symbolHeightRatio = 0.85;

// First key in the layout with that code; nullptr when the layout has none, and each caller then
// falls back or skips.
const KeyboardKeySpec* findKey(const KeyboardLayout& layout, quint16 keyCode)
{
    for (const KeyboardKeySpec& key : layout.keys)
        if (key.keyCode == keyCode)
            return &key;
    return nullptr;
}

QFont systemFont(double points, QFont::Weight weight)
{
    // Sizes are points of the design, which are the widgets' logical pixels.
    QFont font;
    // Rounded to whole pixels and kept at one pixel or more.
    font.setPixelSize(std::max(1, qRound(points)));
    font.setWeight(weight);
    return font;
}

// The drawing's size when it is `height` points high; nothing for a drawing that is missing.
QSizeF symbolSize(const QString& name, double height)
{
    // Rendered in white at ratio 1 only to read the shape's proportions; dividing by the image's
    // ratio gives its size in points. A missing drawing or a size the renderer refuses gives an
    // empty size.
    const QImage image = SymbolImages::image(name, height, SymbolImages::Weight::Regular, Qt::white, 1);
    if (image.isNull())
        return {};
    return QSizeF(image.size()) / image.devicePixelRatio();
}

} // namespace

QColor KeyboardControlsHintView::contentColor()
{
    return QColor::fromRgbF(1, 1, 1, 0.96f);
}

const QStringList& KeyboardControlsHintView::letters()
{
    static const QStringList letters{QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("L"),
                                     QStringLiteral("U"), QStringLiteral("O"), QStringLiteral("P")};
    return letters;
}

// Indices 0 to 3 are I, J, K, L in every mode; media mode adds U, O, P at 4 to 6, matching
// letters(), labels() and symbols().
QList<quint16> KeyboardControlsHintView::keyCodes(KeyboardControlsMode mode)
{
    if (mode == KeyboardControlsMode::media)
        return {keyI, keyJ, keyK, keyL, keyU, keyO, keyP};
    return {keyI, keyJ, keyK, keyL};
}

// Untranslated source strings; retranslate passes each through AppLocalization before it is shown.
QStringList KeyboardControlsHintView::labels(KeyboardControlsMode mode)
{
    switch (mode) {
    case KeyboardControlsMode::move:
    case KeyboardControlsMode::displays:
        return {QStringLiteral("Up"), QStringLiteral("Left"), QStringLiteral("Down"), QStringLiteral("Right")};
    case KeyboardControlsMode::resize:
        return {QStringLiteral("Shorter"), QStringLiteral("Narrower"), QStringLiteral("Taller"),
                QStringLiteral("Wider")};
    case KeyboardControlsMode::media:
        break;
    }
    return {QStringLiteral("Brighter"),  QStringLiteral("Quieter"),  QStringLiteral("Dimmer"),
            QStringLiteral("Louder"),    QStringLiteral("Previous"), QStringLiteral("Next"),
            QStringLiteral("Play/Pause")};
}

QStringList KeyboardControlsHintView::symbols(KeyboardControlsMode mode)
{
    if (mode == KeyboardControlsMode::media)
        return {QStringLiteral("sun.max.fill"),      QStringLiteral("speaker.minus.fill"),
                QStringLiteral("sun.min.fill"),      QStringLiteral("speaker.plus.fill"),
                QStringLiteral("backward.end.fill"), QStringLiteral("forward.end.fill"),
                QStringLiteral("playpause.fill")};
    // Move, resize and displays modes share the four arrows, in the same I, J, K, L order.
    return {QStringLiteral("arrow.up"), QStringLiteral("arrow.left"), QStringLiteral("arrow.down"),
            QStringLiteral("arrow.right")};
}

// Every mode but media always has a badge; media mode has one only while a track is known, titled
// with that track's label.
std::optional<KeyboardControlsHintView::Badge>
KeyboardControlsHintView::badge(KeyboardControlsMode mode, const std::optional<KeyboardMediaMetadata>& track)
{
    switch (mode) {
    case KeyboardControlsMode::move:
        return Badge{AppLocalization::localizedString(QStringLiteral("Move")), QStringLiteral("macwindow")};
    case KeyboardControlsMode::displays:
        return Badge{AppLocalization::localizedString(QStringLiteral("Move Between Displays")),
                     QStringLiteral("display.2")};
    case KeyboardControlsMode::resize:
        return Badge{AppLocalization::localizedString(QStringLiteral("Resize")),
                     QStringLiteral("arrow.up.left.and.arrow.down.right")};
    case KeyboardControlsMode::media:
        break;
    }
    if (!track)
        return std::nullopt;
    return Badge{track->label(), QStringLiteral("music.note")};
}

// The board fills at most 72 % of the height and 86 % of the width. For a view 2000 wide and 1000
// high and a board 800 by 200, this gives min(3.6, 2.15) = 2.15.
double KeyboardControlsHintView::scale(QSizeF size)
{
    return std::min(0.72 * size.height() / BoardHeight, 0.86 * size.width() / BoardWidth);
}

QPointF KeyboardControlsHintView::boardOrigin(QSizeF size)
{
    const double s = scale(size);
    // Centred across. Down, the board is centred and then shifted lower by (52 + max(26·s, 12)) /
    // 2; with s = 2 that is (52 + 52) / 2 = 52.
    return {(size.width() - BoardWidth * s) / 2, (size.height() - BoardHeight * s + 52 + std::max(26 * s, 12.0)) / 2};
}

double KeyboardControlsHintView::centerX(const KeyboardKeySpec& key, const KeyboardLayout& layout,
                                         KeyboardControlsMode mode)
{
    std::optional<quint16> partner;
    if (key.keyCode == keyI)
        partner = keyK;
    else if (mode == KeyboardControlsMode::media && key.keyCode == keyU)
        partner = keyJ;
    else if (mode == KeyboardControlsMode::media && key.keyCode == keyO)
        partner = keyL;
    else if (mode == KeyboardControlsMode::media && key.keyCode == keyP)
        partner = keyRightOfL;
    if (partner)
        if (const KeyboardKeySpec* column = findKey(layout, *partner))
            return column->frame.center().x();
    return key.frame.center().x();
}

QList<KeyboardControlsHintView::KeyPlacement>
KeyboardControlsHintView::keyPlacements(KeyboardControlsMode mode, const KeyboardLayout& layout, QSizeF size)
{
    const double s = scale(size);
    const QPointF origin = boardOrigin(size);
    const QList<quint16> codes = keyCodes(mode);
    QList<KeyPlacement> placements;
    for (const KeyboardKeySpec& key : layout.keys) {
        // Keys without a code, or with a code this mode does not use, are skipped; the index is
        // the code's place in keyCodes.
        const qsizetype index = key.keyCode ? codes.indexOf(*key.keyCode) : -1;
        if (index < 0)
            continue;
        // The key keeps its scaled size around the new centre; only x takes the partner's column,
        // while y stays the key's own row.
        const QSizeF drawn = key.frame.size() * s;
        const QPointF center(origin.x() + s * centerX(key, layout, mode), origin.y() + s * key.frame.center().y());
        placements.append(
            {int(index), *key.keyCode, QRectF(center - QPointF(drawn.width() / 2, drawn.height() / 2), drawn)});
    }
    return placements;
}

std::optional<QRectF> KeyboardControlsHintView::badgeRect(const KeyboardLayout& layout, QSizeF size, QSizeF content)
{
    const KeyboardKeySpec* i = findKey(layout, keyI);
    if (!i)
        return std::nullopt;
    const KeyboardKeySpec* k = findKey(layout, keyK);
    const double s = scale(size);
    const QPointF origin = boardOrigin(size);
    // The width is the natural width capped at 40 % of the view and at BadgeMaximumWidth. The
    // height stays natural, so a long title is cut rather than wrapped.
    const double width = std::min(content.width(), std::min(0.4 * size.width(), BadgeMaximumWidth));
    const QPointF center(origin.x() + s * (k ? k : i)->frame.center().x(), origin.y() + s * i->frame.top() - BadgeLift);
    return QRectF(center.x() - width / 2, center.y() - content.height() / 2, width, content.height());
}

KeyboardControlsHintView::BadgeContent KeyboardControlsHintView::badgeContent(const QRectF& badge, QSizeF symbol,
                                                                              double titleWidth,
                                                                              Qt::LayoutDirection direction)
{
    const QRectF inner =
        badge.adjusted(BadgeHorizontalPadding, BadgeVerticalPadding, -BadgeHorizontalPadding, -BadgeVerticalPadding);
    const double symbolTop = inner.center().y() - symbol.height() / 2;
    // Room left for the title after the symbol and spacing, never negative. A wider title gets
    // only this room, and the painter elides it.
    const double room = std::max(0.0, inner.width() - symbol.width() - BadgeSymbolSpacing);
    const double width = std::min(titleWidth, room);
    BadgeContent content;
    // Right to left puts the symbol at the inner right edge with the title on its left; otherwise
    // the symbol is at the left with the title after it.
    if (direction == Qt::RightToLeft) {
        content.symbol = QRectF(QPointF(inner.right() - symbol.width(), symbolTop), symbol);
        content.title = QRectF(content.symbol.left() - BadgeSymbolSpacing - width, inner.top(), width, inner.height());
    } else {
        content.symbol = QRectF(QPointF(inner.left(), symbolTop), symbol);
        content.title = QRectF(content.symbol.right() + BadgeSymbolSpacing, inner.top(), width, inner.height());
    }
    return content;
}

QFont KeyboardControlsHintView::letterFont(double keyHeight)
{
    // The letter scales with the key at a quarter of its height, but never below 12.
    return RoundedFace::applied(systemFont(std::max(0.25 * keyHeight, 12.0), QFont::DemiBold));
}

QFont KeyboardControlsHintView::badgeFont()
{
    return systemFont(12, QFont::DemiBold);
}

KeyboardControlsHintView::KeyboardControlsHintView(KeyboardControlsMode mode, const KeyboardLayout& layout,
                                                   const SettingsStore& settings, const KeyboardNowPlaying& nowPlaying,
                                                   KeyboardControlsKeyPictures* pictures, QWidget* parent)
    : QWidget(parent),
      m_mode(mode),
      m_layout(layout),
      m_nowPlaying(nowPlaying),
      m_pictures(pictures),
      m_finish(settings.keyboardFinish()),
      m_symbols(symbols(mode))
{
    // A display-only overlay: clicks pass through it, it never takes focus and nothing is filled
    // behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without a shared localization object, the labels and direction from the first retranslate
    // stay.
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, [this] {
            retranslate();
            relayout();
            announceChange();
        });
    // Only media mode shows the track, so only it follows track changes; the badge is rebuilt
    // before relayout, because its size drives the badge rect.
    if (mode == KeyboardControlsMode::media)
        connect(&nowPlaying, &KeyboardNowPlaying::metadataChanged, this, [this] {
            m_badge = badge(m_mode, m_nowPlaying.metadata());
            relayout();
            announceChange();
        });
    // Labels and badge are ready before the first resize lays the card out, and the accessibility
    // factory is in place before the card can be queried.
    retranslate();
    KeyboardControlsHintAccessible::install();
}

void KeyboardControlsHintView::retranslate()
{
    const AppLocalization* localization = AppLocalization::shared();
    setLayoutDirection(localization ? localization->layoutDirection() : Qt::LeftToRight);
    setLocale(AppLocalization::interfaceLocale());
    m_labels.clear();
    for (const QString& label : labels(m_mode))
        m_labels.append(AppLocalization::localizedString(label));
    // The same badge rule as for a track change, so a language change also refreshes the mode's
    // localized title.
    m_badge = badge(m_mode, m_nowPlaying.metadata());
}

QList<KeyboardControlsHintView::AccessibleElement> KeyboardControlsHintView::accessibleElements() const
{
    QList<AccessibleElement> out;
    // The badge comes first, then the keys in layout order. Each key is named by its letter and
    // localized label, for example "I, Up" in move mode, and identified by "key|" and its code.
    if (m_badge && m_badgeRect)
        out.append({QStringLiteral("badge"), m_badge->title, *m_badgeRect});
    for (const KeyPlacement& key : m_keys)
        out.append(
            {QStringLiteral("key|") + QString::number(key.keyCode),
             AppLocalization::format(QStringLiteral("%@, %@"), {letters().value(key.index), m_labels.value(key.index)}),
             key.frame});
    return out;
}

void KeyboardControlsHintView::announceChange()
{
    // Nothing is built when no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

QSizeF KeyboardControlsHintView::badgeNaturalSize() const
{
    if (!m_badge)
        return {};
    const QFontMetricsF metrics(badgeFont());
    // The symbol is 0.85 of the 12-pixel font, 10.2 points high. A missing drawing adds no size
    // but still leaves the spacing and padding.
    const QSizeF symbol = symbolSize(m_badge->symbol, badgeFont().pixelSize() * symbolHeightRatio);
    const double width = metrics.horizontalAdvance(m_badge->title) + symbol.width() + BadgeSymbolSpacing;
    const double height = std::max(metrics.height(), symbol.height());
    return {width + 2 * BadgeHorizontalPadding, height + 2 * BadgeVerticalPadding};
}

std::optional<KeyboardControlsHintView::BadgeContent> KeyboardControlsHintView::currentBadgeContent() const
{
    if (!m_badge || !m_badgeRect)
        return std::nullopt;
    // The same symbol size and title width as badgeNaturalSize, fitted into the rect that was
    // actually laid out, which may be narrower.
    const QSizeF symbol = symbolSize(m_badge->symbol, badgeFont().pixelSize() * symbolHeightRatio);
    return badgeContent(*m_badgeRect, symbol, QFontMetricsF(badgeFont()).horizontalAdvance(m_badge->title),
                        layoutDirection());
}

QRegion KeyboardControlsHintView::cardRegion() const
{
    QRegion region;
    for (const KeyPlacement& key : m_keys)
        region += key.frame.adjusted(-keyOverhang, -keyOverhang, keyOverhang, keyOverhang).toAlignedRect();
    if (m_badgeRect)
        region += m_badgeRect->adjusted(-1, -1, 1, 1).toAlignedRect();
    return region;
}

void KeyboardControlsHintView::relayout()
{
    const QRegion before = cardRegion();
    m_keys = keyPlacements(m_mode, m_layout, size());
    m_badgeRect = m_badge ? badgeRect(m_layout, size(), badgeNaturalSize()) : std::nullopt;
    const QRegion after = cardRegion();
    // Only the card is ever painted; the rest of the screen-sized panel stays untouched, so
    // that a change of mode repaints a few keys rather than a whole display.
    setMask(after.isEmpty() ? QRegion(0, 0, 1, 1) : after);
    // Both the old and the new areas are repainted, so keys that moved or vanished are cleared.
    update(before + after);
}

void KeyboardControlsHintView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KeyboardControlsHintView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Clipped to the damaged region, which the widget mask already limits to the card.
    p.setClipRegion(event->region());

    // The badge first, in the interface language's direction; the keys over it.
    if (m_badge && m_badgeRect) {
        const QRectF rect = *m_badgeRect;
        QPainterPath capsule;
        capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        // Always the dark regular veil, whatever the system appearance, so the white content keeps
        // its contrast.
        p.fillPath(
            capsule,
            VisualEffectView::fillColor(VisualEffectView::Material::Regular, VisualEffectView::Appearance::Dark));
        if (const auto content = currentBadgeContent()) {
            SymbolImages::paint(p, m_badge->symbol, content->symbol, SymbolImages::Weight::Semibold, contentColor());
            p.setFont(badgeFont());
            p.setPen(contentColor());
            p.setLayoutDirection(layoutDirection());
            // Outside text (a track's title) is drawn as plain text, cut at its end.
            const QString title =
                QFontMetricsF(badgeFont()).elidedText(m_badge->title, Qt::ElideRight, content->title.width());
            p.drawText(content->title, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, title);
        }
    }

    // Keys are always laid out left to right; only their label text later takes the locale's
    // direction.
    p.setLayoutDirection(Qt::LeftToRight);
    for (const KeyPlacement& key : m_keys)
        if (event->region().intersects(
                key.frame.adjusted(-keyOverhang, -keyOverhang, keyOverhang, keyOverhang).toAlignedRect())) {
            // Without a picture cache, each key is drawn straight onto this painter.
            if (!m_pictures) {
                paintKey(p, key.index, key.frame);
                continue;
            }
            // Everything the key's drawing depends on besides its size.
            const QString content = toString(m_finish) + u'|' + letters().value(key.index) + u'|'
                + m_symbols.value(key.index) + u'|' + m_labels.value(key.index) + u'|'
                + QString::number(int(locale().textDirection()));
            m_pictures->paint(p, key.frame, content,
                              [this, &key](QPainter& q, const QRectF& frame) { paintKey(q, key.index, frame); });
        }
}

// Draws the cap, then a row of letter and symbol above a label line. The block is centred in the
// cap inside a 4-point inset, and the order here is the stacking order.
void KeyboardControlsHintView::paintKey(QPainter& p, int index, const QRectF& frame) const
{
    KeyboardKeyBase cap;
    cap.hasAssignment = true;
    cap.finish = m_finish;
    cap.paint(p, frame);

    const double h = frame.height();
    const QRectF inner = frame.adjusted(keyContentInset, keyContentInset, -keyContentInset, -keyContentInset);
    const QString& letter = letters().value(index);
    const QString symbol = m_symbols.value(index);
    const QString label = m_labels.value(index);

    const QFont font = letterFont(h);
    const QFontMetricsF letterMetrics(font);
    // The symbol is 0.2 of the key height, at least 10, times 0.85; h = 60 gives 12 × 0.85 = 10.2
    // points.
    const QSizeF symbolBox = symbolSize(symbol, std::max(0.2 * h, 10.0) * symbolHeightRatio);
    const double letterWidth = letterMetrics.horizontalAdvance(letter);
    // The row is the letter, 8 points of gap, then the symbol, and is centred across as a whole.
    const double rowWidth = letterWidth + 8 + symbolBox.width();
    const double rowHeight = std::max(letterMetrics.height(), symbolBox.height());

    // The label shrinks down to 0.7 of its size to fit on one line, then is cut.
    const double labelSize = std::max(0.16 * h, 9.0);
    QFont labelFont = systemFont(labelSize, QFont::Normal);
    const double natural = QFontMetricsF(labelFont).horizontalAdvance(label);
    // A 100-wide label in 80 of room shrinks to 0.8 of its size. In 60 of room it stops at 0.7,
    // and elidedText cuts what still does not fit. An empty label is never scaled.
    if (natural > inner.width() && natural > 0)
        labelFont = systemFont(labelSize * std::max(inner.width() / natural, minimumLabelScale), QFont::Normal);
    const QFontMetricsF labelMetrics(labelFont);
    const QString shown = labelMetrics.elidedText(label, Qt::ElideRight, inner.width());

    // A gap of 0.04 of the key height between the row and the label, at least 2; the whole block
    // is then centred down the inset box.
    const double spacing = std::max(0.04 * h, 2.0);
    const double top = inner.center().y() - (rowHeight + spacing + labelMetrics.height()) / 2;
    const double left = inner.center().x() - rowWidth / 2;

    p.save();
    // Narrows any clip already set, so nothing of the content spills past the inset box.
    p.setClipRect(inner, Qt::IntersectClip);
    p.setPen(contentColor());
    p.setFont(font);
    p.drawText(QRectF(left, top, letterWidth, rowHeight), Qt::AlignCenter | Qt::TextSingleLine, letter);
    SymbolImages::paint(p, symbol,
                        QRectF(QPointF(left + letterWidth + 8, top + (rowHeight - symbolBox.height()) / 2), symbolBox),
                        SymbolImages::Weight::Regular, contentColor());
    p.setFont(labelFont);
    // Only the label follows the locale's direction; the letter and symbol row above it keeps its
    // left-to-right order.
    p.setLayoutDirection(locale().textDirection());
    p.drawText(QRectF(inner.left(), top + rowHeight + spacing, inner.width(), labelMetrics.height()),
               Qt::AlignCenter | Qt::TextSingleLine, shown);
    p.restore();
}

} // namespace quillora
