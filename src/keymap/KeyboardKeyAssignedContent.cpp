/*
 * Lays out and paints the face of a key that has an assignment: a badge with the legend's letter
 * and an optional running dot, the application's icon in the top-right corner, and the title lines
 * at the bottom left. On glass, dark plates sit behind the badge and the title. setContent keeps
 * the two most recent layouts, so switching back and forth between two sets of inputs does not lay
 * the title out again. It reloads the icon only when the app id or the title changes. paint draws
 * the badge, then the icon artwork, then the title.
 */
#include "keymap/KeyboardKeyAssignedContent.h"

#include "catalog/AppIconCache.h"
#include "catalog/AppIconView.h"
#include "common/DropShadow.h"
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"
#include "keymap/KeyboardKeyDefaultContent.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

QColor runningDotColor()
{
    // The fill of the running dot; a blue glow is drawn around it.
    return QColor::fromRgbF(0.35f, 0.72f, 1.0f);
}

// The desktop's blue in its dark-appearance value, which the Keymap panel always uses.
QColor systemBlue()
{
    return QColor(10, 132, 255);
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

} // namespace

KeyboardKeyAssignedContent::Metrics KeyboardKeyAssignedContent::metrics(const QSizeF& face, bool glass)
{
    const double w = face.width();
    const double h = face.height();
    // Each size scales with the face and has a floor; compact is chosen for faces under 42 points
    // high. Example: a 60×50 face gives 14.5, 19 (23 on glass), 7.5 and not compact.
    return {
        std::max(std::min(0.25 * w, 0.29 * h), 7.0),
        std::max(std::min(w, h) * (glass ? 0.46 : 0.38), 14.0),
        std::max(0.14 * h, 7.5),
        h < 42,
    };
}

QFont KeyboardKeyAssignedContent::letterFont(double size)
{
    return KeyboardKeyDefaultContent::font(size, QFont::Medium);
}

QFont KeyboardKeyAssignedContent::titleFont(double size)
{
    return KeyboardKeyDefaultContent::font(size, QFont::DemiBold);
}

KeyboardKeyAssignedContent::Layout KeyboardKeyAssignedContent::layout(const KeyAssignment& assignment,
                                                                      const std::optional<KeyboardLegend>& legend,
                                                                      const QSizeF& face, const QRectF& content,
                                                                      bool glass)
{
    Layout l;
    l.metrics = metrics(face, glass);
    const double L = l.metrics.letterSize;
    const double T = l.metrics.titleSize;

    // The badge: the letter and the dot side by side on the letter's baseline; the dot sits on
    // the baseline and is then drawn a little lower.
    l.letter = legend ? legend->primary.toUpper() : QString();
    const QFontMetricsF letterMetrics(letterFont(L));
    const double dotSide = std::max(0.32 * L, 3.5);
    const double spacing = std::max(0.12 * L, 1.0);
    // With a dot, the baseline drops far enough for a dot taller than the letter's ascent.
    const double baseline =
        assignment.showsRunningDot ? std::max(letterMetrics.ascent(), dotSide) : letterMetrics.ascent();
    const double letterWidth = letterMetrics.horizontalAdvance(l.letter);
    // The row is the letter, plus the spacing and the dot when shown, and is as tall as the
    // baseline plus the descent.
    const QSizeF row(letterWidth + (assignment.showsRunningDot ? spacing + dotSide : 0),
                     baseline + letterMetrics.descent());
    const QMarginsF badgeMargins = glass
        ? QMarginsF(std::max(0.34 * L, 3.0), std::max(0.2 * L, 2.0), std::max(0.34 * L, 3.0), std::max(0.2 * L, 2.0))
        : QMarginsF();
    // On glass, the row starts inside the plate's margins; otherwise it starts at the content's
    // top-left corner.
    const QPointF rowOrigin = content.topLeft() + QPointF(badgeMargins.left(), badgeMargins.top());
    l.letterRect =
        QRectF(rowOrigin + QPointF(0, baseline - letterMetrics.ascent()), QSizeF(letterWidth, letterMetrics.height()));
    if (assignment.showsRunningDot)
        l.dotRect =
            QRectF(rowOrigin + QPointF(letterWidth + spacing, baseline - dotSide + 0.08 * L), QSizeF(dotSide, dotSide));
    if (glass) {
        l.badgePlate = QRectF(rowOrigin, row).marginsAdded(badgeMargins);
        l.badgeCornerRadius = std::max(0.34 * L, 3.0);
    }

    const double I = l.metrics.iconSize;
    // The icon is a square of the icon size at the content's top-right corner.
    l.iconRect = QRectF(content.right() - I, content.top(), I, I);

    // The title: as wide as its lines, from the bottom-left corner up.
    const QMarginsF titleMargins = glass
        ? QMarginsF(std::max(0.38 * T, 3.0), std::max(0.22 * T, 2.0), std::max(0.38 * T, 3.0), std::max(0.22 * T, 2.0))
        : QMarginsF();
    const QFont font = titleFont(T);
    const QFontMetricsF titleMetrics(font);
    // The width is kept at least 1, so elision and line breaking never get zero or negative room.
    const double width = std::max(1.0, content.width() - titleMargins.left() - titleMargins.right());
    if (l.metrics.compact) {
        // Only the beginning can show: no visible character is narrower than a quarter point.
        const QString line = AppIconView::singleLine(assignment.title.left(qsizetype(width * 4) + 2));
        l.titleLines << titleMetrics.elidedText(line, Qt::ElideRight, width);
    } else {
        l.titleLines = AppIconView::labelLines(assignment.title, font, width);
    }
    // Empty lines are dropped, so a blank title leaves no lines and no plate.
    l.titleLines.removeAll(QString());
    double textWidth = 0;
    for (const QString& line : std::as_const(l.titleLines))
        textWidth = std::max(textWidth, titleMetrics.horizontalAdvance(line));
    // The text is rounded up to whole points in width but no wider than the room given; its height
    // is the line count times the line spacing.
    const QSizeF text(std::min(std::ceil(textWidth), width), l.titleLines.size() * titleMetrics.lineSpacing());
    l.titleRect = QRectF(
        QPointF(content.left() + titleMargins.left(), content.bottom() - titleMargins.bottom() - text.height()), text);
    if (glass && !l.titleLines.isEmpty()) {
        l.titlePlate = l.titleRect.marginsAdded(titleMargins);
        l.titleCornerRadius = std::max(0.38 * T, 3.0);
    }
    return l;
}

