/*
 * Paints one application's icon from the shared AppIconCache, or the cache's placeholder until an
 * icon arrives, fitted into the widget with rounded corners at a set opacity. setApp asks the
 * cache for the icon through a callback that stores it and repaints, and paintEvent keeps a
 * rounded, scaled copy that it reuses across paints.
 */
#include "switcher/WindowSwitcherAppIcon.h"

#include "catalog/AppIconCache.h"
#include "common/PaintDensity.h"
#include "switcher/WindowSwitcherCardLayout.h"

#include <QPainter>
#include <QPainterPath>

namespace quillora {

WindowSwitcherAppIcon::WindowSwitcherAppIcon(AppIconCache& icons, QWidget* parent)
    : QWidget(parent),
      m_icons(icons)
{
    // Mouse events pass through to whatever lies beneath the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WindowSwitcherAppIcon::setApp(const ApplicationItem& app)
{
    // Only a new identifier reloads the icon; the same application with other fields just replaces
    // m_app.
    const bool another = app.id != m_app.id;
    m_app = app;
    if (!another)
        return;
    m_icon.reset();
    // The getter reads m_app when it is called, so after later setApp calls it reports the newest
    // identifier, not the one requested here.
    m_icons.showIcon(
        m_app, this, [this] { return m_app.id; },
        [this](const QImage& icon) {
            m_icon = icon;
            update();
        });
    update();
}

void WindowSwitcherAppIcon::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void WindowSwitcherAppIcon::paintEvent(QPaintEvent*)
{
    const QImage& image = m_icon ? *m_icon : m_icons.placeholder();
    if (image.isNull())
        return;
    QPainter painter(this);
    const QRectF target = WindowSwitcherCardLayout::fittedRect(image.deviceIndependentSize(), QRectF(rect()));
    // The density of wherever it is drawn, an image made at twice the size included.
    const double ratio = paintPixelRatio(painter);
    const QSize pixels = (target.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // The copy is rebuilt only when the image, its pixel size or the density changes; a change of
    // opacity reuses it. At ratio 2, a 32-point target gives a 64-pixel copy with a 14-pixel
    // corner.
    if (m_drawnKey != image.cacheKey() || m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_drawn.fill(Qt::transparent);
        QPainter drawn(&m_drawn);
        drawn.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF all(QPointF(0, 0), QSizeF(pixels));
        QPainterPath clip;
        clip.addRoundedRect(all, cornerRadius * ratio, cornerRadius * ratio);
        drawn.setClipPath(clip);
        drawn.drawImage(all, image);
        drawn.end();
        m_drawn.setDevicePixelRatio(ratio);
        m_drawnKey = image.cacheKey();
    }
    painter.setOpacity(m_opacity);
    painter.drawImage(target.topLeft(), m_drawn);
}

} // namespace quillora
