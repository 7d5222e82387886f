#include "keymap/KeymapHoldHUD.h"

#include "catalog/AppIconView.h"
#include "common/DropShadow.h"
#include "common/PaintDensity.h"
#include "keymap/KeymapAppIcon.h"
#include "keymap/KeymapPopoverStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

constexpr double RowSpacing = 12;
constexpr double TextSpacing = 3;
constexpr double HorizontalPadding = 16;
constexpr double OutlineWidth = 1;
constexpr double OutlineOpacity = 0.12;
constexpr double TitleOpacity = 0.85; // the dark appearance's primary text
constexpr double SubtitleOpacity = 0.55; // and its secondary text
// Three box blurs of half the radius each spread the shadow this far.
constexpr double ShadowSpread = 1.5 * KeymapHoldHUD::ShadowRadius;

} // namespace

bool KeymapHoldHUD::hasImage(const KeymapHeldPreview& preview)
{
    return preview.image && !preview.image->isNull();
}

bool KeymapHoldHUD::showsSubtitle(const KeymapHeldPreview& preview)
{
    return preview.subtitle && !preview.subtitle->isEmpty() && *preview.subtitle != preview.title;
}

QFont KeymapHoldHUD::titleFont()
{
    return KeymapPopoverStyle::systemFont(15, QFont::DemiBold);
}

QFont KeymapHoldHUD::subtitleFont()
{
    return KeymapPopoverStyle::systemFont(12, QFont::Medium);
}

QColor KeymapHoldHUD::backgroundColor()
{
    return QColor::fromRgbF(0.13f, 0.13f, 0.15f);
}

KeymapHoldHUD::Layout KeymapHoldHUD::layout(const KeymapHeldPreview& preview)
{
    Layout l;
    const bool withImage = hasImage(preview);
    l.iconSize = withImage ? 34 : 52;
    l.textMaxWidth = withImage ? 594 : 280;
    l.verticalPadding = withImage ? 10 : 14;

    // The text column is as wide as its texts want on one line, up to its limit; a text that
    // wraps or is cut takes the whole limit.
    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    l.titleLines = AppIconView::labelLines(preview.title, title, l.textMaxWidth);
    if (l.titleLines.isEmpty())
        l.titleLines << QString();
    double textWidth = l.titleLines.size() > 1 ? l.textMaxWidth : titleMetrics.horizontalAdvance(l.titleLines[0]);
    double textHeight = l.titleLines.size() * titleMetrics.lineSpacing();
    const QFontMetricsF subtitleMetrics(subtitleFont());
    if (showsSubtitle(preview)) {
        // Only the beginning can show: no visible character is narrower than a quarter point.
        const QString subtitle = AppIconView::singleLine(preview.subtitle->left(qsizetype(l.textMaxWidth * 4) + 1));
        l.subtitleLine = subtitleMetrics.elidedText(subtitle, Qt::ElideRight, l.textMaxWidth);
        textWidth = std::max(
            textWidth, *l.subtitleLine == subtitle ? subtitleMetrics.horizontalAdvance(subtitle) : l.textMaxWidth);
        textHeight += TextSpacing + subtitleMetrics.lineSpacing();
    }
    textWidth = std::min(std::ceil(textWidth), l.textMaxWidth);
    textHeight = std::ceil(textHeight);

    // The image's area is the image's own size in points, cut down to 680 × 420 on each side;
    // the image is fitted into it, and the dark backdrop fills the rest.
    QSizeF imageSize(0, 0);
    QSizeF frameSize(0, 0);
    if (withImage) {
        // On whole points, so that the image's edges fall on whole pixels.
        auto whole = [](double points) { return std::max(1.0, std::round(points)); };
        const QSizeF natural = preview.image->deviceIndependentSize();
        frameSize =
            QSizeF(whole(std::min(natural.width(), ImageMaxWidth)), whole(std::min(natural.height(), ImageMaxHeight)));
        const QSizeF fitted = natural.scaled(frameSize, Qt::KeepAspectRatio);
        imageSize = QSizeF(whole(fitted.width()), whole(fitted.height()));
    }
    const double contentHeight = std::max(l.iconSize, textHeight);
    const QSizeF rowSize(HorizontalPadding + l.iconSize + RowSpacing + textWidth + HorizontalPadding,
                         contentHeight + 2 * l.verticalPadding);
    const QSizeF cardSize(std::ceil(std::max(frameSize.width(), rowSize.width())),
                          std::ceil(frameSize.height() + rowSize.height()));

    l.cardRect = QRectF(QPointF(ShadowSpread, ShadowSpread - ShadowOffsetY), cardSize);
    l.size = QSizeF(cardSize.width() + 2 * ShadowSpread, cardSize.height() + 2 * ShadowSpread);
    if (withImage) {
        // On whole points, so that a capture at twice the size lands on whole pixels.
        l.imageFrame = QRectF(
            QPointF(l.cardRect.left() + std::round((cardSize.width() - frameSize.width()) / 2), l.cardRect.top()),
            frameSize);
        l.imageRect = QRectF(l.imageFrame->topLeft()
                                 + QPointF(std::round((frameSize.width() - imageSize.width()) / 2),
                                           std::round((frameSize.height() - imageSize.height()) / 2)),
                             imageSize);
    }
    l.rowRect = QRectF(
        QPointF(l.cardRect.left() + (cardSize.width() - rowSize.width()) / 2, l.cardRect.top() + frameSize.height()),
        rowSize);
    const double contentTop = l.rowRect.top() + l.verticalPadding;
    l.iconRect = QRectF(l.rowRect.left() + HorizontalPadding, contentTop + (contentHeight - l.iconSize) / 2, l.iconSize,
                        l.iconSize);
    l.textRect =
        QRectF(l.iconRect.right() + RowSpacing, contentTop + (contentHeight - textHeight) / 2, textWidth, textHeight);
    l.titleRect = QRectF(l.textRect.topLeft(), QSizeF(textWidth, l.titleLines.size() * titleMetrics.lineSpacing()));
    if (l.subtitleLine)
        l.subtitleRect = QRectF(QPointF(l.textRect.left(), l.titleRect.bottom() + TextSpacing),
                                QSizeF(textWidth, subtitleMetrics.lineSpacing()));
    return l;
}

