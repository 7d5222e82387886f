#pragma once

#include "base/LruCache.h"
#include "catalog/ApplicationItem.h"

#include <QHashFunctions>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace quillora {

class AppIconCache;

/// An application's icon as every Keymap surface draws it (keys, thumbnails, the held-key card,
/// the mode menu, the favourite picker): from the shared icon cache, the cache's placeholder
/// until it arrives, shrunk by the cache's render scale so that art overflowing the usual icon
/// outline looks as large as the rest, in a rounded square with a soft shadow. The view keeps
/// its outer size whatever the render scale.
///
/// The icon is looked up when the view is shown: a cached one is drawn in the same pass, a
/// missing one is loaded and drawn when it arrives, unless the view has meanwhile been given
/// another application. The shadow is drawn within the view's square. Main thread only.
class KeymapAppIcon : public QWidget {
    Q_OBJECT
public:
    /// Where the icon goes in a view of side `size`, in the view's coordinates.
    struct Geometry {
        /// The artwork's side: size × render scale.
        double side = 0;
        /// A square of that side, centred in the view's square.
        QRectF imageFrame;
        /// max(0.22 × side, 3).
        double cornerRadius = 0;
        /// max(0.08 × side, 1).
        double shadowRadius = 0;
        /// The shadow lies one point below the artwork.
        QPointF shadowOffset{0, 1};

        bool operator==(const Geometry&) const = default;
    };

    static constexpr double ShadowOpacity = 0.22;

    /// The artwork as drawn (clipped to its rounded square, over its shadow) in one bitmap at
    /// `pixelRatio` pixels per point. The shadow reaches beyond the artwork: `origin` receives
    /// where the bitmap's top-left corner goes in the view's square (the geometry's coordinates).
    static QImage renderArtwork(const QImage& image, const Geometry& geometry, double pixelRatio, QPointF& origin);

    /// One view's artwork, made once and kept while the image, the geometry and the density stay
    /// the same. Main thread.
    class Artwork {
    public:
        const QImage& of(const QImage& image, const Geometry& geometry, double pixelRatio, QPointF& origin);

    private:
        QImage m_image;
        QPointF m_origin;
        qint64 m_key = 0;
        Geometry m_geometry;
        double m_pixelRatio = 0;
    };

    /// Artworks shared by the many icons of a surface (the keys of a board), which show the same
    /// applications again as the mode changes: each made once per image, geometry and density,
    /// the least recently used leaving first. Main thread.
    class ArtworkCache {
    public:
        explicit ArtworkCache(qint64 byteLimit = 16 * 1024 * 1024);
        QImage of(const QImage& image, const Geometry& geometry, double pixelRatio, QPointF& origin);

    private:
        // Measures in 1/64ths of a point, so that a geometry computed again finds its artwork.
        struct Key {
            qint64 image = 0;
            qint64 side = 0;
            qint64 left = 0;
            qint64 top = 0;
            qint64 pixelRatio = 0;

            bool operator==(const Key&) const = default;
            friend size_t qHash(const Key& k, size_t seed = 0)
            {
                return qHashMulti(seed, k.image, k.side, k.left, k.top, k.pixelRatio);
            }
        };
        LruCache<Key, std::pair<QImage, QPointF>> m_artworks;
    };

    /// Negative or non-finite sizes count as 0; a render scale that is not above 0 (or not a
    /// number) as 1.
    static Geometry iconGeometry(double size, double renderScale);

    KeymapAppIcon(AppIconCache& icons, const ApplicationItem& app, double size, QWidget* parent = nullptr);

    const ApplicationItem& app() const { return m_app; }
    /// Another application (another id) goes back to the placeholder and render scale 1 before
    /// its icon is looked up; the same one only takes the new record.
    void setApp(const ApplicationItem& app);

    double iconSize() const { return m_size; }
    void setIconSize(double size);

    /// The icon drawn; none while the placeholder shows.
    const std::optional<QImage>& icon() const { return m_icon; }
    double renderScale() const { return m_renderScale; }
    Geometry iconGeometry() const { return iconGeometry(m_size, m_renderScale); }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadIcon();
    void showIcon(const QImage& image);

    AppIconCache& m_icons;
    ApplicationItem m_app;
    double m_size = 0;
    std::optional<QImage> m_icon;
    double m_renderScale = 1;
    // Views repaint often; the artwork only changes with the image, the geometry or the
    // display's density.
    Artwork m_artwork;
};

} // namespace quillora
