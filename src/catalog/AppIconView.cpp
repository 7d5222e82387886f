/*
 * Draws one launcher cell: an application's icon clipped to a rounded square with a soft shadow,
 * its name in up to two centred lines beneath, and a delete badge in delete mode. The artwork
 * (shadow plus clipped icon), the label and the badge are each rendered once into a cached image
 * at the target pixel density and then only copied, so repainting a page of cells mostly copies
 * pixels. The icon arrives from AppIconCache through showIcon, and the cache's placeholder is
 * drawn until then. When isDrawnByParent() holds, the cell and its badge skip their own painting,
 * and a parent draws them through drawRestingLook. Hovering animates a scale toward HoverScale on
 * a repeating scheduler task.
 */
#include "catalog/AppIconView.h"

#include "catalog/AppIconCache.h"
#include "common/AppLocalization.h"
#include "common/DropShadow.h"
#include "common/PaintDensity.h"
#include "platform/Workspace.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// Sizes are in the design's points, which are the widgets' logical pixels.
constexpr double Spacing = 8;
constexpr double LabelExtraWidth = 28;
constexpr double LabelHeight = 32;
// The shadow's alpha is the artwork's alpha times this factor, and the radius sets both the shadow
// image's margin and its blur.
constexpr double ShadowOpacity = 0.15;
constexpr double ShadowRadius = 6;
constexpr double ShadowOffsetY = 3;
// Hover animation ticks at 60 frames per second.
constexpr double FrameInterval = 1.0 / 60.0;
constexpr double LabelPictureMargin = 4;

// The red cross on a filled disc, drawn rather than taken from a system symbol set.
class DeleteBadge final : public QAbstractButton {
public:
    // NoFocus keeps the badge out of keyboard focus, so it acts only on a click.
    explicit DeleteBadge(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    /// Draws the badge with its top-left corner at the painter's origin. A page in delete mode
    /// shows one badge per icon in every frame: each is drawn once at the screen's density and
    /// then copied.
    void paintOn(QPainter& p)
    {
        const double ratio = paintPixelRatio(p);
        const QColor base = palette().color(QPalette::Base);
        // The cached picture is rebuilt only when the density, the base colour (the ring around
        // the red disc) or the badge size changes.
        if (m_picture.isNull() || m_pictureRatio != ratio || m_pictureBase != base || m_pictureSize != size()) {
            m_picture = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter draw(&m_picture);
            paintBadge(draw, base);
            m_pictureRatio = ratio;
            m_pictureBase = base;
            m_pictureSize = size();
        }
        // Copying is used only when the painter lands on whole pixels at the picture's own
        // density; otherwise the badge is drawn again as shapes.
        if (paintsWholePixels(p) && ratio == m_picture.devicePixelRatio())
            drawImagePixels(p, QPointF(0, 0), m_picture, m_picture.rect());
        else
            paintBadge(p, base);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // drawRestingLook paints the badge through paintOn, so painting it here as well would draw
        // it twice.
        const auto* cell = qobject_cast<const AppIconView*>(parentWidget());
        if (cell && cell->isDrawnByParent())
            return;
        QPainter p(this);
        paintOn(p);
    }

private:
    void paintBadge(QPainter& p, const QColor& base) const
    {
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the antialiased edge of the outer disc inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(base);
        p.drawEllipse(r);
        p.setBrush(QColor(0xFF, 0x3B, 0x30));
        // The red disc is inset by 1.5, leaving a ring of the base colour that separates it from
        // the icon beneath.
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        // The stroke is 11% of the diameter, and the cross spans the middle third of the disc.
        p.setPen(QPen(Qt::white, r.width() * 0.11, Qt::SolidLine, Qt::RoundCap));
        const double inset = r.width() * 0.33;
        const QRectF cross = r.adjusted(inset, inset, -inset, -inset);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }

    QImage m_picture;
    double m_pictureRatio = 0;
    QColor m_pictureBase;
    QSize m_pictureSize;
};

} // namespace

// Example: an icon size of 64 gives a width of 92, puts the icon at x = 14 and y = BadgeOverflow,
// and starts the 32-point label 8 below the icon. The badge sticks out 8 past the icon's top-right
// corner, into the room reserved above it.
AppIconView::Layout AppIconView::layout(double iconSize)
{
    Layout l;
    const double width = iconSize + LabelExtraWidth;
    l.size = QSizeF(width, BadgeOverflow + iconSize + Spacing + LabelHeight);
    l.iconRect = QRectF((width - iconSize) / 2, BadgeOverflow, iconSize, iconSize);
    l.badgeRect = QRectF(l.iconRect.right() + 8 - BadgeSize, l.iconRect.top() - 8, BadgeSize, BadgeSize);
    l.labelRect = QRectF(0, l.iconRect.bottom() + Spacing, width, LabelHeight);
    l.cornerRadius = cornerRadius(iconSize);
    return l;
}

