/*
 * Paints a widget that first fills itself with a dark frame, then draws either the picture, scaled
 * to fit and centred, or else the caption in the middle.
 */
#include "platform/ClipSurface.h"

#include <QPainter>

namespace quillora::platform {

namespace {

const QColor kFrameColor(18, 18, 20);
const QColor kCaptionColor(235, 235, 240, 200);
constexpr int kCaptionPixelSize = 15;

} // namespace

ClipSurface::ClipSurface(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClipSurface::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void ClipSurface::setCaption(const QString& caption)
{
    // An unchanged caption skips the repaint; setPicture always repaints.
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

QRectF ClipSurface::letterboxed(const QSizeF& pictureSize, const QRectF& frame)
{
    if (pictureSize.isEmpty() || frame.isEmpty())
        return {};
    // A 400x200 picture in a 300x300 frame becomes 300x150, centred with 75-pixel bands above and
    // below.
    const QSizeF fitted = pictureSize.scaled(frame.size(), Qt::KeepAspectRatio);
    QRectF placed(QPointF(), fitted);
    placed.moveCenter(frame.center());
    return placed;
}

void ClipSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kFrameColor);
    if (!m_picture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Logical size: an 800x400 image at ratio 2 fits as 400x200.
        const QSizeF size = QSizeF(m_picture.size()) / m_picture.devicePixelRatio();
        p.drawImage(letterboxed(size, QRectF(rect())), m_picture);
        // A picture hides the caption.
        return;
    }
    if (m_caption.isEmpty())
        return;
    p.setPen(kCaptionColor);
    QFont font = p.font();
    font.setPixelSize(kCaptionPixelSize);
    p.setFont(font);
    p.drawText(rect(), Qt::AlignCenter, m_caption);
}

} // namespace quillora::platform
