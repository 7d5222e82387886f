#pragma once

#include "common/KeyboardFinish.h"
#include "common/KeyboardLegend.h"
#include "keymap/KeyAssignment.h"
#include "keymap/KeymapAppIcon.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;

namespace quillora {

class AppIconCache;

/// What a key with a binding shows: a small tile with the key's letter (and the running dot of
/// a running favourite) at the top left, the application's icon at the top right and the title
/// along the bottom. On the glass finish the letter and the title sit on dark plates of their own
/// so that they stay legible on a see-through key. The three layers are placed independently and
/// drawn in that order: on a small key the title covers the others rather than moving them.
///
/// The key paints it as part of its face (it is no widget of its own), so the content lifts and
/// moves with the cap. It loads the application's icon from the shared cache and says when the
/// icon arrives. Titles are drawn as plain text. Main thread only.
class KeyboardKeyAssignedContent : public QObject {
    Q_OBJECT
public:
    /// The sizes that follow the face.
    struct Metrics {
        /// The letter: max(min(0.25 w, 0.29 h), 7).
        double letterSize = 0;
        /// The icon: max(min(w, h) × f, 14), f 0.46 on glass and 0.38 otherwise.
        double iconSize = 0;
        /// The title: max(0.14 h, 7.5).
        double titleSize = 0;
        /// A face under 42 points high: one title line instead of two.
        bool compact = false;

        int maxTitleLines() const { return compact ? 1 : 2; }
        bool operator==(const Metrics&) const = default;
    };

    /// Where everything goes inside the content area, in the coordinates the area is given in.
    struct Layout {
        Metrics metrics;
        /// The primary legend upper-cased; empty for a key without a legend.
        QString letter;
        /// The letter's box (its advance by the font's height).
        QRectF letterRect;
        /// The running dot's circle, moved down from the baseline; none without the dot.
        std::optional<QRectF> dotRect;
        /// The letter's plate on glass; none on other finishes.
        std::optional<QRectF> badgePlate;
        double badgeCornerRadius = 0;
        QRectF iconRect;
        /// One or two lines (by `metrics.compact`), the last cut with an ellipsis when the title
        /// needs more.
        QStringList titleLines;
        QRectF titleRect;
        /// The title's plate on glass; none on other finishes.
        std::optional<QRectF> titlePlate;
        double titleCornerRadius = 0;
    };

    static Metrics metrics(const QSizeF& face, bool glass);
    static QFont letterFont(double size);
    static QFont titleFont(double size);

    static Layout layout(const KeyAssignment& assignment, const std::optional<KeyboardLegend>& legend,
                         const QSizeF& face, const QRectF& content, bool glass);

    /// What decides whether the icon is looked up anew: the application's id and the title. A
    /// new application or title never shows the old application's icon, not even for a frame.
    static QString iconIdentity(const KeyAssignment& assignment);

    explicit KeyboardKeyAssignedContent(AppIconCache& icons, QObject* parent = nullptr);

    /// Takes what the key shows now: `face` is the key's face size, `content` the content area
    /// in the face's coordinates. Asks for the icon when the icon's identity changed.
    void setContent(const KeyAssignment& assignment, const std::optional<KeyboardLegend>& legend, const QSizeF& face,
                    const QRectF& content, KeyboardFinish finish);

    const Layout& currentLayout() const { return m_layout; }
    /// The icon drawn; none while the cache's placeholder shows.
    const std::optional<QImage>& icon() const { return m_icon; }
    /// The icon's place and size in the face (its square; its shadow reaches a little beyond).
    KeymapAppIcon::Geometry iconGeometry() const;
    /// Called when an icon arrives after `setContent`, so that the key is drawn again.
    void setOnIconChange(std::function<void()> changed) { m_onIconChange = std::move(changed); }
    /// Artworks shared with the other keys of the board (it outlives this); none keeps its own.
    void setArtworkCache(KeymapAppIcon::ArtworkCache* artworks) { m_artworks = artworks; }

    /// Paints the letter, the icon and the title, back to front, in the face's coordinates.
    void paint(QPainter& p);

    /// The letter's layer: its plate, the letter and the running dot.
    static void paintBadge(QPainter& p, const Layout& layout, bool glass);
    /// The title's layer: its plate and its lines.
    static void paintTitle(QPainter& p, const Layout& layout, bool glass);

private:
    void loadIcon();

    // What a layout was made from.
    struct LaidOut {
        QString title;
        bool runningDot = false;
        std::optional<KeyboardLegend> legend;
        QSizeF face;
        QRectF content;
        bool glass = false;
        Layout layout;

        bool isFor(const KeyAssignment& assignment, const std::optional<KeyboardLegend>& legend, const QSizeF& face,
                   const QRectF& content, bool glass) const;
    };

    AppIconCache& m_icons;
    KeyAssignment m_assignment;
    bool m_glass = false;
    Layout m_layout;
    // The last two layouts: a key shows one thing in one mode and another in the next, and
    // switching back and forth need not lay its title out again.
    std::optional<LaidOut> m_laidOut;
    std::optional<LaidOut> m_laidOutBefore;
    KeymapAppIcon::ArtworkCache* m_artworks = nullptr;
    QString m_iconIdentity;
    std::optional<QImage> m_icon;
    double m_iconRenderScale = 1;
    bool m_loadingSynchronously = false;
    KeymapAppIcon::Artwork m_artwork;
    std::function<void()> m_onIconChange;
};

} // namespace quillora
