#pragma once

#include "keymap/KeymapHeldPreview.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace quillora {

class AppIconCache;
class KeymapAppIcon;

/// The held-key card: the window's image (when there is one) over a dark backdrop, under it the
/// application's icon beside the title and subtitle, on a dark rounded card with a hairline
/// outline and a soft shadow. The widget leaves room around the card for the shadow; it never
/// takes clicks. Titles and names are drawn as plain text. Main thread only.
class KeymapHoldHUD : public QWidget {
    Q_OBJECT
public:
    /// Where everything goes, in the widget's coordinates (points).
    struct Layout {
        /// The widget: the card and the room its shadow spreads into.
        QSizeF size;
        QRectF cardRect;
        /// The image's area at the card's top, centred: the image's size in points, at most 680
        /// wide and 420 high, over a dark backdrop; none without an image.
        std::optional<QRectF> imageFrame;
        /// The image fitted into its area with its aspect ratio, centred in it.
        std::optional<QRectF> imageRect;
        /// The title row with its padding, centred under the image's area.
        QRectF rowRect;
        QRectF iconRect;
        /// The text column, at most `textMaxWidth` wide, as wide as its longest line.
        QRectF textRect;
        QRectF titleRect;
        /// One or two lines; the second ends in an ellipsis when the title needs more.
        QStringList titleLines;
        /// The subtitle as drawn (one line, elided); none when it is not shown.
        std::optional<QString> subtitleLine;
        std::optional<QRectF> subtitleRect;
        double iconSize = 0;
        double textMaxWidth = 0;
        double verticalPadding = 0;

        bool operator==(const Layout&) const = default;
    };

    static constexpr double ImageMaxWidth = 680;
    static constexpr double ImageMaxHeight = 420;
    static constexpr double CornerRadius = 16;
    static constexpr double ShadowRadius = 18;
    static constexpr double ShadowOffsetY = 8;
    static constexpr double ShadowOpacity = 0.28;
    static constexpr double ImageBackdropOpacity = 0.34;

    static Layout layout(const KeymapHeldPreview& preview);
    /// Whether the preview has an image to show (a null image counts as none).
    static bool hasImage(const KeymapHeldPreview& preview);
    /// Present, not empty and not the title.
    static bool showsSubtitle(const KeymapHeldPreview& preview);
    /// The system font at 15 points, semibold.
    static QFont titleFont();
    /// The system font at 12 points, medium.
    static QFont subtitleFont();
    static QColor backgroundColor();
    /// Black at 0.34 over the card's colour.
    static QColor imageBackdropColor();

    KeymapHoldHUD(const KeymapHeldPreview& preview, AppIconCache& icons, QWidget* parent = nullptr);

    const KeymapHeldPreview& preview() const { return m_preview; }
    /// Shows another preview in place (a refreshed image, another window).
    void setPreview(const KeymapHeldPreview& preview);

    const Layout& currentLayout() const { return m_layout; }
    KeymapAppIcon& icon() const { return *m_icon; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Everything but the image: the shadow, the card, the image's backdrop, the texts and the
    /// outline, drawn once at `pixelRatio`.
    const QImage& faceFor(double pixelRatio);
    /// The image over the face, cut to the card's corners, with the outline drawn again over its
    /// edges.
    void drawImage(QPainter& painter);

    KeymapHeldPreview m_preview;
    Layout m_layout;
    KeymapAppIcon* m_icon = nullptr;
    // A refresh brings a new image but keeps the layout, so the rest is drawn once and copied.
    QImage m_face;
    std::optional<Layout> m_faceLayout;
    double m_facePixelRatio = 0;
    // Made with the face: where the image goes.
    QRegion m_imageRegion;
    QList<QPainterPath> m_imageCorners;
    QList<QRectF> m_outlineEdgesOverImage;
    QList<QPainterPath> m_outlineCornersOverImage;
};

} // namespace quillora
