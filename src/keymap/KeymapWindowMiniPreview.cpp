/*
 * Draws one window thumbnail and acts as a button for it. Static helpers turn a thumbnail size
 * into metrics, then metrics, the image size and the window into a layout in thumbnail-local
 * coordinates. setContent computes that layout once, sizes the widget to the frame plus the
 * shadow's reach, and places the child icon; paintEvent only reads the stored layout.
 * thumbnailRect maps the parent-coordinate frame back into the widget, so painting and hit-testing
 * leave the shadow out. A click counts only when a left press and its release both fall inside the
 * thumbnail.
 */
#include "keymap/KeymapWindowMiniPreview.h"

#include "catalog/AppIconView.h"
#include "common/DropShadow.h"
#include "keymap/KeyPointerCursorInstaller.h"
#include "keymap/KeyboardKeyDefaultContent.h"
#include "keymap/KeymapAppIcon.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// The shadow's colour, blur radius and downward offset all come from the metrics, so shadowMargins
// and the painted shadow agree on how far it reaches.
DropShadow shadowOf(const KeymapWindowMiniPreview::Metrics& m)
{
    return {QColor::fromRgbF(0, 0, 0, KeymapWindowMiniPreview::ShadowOpacity), m.shadowRadius,
            QPointF(0, m.shadowOffsetY)};
}

} // namespace

// Each size is a fraction of the height or width, with a floor and sometimes a cap. For H = 200
// the icon would be 0.24 × 200 = 48, capped to 38, and the title font 0.1 × 200 = 20, capped to
// 15. Negative sizes count as zero, so a zero size gives the floors.
KeymapWindowMiniPreview::Metrics KeymapWindowMiniPreview::metrics(const QSizeF& size)
{
    const double w = std::max(0.0, size.width());
    const double h = std::max(0.0, size.height());
    return {
        std::max(0.085 * h, 7.0),
        std::min(std::max(0.24 * h, 18.0), 38.0),
        std::min(std::max(0.1 * h, 8.0), 15.0),
        std::min(std::max(0.07 * h, 7.0), 11.0),
        std::max(0.018 * w, 6.0),
        std::max(0.026 * w, 8.0),
        std::max(0.055 * h, 7.0),
        std::max(0.07 * h, 5.0),
        std::max(0.04 * h, 2.0),
    };
}

QString KeymapWindowMiniPreview::titleText(const KeymapWindow& window)
{
    return window.title.isEmpty() ? window.app.name : window.title;
}

QString KeymapWindowMiniPreview::accessibilityLabel(const KeymapWindow& window)
{
    if (window.title.isEmpty())
        return window.app.name;
    return window.title + QStringLiteral(", ") + window.app.name;
}

QFont KeymapWindowMiniPreview::titleFont(double size)
{
    return KeyboardKeyDefaultContent::font(size, QFont::DemiBold);
}

QFont KeymapWindowMiniPreview::appNameFont(double size)
{
    return KeyboardKeyDefaultContent::font(size, QFont::Medium);
}

QMarginsF KeymapWindowMiniPreview::shadowMargins(const QSizeF& size)
{
    return shadowOf(metrics(size)).margins();
}