QString KeyboardKeyAssignedContent::iconIdentity(const KeyAssignment& assignment)
{
    // Both the app id and the title go into the identity, so a change in either reloads the icon.
    return assignment.app.id + QLatin1Char('-') + assignment.title;
}

KeyboardKeyAssignedContent::KeyboardKeyAssignedContent(AppIconCache& icons, QObject* parent)
    : QObject(parent),
      m_icons(icons)
{ }

void KeyboardKeyAssignedContent::setContent(const KeyAssignment& assignment,
                                            const std::optional<KeyboardLegend>& legend, const QSizeF& face,
                                            const QRectF& content, KeyboardFinish finish)
{
    const bool glass = finish == KeyboardFinish::glass;
    m_assignment = assignment;
    m_glass = glass;
    // Keys are given their inputs again at every change of the model; laying a title out is the
    // costly part, and only needed when something it depends on changed.
    if (!m_laidOut || !m_laidOut->isFor(assignment, legend, face, content, glass)) {
        // The previous layout is brought back by a swap; otherwise the new layout becomes current
        // and the old current one becomes the previous.
        if (m_laidOutBefore && m_laidOutBefore->isFor(assignment, legend, face, content, glass))
            std::swap(m_laidOut, m_laidOutBefore);
        else
            m_laidOutBefore = std::exchange(
                m_laidOut, LaidOut{assignment.title, assignment.showsRunningDot, legend, face, content, glass,
                                   layout(assignment, legend, face, content, glass)});
    }
    // Copied, so painting uses m_layout while the cache entries can be swapped.
    m_layout = m_laidOut->layout;

    const QString identity = iconIdentity(assignment);
    if (identity != m_iconIdentity) {
        // Back to the placeholder first: an icon loading for the old binding can never land on
        // the new one.
        m_iconIdentity = identity;
        m_icon.reset();
        // The placeholder is drawn at a render scale of 1 until the icon arrives.
        m_iconRenderScale = 1;
        loadIcon();
    }
}