double AppIconView::cornerRadius(double iconSize)
{
    // 22.3% of the icon size with a floor of 6: a 64-point icon gets about 14.3, and any icon
    // under about 26.9 points gets 6.
    return std::max(iconSize * 0.223, 6.0);
}

QFont AppIconView::labelFont()
{
    // Sizes here are in points of the design, which are the widgets' logical pixels.
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QString AppIconView::singleLine(QString text)
{
    // Line breaks and tabs become spaces, so the layout never breaks a name on a character taken
    // from the bundle.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

QStringList AppIconView::labelLines(const QString& name, const QFont& font, double width)
{
    // Three lines tell all that is drawn: two, and whether there is more; no visible character
    // is narrower than a quarter of a point, which bounds what three lines can hold. A bundle may declare a name of
    // megabytes, which would take seconds to lay out.
    const qsizetype limit = qsizetype(std::clamp(width, 64.0, 4096.0) * 4 * 3);
    QString text = name.left(limit);
    // A cut between a surrogate pair would leave a lone high surrogate, so that half is dropped.
    if (text.size() < name.size() && text.back().isHighSurrogate())
        text.chop(1);
    text = singleLine(std::move(text));

    QTextLayout layout(text, font);
    QTextOption option;
    // Long words break anywhere instead of overflowing the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLine> lines;
    layout.beginLayout();
    // Layout stops at three lines; the third only tells whether the second needs an ellipsis.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 3; line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();

    QStringList out;
    if (lines.isEmpty())
        return out;
    const QFontMetricsF metrics(font);
    // Trimming drops the space left at the wrap point, so each line centres on its visible text.
    out << text.mid(lines[0].textStart(), lines[0].textLength()).trimmed();
    if (lines.size() == 2) {
        out << text.mid(lines[1].textStart(), lines[1].textLength()).trimmed();
    } else if (lines.size() > 2) {
        // The second and third lines overflow one line's width already, so they elide to the
        // same text as the whole rest would.
        const QString rest = text.mid(lines[1].textStart(), lines[1].textLength() + lines[2].textLength());
        out << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
    }
    return out;
}

AppIconView::AppIconView(AppIconCache& icons, platform::Workspace& workspace, Scheduler& scheduler, Clock& clock,
                         QWidget* parent)
    : QWidget(parent),
      m_icons(icons),
      m_workspace(workspace),
      m_scheduler(scheduler),
      m_clock(clock)
{
    setAttribute(Qt::WA_Hover);
    m_badge = new DeleteBadge(this);
    m_badge->setAccessibleName(AppLocalization::localizedString(QStringLiteral("Move to Trash")));
    // The badge reaches the owner only through onDelete; while that is unset, a click does
    // nothing.
    connect(m_badge, &QAbstractButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    updateGeometryOfParts();
}

AppIconView::~AppIconView()
{
    // Stops the repeating hover task; its callback also checks a QPointer, so a tick after
    // destruction does nothing.
    m_animation.cancel();
}

QSize AppIconView::sizeHint() const
{
    return layout(m_iconSize).size.toSize();
}

bool AppIconView::showsBadge() const
{
    return m_deleteMode && m_app.isDeletable;
}

void AppIconView::setRestingLookDrawnByParent(bool on)
{
    if (on == m_restingLookDrawnByParent)
        return;
    m_restingLookDrawnByParent = on;
    update();
}

void AppIconView::setApp(const ApplicationItem& app)
{
    // Ids are compared before m_app is overwritten, so new details for the same application keep
    // the shown icon and cause no reload.
    const bool another = app.id != m_app.id;
    m_app = app;
    setAccessibleName(app.name);
    if (another) {
        // Never show the previous application's icon, not even for a moment.
        m_icon.reset();
        loadIcon();
    }
    // isDeletable may have changed, which decides the badge's visibility.
    updateGeometryOfParts();
    update();
}

void AppIconView::setIconSize(double size)
{
    if (size == m_iconSize)
        return;
    m_iconSize = size;
    updateGeometryOfParts();
    // Tells layouts that sizeHint changed, since the cell's size follows the icon size.
    updateGeometry();
    update();
}

void AppIconView::setDeleteMode(bool on)
{
    if (on == m_deleteMode)
        return;
    m_deleteMode = on;
    updateGeometryOfParts();
}

void AppIconView::updateGeometryOfParts()
{
    // Rounds outward to whole pixels, so the badge widget covers the whole drawn disc.
    m_badge->setGeometry(layout(m_iconSize).badgeRect.toAlignedRect());
    m_badge->setVisible(showsBadge());
}

void AppIconView::loadIcon()
{
    // A reused cell may show another application by the time a slow load finishes.
    m_icons.showIcon(
        m_app, this, [this] { return m_app.id; },
        [this](const QImage& icon) {
            m_icon = icon;
            update();
        });
}

void AppIconView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    Q_EMIT isHoveringChanged(hovering);

    m_animation.cancel();
    // Starting from the current scale lets a reversal mid-animation continue smoothly instead of
    // jumping.
    m_animationFrom = m_hoverScale;
    m_animationStart = m_clock.uptime();
    const double target = hovering ? HoverScale : 1.0;
    QPointer<AppIconView> self(this);
    m_animation = m_scheduler.repeating(FrameInterval, [self, target] {
        if (!self)
            return;
        // Progress comes from elapsed clock time, not the number of ticks, so late ticks still
        // land at the right point; halfway through HoverDuration, t is 0.5 and InOutQuad gives
        // 0.5.
        const double t = std::clamp((self->m_clock.uptime() - self->m_animationStart) / HoverDuration, 0.0, 1.0);
        const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
        self->m_hoverScale = self->m_animationFrom + (target - self->m_animationFrom) * eased;
        // At t = 1 the scale equals the target exactly, and the task stops itself.
        if (t >= 1.0)
            self->m_animation.cancel();
        self->update();
    });
}

void AppIconView::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void AppIconView::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void AppIconView::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms a click; any other button disarms one already armed.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AppIconView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts as a click only when it follows a left press and lands inside the cell, so
    // dragging off the cell cancels the launch.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && onLaunch)
        onLaunch();
    event->accept();
}

void AppIconView::populateContextMenu(QMenu& menu)
{
    QPointer<AppIconView> self(this);
    menu.addAction(AppLocalization::localizedString(QStringLiteral("Open")), this, [self] {
        if (self && self->onLaunch)
            self->onLaunch();
    });
    const QString path = m_app.bundlePath();
    // The action captures the workspace pointer and a copy of the path, so it still opens the
    // application shown when the menu was built.
    platform::Workspace* workspace = &m_workspace;
    menu.addAction(AppLocalization::localizedString(QStringLiteral("Show in Finder")), this,
                   [workspace, path] { workspace->activateFileViewerSelecting({path}); });
    if (m_app.isDeletable) {
        menu.addSeparator();
        menu.addAction(AppLocalization::localizedString(QStringLiteral("Move to Trash")), this, [self] {
            if (self && self->onDelete)
                self->onDelete();
        });
    }
}

void AppIconView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    populateContextMenu(menu);
    // exec blocks until the menu closes, which keeps the menu on the stack valid for its whole
    // use.
    menu.exec(event->globalPos());
}