KeymapHoldHUD::KeymapHoldHUD(const KeymapHeldPreview& preview, AppIconCache& icons, QWidget* parent)
    : QWidget(parent),
      m_preview(preview),
      m_layout(layout(preview))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_icon = new KeymapAppIcon(icons, preview.app, m_layout.iconSize, this);
    m_icon->move(m_layout.iconRect.topLeft().toPoint());
    resize(sizeHint());
}

QSize KeymapHoldHUD::sizeHint() const
{
    return QSize(int(std::ceil(m_layout.size.width())), int(std::ceil(m_layout.size.height())));
}

void KeymapHoldHUD::setPreview(const KeymapHeldPreview& preview)
{
    m_preview = preview;
    m_layout = layout(preview);
    m_icon->setApp(preview.app);
    m_icon->setIconSize(m_layout.iconSize);
    m_icon->move(m_layout.iconRect.topLeft().toPoint());
    if (sizeHint() != size()) {
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

QColor KeymapHoldHUD::imageBackdropColor()
{
    // The backdrop's black over the card, as one opaque colour, so it fills without blending.
    const QColor card = backgroundColor();
    const double keep = 1 - ImageBackdropOpacity;
    return QColor::fromRgbF(float(card.redF() * keep), float(card.greenF() * keep), float(card.blueF() * keep));
}

const QImage& KeymapHoldHUD::faceFor(double pixelRatio)
{
    if (m_faceLayout == m_layout && m_facePixelRatio == pixelRatio && !m_face.isNull())
        return m_face;
    const Layout& l = m_layout;
    m_face = QImage((l.size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_face.setDevicePixelRatio(pixelRatio);
    m_face.fill(Qt::transparent);
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);

    DropShadow::drawRoundedRectShadow(p, l.cardRect, CornerRadius, ShadowRadius, QPointF(0, ShadowOffsetY),
                                      ShadowOpacity);
    QPainterPath shape;
    shape.addRoundedRect(l.cardRect, CornerRadius, CornerRadius);
    p.fillPath(shape, backgroundColor());
    if (l.imageFrame && l.imageRect) {
        p.save();
        p.setClipPath(shape);
        p.fillRect(*l.imageFrame, imageBackdropColor());
        p.restore();
    }

    // Outside text: drawn as plain text, never interpreted.
    p.setFont(titleFont());
    p.setPen(QColor::fromRgbF(1, 1, 1, float(TitleOpacity)));
    const double titleLine = QFontMetricsF(titleFont()).lineSpacing();
    for (qsizetype i = 0; i < l.titleLines.size(); ++i) {
        const QRectF line(l.titleRect.left(), l.titleRect.top() + i * titleLine, l.titleRect.width() + 1, titleLine);
        p.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, l.titleLines[i]);
    }
    if (l.subtitleLine && l.subtitleRect) {
        p.setFont(subtitleFont());
        p.setPen(QColor::fromRgbF(1, 1, 1, float(SubtitleOpacity)));
        p.drawText(l.subtitleRect->adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   *l.subtitleLine);
    }

    const QPen outline(QColor::fromRgbF(1, 1, 1, float(OutlineOpacity)), OutlineWidth);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.end();

    // Where the image goes over the face: a rectangle but for the card's top corners, which
    // cut into it; and the part of the outline that lies inside the card, over the image. Each
    // drawn on its own, which costs a fraction of clipping the whole image to the card's shape.
    m_imageRegion = QRegion();
    m_imageCorners.clear();
    m_outlineEdgesOverImage.clear();
    m_outlineCornersOverImage.clear();
    if (l.imageRect) {
        const QRectF imageRect = *l.imageRect;
        const QRectF& card = l.cardRect;
        const double r = CornerRadius;
        const double inner = OutlineWidth / 2;
        m_imageRegion = QRegion(imageRect.toAlignedRect());
        const QPainterPath stroke = QPainterPathStroker(outline).createStroke(shape).intersected(shape);
        for (const QRectF& corner :
             {QRectF(card.left(), card.top(), r, r), QRectF(card.right() - r, card.top(), r, r)}) {
            const QRectF part = corner & imageRect;
            if (part.isEmpty())
                continue;
            m_imageRegion -= QRegion(part.toAlignedRect());
            QPainterPath cut;
            cut.addRect(part);
            m_imageCorners.append(shape.intersected(cut));
            m_outlineCornersOverImage.append(stroke.intersected(cut));
        }
        for (const QRectF& edge : {QRectF(card.left() + r, card.top(), card.width() - 2 * r, inner),
                                   QRectF(card.left(), card.top() + r, inner, card.height() - 2 * r),
                                   QRectF(card.right() - inner, card.top() + r, inner, card.height() - 2 * r)}) {
            const QRectF part = edge & imageRect;
            if (!part.isEmpty())
                m_outlineEdgesOverImage.append(part);
        }
    }
    m_faceLayout = m_layout;
    m_facePixelRatio = pixelRatio;
    return m_face;
}

void KeymapHoldHUD::drawImage(QPainter& p)
{
    const Layout& l = m_layout;
    const QRectF imageRect = *l.imageRect;
    const QImage& image = *m_preview.image;
    const double sx = image.width() / imageRect.width();
    const double sy = image.height() / imageRect.height();
    p.save();
    p.setClipRegion(m_imageRegion);
    p.drawImage(imageRect, image);
    p.restore();
    // The card's rounded corners cut into the image's: those pieces are clipped to the card.
    for (const QPainterPath& corner : std::as_const(m_imageCorners)) {
        const QRectF part = corner.boundingRect() & imageRect;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(corner);
        p.drawImage(part, image,
                    QRectF((part.left() - imageRect.left()) * sx, (part.top() - imageRect.top()) * sy,
                           part.width() * sx, part.height() * sy));
        p.restore();
    }
    // The inner half of the outline, where it lies over the image.
    const QColor outline = QColor::fromRgbF(1, 1, 1, float(OutlineOpacity));
    for (const QRectF& edge : std::as_const(m_outlineEdgesOverImage))
        p.fillRect(edge, outline);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const QPainterPath& corner : std::as_const(m_outlineCornersOverImage))
        p.fillPath(corner, outline);
    p.restore();
}

void KeymapHoldHUD::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage& face = faceFor(paintPixelRatio(p));
    // Under the image, its backdrop shows where a window is transparent.
    p.drawImage(QPointF(0, 0), face);
    if (!m_layout.imageRect)
        return;
    // Smoothed only when shrunk: a capture with fewer pixels than the display has for its area
    // is enlarged pixel by pixel, which costs a fifth of smoothing it on every refresh.
    const double pixelsPerPoint = m_preview.image->width() / m_layout.imageRect->width();
    p.setRenderHint(QPainter::SmoothPixmapTransform, pixelsPerPoint > paintPixelRatio(p) + 0.01);
    drawImage(p);
}

} // namespace quillora