void KeyboardKeyAssignedContent::loadIcon()
{
    // A cached icon comes at once, within this call, and is drawn with the rest; a loaded one
    // only while the key still shows that application, and then the key is drawn again.
    m_loadingSynchronously = true;
    m_icons.showIcon(
        m_assignment.app, this, [this] { return m_assignment.app.id; },
        [this](const QImage& icon) {
            m_icon = icon;
            m_iconRenderScale = m_icons.renderScale(m_assignment.app);
            // Only a delivery that arrives later asks for the key to be drawn again.
            if (!m_loadingSynchronously && m_onIconChange)
                m_onIconChange();
        });
    m_loadingSynchronously = false;
}

bool KeyboardKeyAssignedContent::LaidOut::isFor(const KeyAssignment& assignment,
                                                const std::optional<KeyboardLegend>& otherLegend,
                                                const QSizeF& otherFace, const QRectF& otherContent,
                                                bool otherGlass) const
{
    // Only the title and the running dot are compared from the assignment, because they are the
    // only parts of it that layout() reads.
    return title == assignment.title && runningDot == assignment.showsRunningDot && legend == otherLegend
        && face == otherFace && content == otherContent && glass == otherGlass;
}

KeymapAppIcon::Geometry KeyboardKeyAssignedContent::iconGeometry() const
{
    // The icon's geometry depends on the render scale that came with the icon, so it changes when
    // the icon arrives.
    return KeymapAppIcon::iconGeometry(m_layout.metrics.iconSize, m_iconRenderScale);
}

void KeyboardKeyAssignedContent::paintBadge(QPainter& p, const Layout& l, bool glass)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The plate exists only in glass layouts; its half-point light edge is stroked over the dark
    // fill.
    if (glass && l.badgePlate) {
        const QPainterPath plate = roundedRectPath(*l.badgePlate, l.badgeCornerRadius);
        p.fillPath(plate, black(0.28));
        p.strokePath(plate, QPen(white(0.12), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
    if (!l.letter.isEmpty()) {
        const QFont font = letterFont(l.metrics.letterSize);
        p.setFont(font);
        p.setPen(white(0.96));
        // letterRect's top lies one ascent above the baseline, so adding the ascent puts the text
        // on the baseline.
        p.drawText(QPointF(l.letterRect.left(), l.letterRect.top() + QFontMetricsF(font).ascent()), l.letter);
    }
    if (l.dotRect) {
        QPainterPath dot;
        dot.addEllipse(*l.dotRect);
        QColor glow = systemBlue();
        glow.setAlphaF(0.75f);
        // The glow scales with the letter size, at least 1 point, with no offset so it rings the
        // dot evenly; the dot is filled on top of it.
        DropShadow{glow, std::max(0.12 * l.metrics.letterSize, 1.0), {}}
            .render(dot, DropShadow::pixelRatio(p), DropShadow::Sampling::full)
            .draw(p);
        p.fillPath(dot, runningDotColor());
    }
    p.restore();
}

void KeyboardKeyAssignedContent::paintTitle(QPainter& p, const Layout& l, bool glass)
{
    if (l.titleLines.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (glass && l.titlePlate)
        p.fillPath(roundedRectPath(*l.titlePlate, l.titleCornerRadius), black(0.48));
    const QFont font = titleFont(l.metrics.titleSize);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(white(glass ? 0.98 : 0.9));
    double top = l.titleRect.top();
    for (const QString& line : l.titleLines) {
        // Each line is drawn one line spacing below the one before, starting at the top of the
        // title rectangle.
        p.drawText(QPointF(l.titleRect.left(), top + metrics.ascent()), line);
        top += metrics.lineSpacing();
    }
    p.restore();
}

void KeyboardKeyAssignedContent::paint(QPainter& p)
{
    paintBadge(p, m_layout, m_glass);
    // The icon's square starts on whole points, where it lay when it was a view of its own.
    const QPointF corner(std::floor(m_layout.iconRect.left()), std::floor(m_layout.iconRect.top()));
    // Until an icon has been delivered, the cache's placeholder is drawn.
    const QImage& image = m_icon ? *m_icon : m_icons.placeholder();
    QPointF origin;
    // The shared artwork cache is used when one is set, otherwise the key's own, with the offset
    // it reports in origin.
    const QImage artwork = m_artworks ? m_artworks->of(image, iconGeometry(), paintPixelRatio(p), origin)
                                      : m_artwork.of(image, iconGeometry(), paintPixelRatio(p), origin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(corner + origin, artwork);
    p.restore();
    // The title is drawn last, so it lies over the icon where the two overlap.
    paintTitle(p, m_layout, m_glass);
}

} // namespace quillora