QRectF AppIconView::imageRect(const QImage& image) const
{
    const QRectF frame = layout(m_iconSize).iconRect;
    // The image is fitted inside the icon square keeping its aspect ratio: a 128 by 64 image in a
    // 64-point square becomes 64 by 32, centred vertically.
    QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    // A null image scales to an empty size; it then fills the whole square.
    if (fitted.isEmpty())
        fitted = frame.size();
    return QRectF(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
}

const QImage& AppIconView::shadowOf(const QImage& image)
{
    // The shadow follows the artwork's own outline (icons leave a transparent margin), not the
    // square it is drawn in; it only changes with the image or the size.
    if (m_shadowKey == image.cacheKey() && m_shadowIconSize == m_iconSize && !m_shadow.isNull())
        return m_shadow;
    const Layout l = layout(m_iconSize);
    // ceil(6 × 2) = 12 pixels of room on each side for the blur; a 64-point icon gives a side of
    // 88.
    const int margin = int(std::ceil(ShadowRadius * 2));
    const int side = int(std::ceil(m_iconSize)) + margin * 2;
    // Maps cell coordinates into the shadow image, so the icon square starts at (12, 12).
    const QPointF offset(margin - l.iconRect.left(), margin - l.iconRect.top());
    QImage art(side, side, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(offset);
        QPainterPath clip;
        clip.addRoundedRect(l.iconRect, l.cornerRadius, l.cornerRadius);
        p.setClipPath(clip);
        p.drawImage(imageRect(image), image);
    }
    // One alpha byte per pixel; a fully opaque artwork pixel becomes 255 × 0.15 ≈ 38.
    QImage mask(side, side, QImage::Format_Alpha8);
    for (int y = 0; y < side; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(art.constScanLine(y));
        uchar* to = mask.scanLine(y);
        for (int x = 0; x < side; ++x)
            to[x] = uchar(qAlpha(from[x]) * ShadowOpacity);
    }
    // Blurred with a radius of int(6 / 2) = 3.
    blurAlpha(mask, int(ShadowRadius / 2));
    m_shadow = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_shadowKey = image.cacheKey();
    m_shadowIconSize = m_iconSize;
    return m_shadow;
}

const QImage& AppIconView::artworkOf(const QImage& image, double pixelRatio, QPointF& origin)
{
    const Layout l = layout(m_iconSize);
    const QImage& shade = shadowOf(image);
    // shade.width() is ceil(iconSize) plus twice the margin, so this recovers the margin of 12.
    const double margin = (shade.width() - std::ceil(m_iconSize)) / 2;
    // origin is the shadow image's top-left corner in cell coordinates; callers receive it even on
    // a cache hit.
    origin = QPointF(l.iconRect.left() - margin, l.iconRect.top() - margin);
    if (m_artworkKey == image.cacheKey() && m_artworkIconSize == m_iconSize && m_artworkPixelRatio == pixelRatio
        && !m_artwork.isNull())
        return m_artwork;

    // The extra ShadowOffsetY of height keeps the lowered shadow from being cut off at the bottom.
    const QSizeF size(shade.width(), shade.height() + ShadowOffsetY);
    m_artwork = QImage((size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_artwork.setDevicePixelRatio(pixelRatio);
    m_artwork.fill(Qt::transparent);
    QPainter p(&m_artwork);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-origin);
    // The shadow lands 3 points below the artwork, and the artwork is then clipped to the rounded
    // square over it.
    p.drawImage(QPointF(l.iconRect.left() - margin, l.iconRect.top() - margin + ShadowOffsetY), shade);
    QPainterPath clip;
    clip.addRoundedRect(l.iconRect, l.cornerRadius, l.cornerRadius);
    p.setClipPath(clip);
    p.drawImage(imageRect(image), image);
    p.end();
    // Records the part of the picture that shows, so paintCell copies only that region.
    m_artworkVisible = visiblePixels(m_artwork);
    m_artworkKey = image.cacheKey();
    m_artworkIconSize = m_iconSize;
    m_artworkPixelRatio = pixelRatio;
    return m_artwork;
}

const QStringList& AppIconView::labelLinesForPaint(const QFont& font, double width)
{
    // Recomputed when the name or the width changes; an empty result is recomputed on every paint.
    if (m_labelName != m_app.name || m_labelWidth != width || m_labelLines.isEmpty()) {
        m_labelLines = labelLines(m_app.name, font, width);
        m_labelName = m_app.name;
        m_labelWidth = width;
    }
    return m_labelLines;
}

void AppIconView::paintLabel(QPainter& p, const Layout& l, const QStringList& lines, const QColor& color) const
{
    // Outside text: drawn as plain text, never interpreted.
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF metrics(font);
    double y = l.labelRect.top();
    for (const QString& line : lines) {
        const QRectF lineRect(l.labelRect.left(), y, l.labelRect.width(), metrics.height());
        // Lines stop once one would end more than a descent below the label area.
        if (lineRect.bottom() > l.labelRect.bottom() + metrics.descent())
            break;
        p.drawText(lineRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.height();
    }
}

const QImage& AppIconView::labelPictureOf(const Layout& l, double pixelRatio, const QColor& color, QPointF& origin)
{
    const QStringList& lines = labelLinesForPaint(labelFont(), l.labelRect.width());
    // Whole points of room around the text (glyphs may reach past their line), so that the text
    // lands on the same pixels as when drawn straight onto the page.
    const QRectF area = l.labelRect.adjusted(-LabelPictureMargin, -LabelPictureMargin, LabelPictureMargin,
                                             LabelPictureMargin);
    // origin is set before the cache check, so a cached picture is still placed correctly.
    origin = area.topLeft();
    // The cached lines are part of the key, so a renamed application or a new width rebuilds the
    // picture.
    if (!m_labelPicture.isNull() && m_labelPictureRatio == pixelRatio && m_labelPictureColor == color
        && m_labelPictureArea == area && m_labelPictureLines == lines)
        return m_labelPicture;
    m_labelPicture = QImage((area.size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_labelPicture.setDevicePixelRatio(pixelRatio);
    m_labelPicture.fill(Qt::transparent);
    QPainter p(&m_labelPicture);
    // Shifts label coordinates so the margin area's top-left corner is the picture's origin.
    p.translate(-area.topLeft());
    paintLabel(p, l, lines, color);
    p.end();
    m_labelPictureVisible = visiblePixels(m_labelPicture);
    m_labelPictureRatio = pixelRatio;
    m_labelPictureColor = color;
    m_labelPictureArea = area;
    m_labelPictureLines = lines;
    return m_labelPicture;
}

void AppIconView::paintEvent(QPaintEvent*)
{
    // The parent draws this cell through drawRestingLook, so drawing here too would paint it
    // twice.
    if (isDrawnByParent())
        return;
    QPainter p(this);
    paintCell(p, m_hoverScale);
}

void AppIconView::drawRestingLook(QPainter& painter, const QPoint& at)
{
    // The same drawing as the cell's own painting, cut to the cell's rectangle as the cell's own
    // painter would cut it, so that a page drawn in one pass is the page drawn cell by cell.
    painter.save();
    painter.translate(at);
    // IntersectClip keeps any clip the parent's painter already had, just as the cell's own
    // painter would.
    painter.setClipRect(rect(), Qt::IntersectClip);
    // The resting look ignores hover and always draws at scale 1.
    paintCell(painter, 1);
    if (!m_badge->isHidden()) {
        // The badge is drawn at its child-widget offset, clipped to its own rectangle.
        painter.translate(m_badge->pos());
        painter.setClipRect(m_badge->rect(), Qt::IntersectClip);
        static_cast<DeleteBadge*>(m_badge)->paintOn(painter);
    }
    painter.restore();
}

void AppIconView::paintCell(QPainter& p, double hoverScale)
{
    const Layout l = layout(m_iconSize);
    // The pixels per point of wherever this paints (a Retina backing store, an image made at
    // twice the size), so the artwork and the name are drawn once at that density and then only
    // copied.
    const QTransform toDevice = p.deviceTransform();
    // The square root of the transform's determinant is its linear scale, so a backing store at
    // twice the size gives 4 and thus 2. The floor of 1 keeps pictures from being drawn coarser
    // than one pixel per point.
    const double pixelRatio = std::max(1.0, std::sqrt(std::abs(toDevice.determinant())));
    const bool wholePixels = paintsWholePixels(p);

    const QImage& image = m_icon ? *m_icon : m_icons.placeholder();
    QPointF origin;
    const QImage& artwork = artworkOf(image, pixelRatio, origin);
    // Only the part of a picture that shows is copied: blending costs the same for every pixel.
    const auto copy = [&p, pixelRatio](const QPointF& at, const QImage& picture, const QRect& visible) {
        // visible is in picture pixels; dividing its offset by the ratio converts it back to
        // points.
        drawImagePixels(p, at + QPointF(visible.topLeft()) / pixelRatio, picture, visible);
    };
    // At rest on whole pixels the artwork is copied directly; any other case draws it through the
    // painter's transform.
    if (hoverScale == 1 && wholePixels) {
        copy(origin, artwork, m_artworkVisible);
    } else {
        p.save();
        // Scaling around the icon's centre makes it grow in place, with its shadow scaling along
        // with it.
        if (hoverScale != 1) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QPointF centre = l.iconRect.center();
            p.translate(centre);
            p.scale(hoverScale, hoverScale);
            p.translate(-centre);
        }
        p.drawImage(origin, artwork);
        p.restore();
    }

    const QColor color = palette().color(QPalette::WindowText);
    // The label picture is copied only on whole pixels; otherwise the text is drawn directly so it
    // stays sharp under the transform.
    if (wholePixels) {
        QPointF at;
        const QImage& label = labelPictureOf(l, pixelRatio, color, at);
        copy(at, label, m_labelPictureVisible);
    } else {
        paintLabel(p, l, labelLinesForPaint(labelFont(), l.labelRect.width()), color);
    }
}

} // namespace quillora
