/*
 * Draws one application icon view. The icon cache supplies the image, or its placeholder, and a
 * render scale. iconGeometry turns size and scale into the artwork's square, and renderArtwork
 * bakes the clipped artwork and its blurred shadow into one bitmap. Artwork keeps that bitmap for
 * a single view and rebuilds it only when the image, geometry or pixel ratio changes; ArtworkCache
 * shares such bitmaps among many views in a byte-limited least-recently-used store. Loading starts
 * on show, and on a change of application while the view is visible; the cache's callback feeds
 * showIcon, which repaints.
 */
#include "keymap/KeymapAppIcon.h"

#include "catalog/AppIconCache.h"
#include "common/DropShadow.h"
#include "common/PaintDensity.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillora {

KeymapAppIcon::Geometry KeymapAppIcon::iconGeometry(double size, double renderScale)
{
    // Sanitised first, so a NaN or negative size yields an empty square rather than a NaN
    // geometry; e.g. size 40 at scale 0.9 gives side 36, inset 2, corner radius 7.92 and shadow
    // radius 2.88.
    const double outer = std::isfinite(size) && size > 0 ? size : 0;
    const double scale = std::isfinite(renderScale) && renderScale > 0 ? renderScale : 1;
    Geometry g;
    g.side = outer * scale;
    // With a scale above 1 the inset is negative and the artwork overhangs the view's square.
    const double inset = (outer - g.side) / 2;
    g.imageFrame = QRectF(inset, inset, g.side, g.side);
    // At small sides the floors win: side 10 gives corner radius 3 (not 2.2) and shadow radius 1
    // (not 0.8).
    g.cornerRadius = std::max(0.22 * g.side, 3.0);
    g.shadowRadius = std::max(0.08 * g.side, 1.0);
    return g;
}

KeymapAppIcon::KeymapAppIcon(AppIconCache& icons, const ApplicationItem& app, double size, QWidget* parent)
    : QWidget(parent),
      m_icons(icons),
      m_app(app),
      m_size(iconGeometry(size, 1).side)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(app.name);
    resize(sizeHint());
}

QSize KeymapAppIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void KeymapAppIcon::setApp(const ApplicationItem& app)
{
    // Compared by id: a changed record of the same application keeps its icon and only updates the
    // accessible name.
    const bool another = app.id != m_app.id;
    m_app = app;
    setAccessibleName(app.name);
    if (!another)
        return;
    // Never the previous application's icon, not even for one frame.
    m_icon.reset();
    m_renderScale = 1;
    // A hidden view loads on its next show instead.
    if (isVisible())
        loadIcon();
    update();
}

void KeymapAppIcon::setIconSize(double size)
{
    const double side = iconGeometry(size, 1).side;
    if (side == m_size)
        return;
    m_size = side;
    updateGeometry();
    resize(sizeHint());
    update();
}

void KeymapAppIcon::showEvent(QShowEvent* event)
{
    // Before the first paint, so that a cached icon is drawn in that paint.
    loadIcon();
    QWidget::showEvent(event);
}

void KeymapAppIcon::loadIcon()
{
    // A getter of the current id is passed rather than a copy, so when the icon arrives it can be
    // compared with whatever application the view shows by then.
    m_icons.showIcon(
        m_app, this, [this] { return m_app.id; }, [this](const QImage& icon) { showIcon(icon); });
}

void KeymapAppIcon::showIcon(const QImage& image)
{
    m_icon = image;
    // The render scale is read together with the image, so the new geometry and the new icon
    // appear in the same repaint.
    m_renderScale = m_icons.renderScale(m_app);
    update();
}

const QImage& KeymapAppIcon::Artwork::of(const QImage& image, const Geometry& g, double pixelRatio, QPointF& origin)
{
    // The null check forces the first render, since the default key, geometry and ratio could
    // otherwise match the request.
    if (m_key != image.cacheKey() || m_geometry != g || m_pixelRatio != pixelRatio || m_image.isNull()) {
        m_image = renderArtwork(image, g, pixelRatio, m_origin);
        m_key = image.cacheKey();
        m_geometry = g;
        m_pixelRatio = pixelRatio;
    }
    origin = m_origin;
    return m_image;
}