KeymapWindowMiniPreview::Layout KeymapWindowMiniPreview::layout(const KeymapWindow& window, const QSizeF& imageSize,
                                                                const QSizeF& size)
{
    Layout l;
    l.metrics = metrics(size);
    const Metrics& m = l.metrics;
    l.frame = QRectF(QPointF(0, 0), size);

    l.imageRect = l.frame;
    // With any empty size the image rect stays the frame. Otherwise the larger ratio makes the
    // image cover the frame, overflowing in one direction and centred. For example, a 400×200
    // image in a 200×200 frame gives cover = max(0.5, 1) = 1, so it is drawn 400×200 at x = -100.
    if (imageSize.width() > 0 && imageSize.height() > 0 && size.width() > 0 && size.height() > 0) {
        const double cover = std::max(size.width() / imageSize.width(), size.height() / imageSize.height());
        const QSizeF scaled = imageSize * cover;
        l.imageRect =
            QRectF(QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
    }

    // The caption row is as tall as the larger of the icon and the two text lines. Its bottom sits
    // captionVerticalInset above the frame's bottom, and the icon and the text block are both
    // centred on the row's middle.
    const QFontMetricsF titleMetrics(titleFont(m.titleFontSize));
    const QFontMetricsF appNameMetrics(appNameFont(m.appNameFontSize));
    const double textHeight = titleMetrics.height() + TextLineSpacing + appNameMetrics.height();
    const double rowHeight = std::max(m.iconSize, textHeight);
    const double rowTop = size.height() - m.captionVerticalInset - rowHeight;
    const double rowMid = rowTop + rowHeight / 2;
    l.iconRect = QRectF(m.captionHorizontalInset, rowMid - m.iconSize / 2, m.iconSize, m.iconSize);
    const double textLeft = l.iconRect.right() + m.captionSpacing;
    // The text gets what is left right of the icon and the spacing, up to the right inset, and
    // never goes below zero. Both texts are flattened to one line and cut at the tail to that
    // width.
    const double textWidth = std::max(0.0, size.width() - m.captionHorizontalInset - textLeft);
    const double textTop = rowMid - textHeight / 2;
    l.titleRect = QRectF(textLeft, textTop, textWidth, titleMetrics.height());
    l.appNameRect = QRectF(textLeft, l.titleRect.bottom() + TextLineSpacing, textWidth, appNameMetrics.height());
    l.titleLine = titleMetrics.elidedText(AppIconView::singleLine(titleText(window)), Qt::ElideRight, textWidth);
    l.appNameLine = appNameMetrics.elidedText(AppIconView::singleLine(window.app.name), Qt::ElideRight, textWidth);
    return l;
}

KeymapWindowMiniPreview::KeymapWindowMiniPreview(AppIconCache& icons, QWidget* parent)
    : QWidget(parent)
{
    KeymapAccessibleButton::install();
    m_icon = new KeymapAppIcon(icons, {}, 18, this);
    // The icon is a child drawn over the thumbnail; letting the pointer pass through keeps press
    // and release on this widget, so the whole thumbnail stays one button.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cursor = new KeyPointerCursorInstaller(*this, true);
}

KeymapWindowMiniPreview::~KeymapWindowMiniPreview() = default;

void KeymapWindowMiniPreview::setContent(const KeymapWindow& window, const QImage& image, const QRectF& frame)
{
    // Images are compared by cache key, not by pixels. An unchanged window, image and frame
    // returns at once, with no relayout or repaint.
    const bool sameImage = image.cacheKey() == m_image.cacheKey();
    if (window == m_window && sameImage && frame == m_frame)
        return;
    m_window = window;
    m_image = image;
    m_frame = frame;
    m_layout = layout(window, image.size(), frame.size());
    const QMarginsF margins = shadowMargins(frame.size());
    // setGeometry has to come before the icon is placed: thumbnailRect reads pos(), and the icon's
    // thumbnail-local rect is shifted by the thumbnail's place inside the widget.
    setGeometry(frame.marginsAdded(margins).toAlignedRect());
    setAccessibleName(accessibilityLabel(window));
    m_icon->setApp(window.app);
    m_icon->setIconSize(m_layout.metrics.iconSize);
    m_icon->setGeometry(m_layout.iconRect.translated(thumbnailRect().topLeft()).toAlignedRect());
    update();
}

QRectF KeymapWindowMiniPreview::thumbnailRect() const
{
    // The frame is in the parent's coordinates; subtracting the widget's position leaves it inset
    // by the shadow margins, up to the rounding of toAlignedRect.
    return m_frame.translated(-QPointF(pos()));
}

void KeymapWindowMiniPreview::accessiblePress()
{
    if (m_onClick)
        m_onClick();
}

void KeymapWindowMiniPreview::paintEvent(QPaintEvent*)
{
    const QRectF frame = thumbnailRect();
    if (frame.isEmpty())
        return;
    const Layout& l = m_layout;
    const Metrics& m = l.metrics;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The shadow lies outside the rounded outline, so it is drawn before the clip is set.
    DropShadow::drawRoundedRectShadow(p, frame, m.cornerRadius, m.shadowRadius, QPointF(0, m.shadowOffsetY),
                                      ShadowOpacity);

    QPainterPath outline;
    outline.addRoundedRect(frame, m.cornerRadius, m.cornerRadius);
    p.save();
    p.setClipPath(outline);
    // Moving the origin to the thumbnail's corner lets the thumbnail-local layout rects be drawn
    // as they are.
    p.translate(frame.topLeft());
    p.fillRect(l.frame, QColor::fromRgbF(0, 0, 0, GroundOpacity));
    if (!m_image.isNull())
        p.drawImage(l.imageRect, m_image);
    // The fade covers the lower half, from transparent at the middle to GradientOpacity at the
    // bottom, and sits under the caption.
    QLinearGradient fade(QPointF(0, l.frame.center().y()), QPointF(0, l.frame.bottom()));
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(1, QColor::fromRgbF(0, 0, 0, GradientOpacity));
    p.fillRect(QRectF(0, l.frame.center().y(), l.frame.width(), l.frame.height() / 2), fade);

    p.setPen(QColor::fromRgbF(1, 1, 1, TitleOpacity));
    p.setFont(titleFont(m.titleFontSize));
    p.drawText(l.titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.titleLine);
    p.setPen(QColor::fromRgbF(1, 1, 1, AppNameOpacity));
    p.setFont(appNameFont(m.appNameFontSize));
    p.drawText(l.appNameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.appNameLine);
    // Restoring drops the clip and the translation, so the outline is stroked in widget
    // coordinates along its full path.
    p.restore();

    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, OutlineOpacity), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

void KeymapWindowMiniPreview::mousePressEvent(QMouseEvent* event)
{
    // The shadow around the thumbnail is not part of the button.
    if (event->button() != Qt::LeftButton || !thumbnailRect().contains(event->position())) {
        // An ignored press goes on to the parent widget, so presses on the shadow or with other
        // buttons reach what lies beneath.
        event->ignore();
        return;
    }
    m_isPressed = true;
    event->accept();
}

void KeymapWindowMiniPreview::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a press begun here is ignored.
    if (event->button() != Qt::LeftButton || !m_isPressed) {
        event->ignore();
        return;
    }
    m_isPressed = false;
    event->accept();
    // A button: released outside, the press is given up.
    if (thumbnailRect().contains(event->position()) && m_onClick) {
        // The callback is copied before it runs, so the action may replace m_onClick while it is
        // running.
        const auto action = m_onClick;
        action();
    }
}

} // namespace quillora