KeymapAppIcon::ArtworkCache::ArtworkCache(qint64 byteLimit)
    : m_artworks(1024, byteLimit)
{ }

QImage KeymapAppIcon::ArtworkCache::of(const QImage& image, const Geometry& g, double pixelRatio, QPointF& origin)
{
    // Rounding to sixty-fourths turns doubles into exact integer keys: a side of 36.0000001 and
    // one of 36 both give 2304.
    const auto sixtyFourths = [](double value) { return qint64(std::llround(value * 64)); };
    // The corner radius and the shadow follow from the side.
    const Key key{image.cacheKey(), sixtyFourths(g.side), sixtyFourths(g.imageFrame.left()),
                  sixtyFourths(g.imageFrame.top()), sixtyFourths(pixelRatio)};
    if (auto kept = m_artworks.value(key)) {
        origin = kept->second;
        return kept->first;
    }
    QImage artwork = renderArtwork(image, g, pixelRatio, origin);
    // The cost is the bitmap's byte size, at least 1, so every entry has a positive cost against
    // the limit.
    m_artworks.insert(key, {artwork, origin}, std::max<qint64>(1, artwork.sizeInBytes()));
    return artwork;
}

QImage KeymapAppIcon::renderArtwork(const QImage& image, const Geometry& g, double pixelRatio, QPointF& origin)
{
    // Room around the artwork for the blur (three box blurs spread three radii) and the offset.
    const int blur = std::max(1, int(std::lround(g.shadowRadius * pixelRatio / 2)));
    const double margin = std::ceil(3.0 * blur / pixelRatio) + g.shadowOffset.y();
    // The bitmap is moved up and left by the margin, so that the artwork itself lands on
    // imageFrame.
    origin = g.imageFrame.topLeft() - QPointF(margin, margin);
    const QSizeF canvas(g.side + 2 * margin, g.side + 2 * margin);
    auto blank = [&] {
        // The pixel size is canvas × ratio, and setting the ratio on the image lets the painters
        // below work in points.
        QImage out((canvas * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(pixelRatio);
        out.fill(Qt::transparent);
        return out;
    };

    // The artwork alone: fitted into its square, clipped to the rounded square.
    const QRectF frame(QPointF(margin, margin), QSizeF(g.side, g.side));
    QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    // A null or empty source scales to an empty size; the frame's size is used then, so the drawn
    // rectangle is never empty.
    if (fitted.isEmpty())
        fitted = frame.size();
    const QRectF drawn(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    QImage art = blank();
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(frame, g.cornerRadius, g.cornerRadius);
        p.setClipPath(clip);
        p.drawImage(drawn, image);
    }

    // Its shadow, then the artwork over it.
    QImage artwork = blank();
    {
        QPainter p(&artwork);
        // The shadow is blurred from the clipped art itself, so it follows the rounded outline; it
        // goes first at the offset, and the art is drawn over it at the canvas origin.
        p.drawImage(g.shadowOffset, DropShadow::of(art, ShadowOpacity, blur));
        p.drawImage(QPointF(0, 0), art);
    }
    return artwork;
}

void KeymapAppIcon::paintEvent(QPaintEvent*)
{
    // A view of zero size paints nothing.
    if (m_size <= 0)
        return;
    QPainter p(this);
    // Drawn once at the density of wherever this paints (a Retina backing store, an image made
    // at twice the size), then only copied.
    const double pixelRatio = paintPixelRatio(p);
    // Until showIcon runs, the cache's placeholder is drawn, at the view's current render scale (1
    // after a change of application).
    const QImage& image = m_icon ? *m_icon : m_icons.placeholder();
    QPointF origin;
    const QImage& artwork = m_artwork.of(image, iconGeometry(), pixelRatio, origin);
    p.drawImage(origin, artwork);
}

} // namespace quillora
