#pragma once

#include "base/Scheduler.h"
#include "catalog/ApplicationItem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QPainter;

namespace quillora {

class AppIconCache;

namespace platform {
class Workspace;
}

/// One cell of the launcher's grid: the application's icon with its name beneath, a slight
/// enlargement under the pointer, a delete badge in delete mode, a click that opens the
/// application and a context menu. The grid decides what opening and deleting mean; the cell
/// only calls back.
class AppIconView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isHovering READ isHovering NOTIFY isHoveringChanged)
public:
    /// Where the parts go, in the widget's coordinates. The cell proper (icon, 8 points, the
    /// 32-point label frame) starts `BadgeOverflow` points down, so that the badge, which sits
    /// 8 points up and right of the icon's corner, stays inside the widget.
    struct Layout {
        QSizeF size;
        QRectF iconRect;
        QRectF badgeRect;
        QRectF labelRect;
        double cornerRadius = 6;

        bool operator==(const Layout&) const = default;
    };

    static constexpr double BadgeOverflow = 8;
    static constexpr double BadgeSize = 22;
    static constexpr double HoverScale = 1.04;
    static constexpr double HoverDuration = 0.12;

    static Layout layout(double iconSize);
    /// max(iconSize × 0.223, 6): small icons keep visibly round corners.
    static double cornerRadius(double iconSize);
    /// The system font at 12 points (logical pixels), medium weight.
    static QFont labelFont();
    /// The name as drawn: at most two lines within `width`, the second cut at the tail with an
    /// ellipsis when the name needs more.
    static QStringList labelLines(const QString& name, const QFont& font, double width);
    /// `text` with its line breaks and tabs as spaces: an outside text drawn on a line of its own
    /// would otherwise break the layout.
    static QString singleLine(QString text);

    AppIconView(AppIconCache& icons, platform::Workspace& workspace, Scheduler& scheduler, Clock& clock,
                QWidget* parent = nullptr);
    ~AppIconView() override;

    const ApplicationItem& app() const { return m_app; }
    /// Another application (another id) clears the icon and loads the new one.
    void setApp(const ApplicationItem& app);
    double iconSize() const { return m_iconSize; }
    void setIconSize(double size);
    bool isDeleteMode() const { return m_deleteMode; }
    void setDeleteMode(bool on);

    bool isHovering() const { return m_hovering; }
    /// The image's current scale (1 at rest, HoverScale under the pointer, between while moving).
    double hoverScale() const { return m_hoverScale; }
    /// The loaded icon; none while the placeholder shows.
    const std::optional<QImage>& icon() const { return m_icon; }
    /// Whether the delete badge shows (delete mode and a deletable application).
    bool showsBadge() const;

    /// While on, the cell leaves its look at rest (not enlarged, not on its way) to its parent,
    /// which draws a whole page of cells in one pass with `drawRestingLook`; the cell and its
    /// badge then paint only while the icon is enlarged. Off by default.
    void setRestingLookDrawnByParent(bool on);
    bool isRestingLookDrawnByParent() const { return m_restingLookDrawnByParent; }
    /// Whether the parent draws the cell now: its look is left to the parent and it is at rest.
    bool isDrawnByParent() const { return m_restingLookDrawnByParent && m_hoverScale == 1; }
    /// Draws the cell as its own painting would at rest (icon, shadow, name and delete badge,
    /// within the cell's rectangle) with its top-left corner at `at` of `painter`.
    void drawRestingLook(QPainter& painter, const QPoint& at);

    /// Fills `menu` with "Open", "Show in Finder" and, for a deletable application, a divider
    /// and "Move to Trash".
    void populateContextMenu(QMenu& menu);

    QSize sizeHint() const override;

    std::function<void()> onLaunch;
    std::function<void()> onDelete;

Q_SIGNALS:
    void isHoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void loadIcon();
    void setHovering(bool hovering);
    /// The icon (enlarged by `hoverScale`) and the name, with the cell's top-left corner at the
    /// painter's origin.
    void paintCell(QPainter& p, double hoverScale);
    void updateGeometryOfParts();
    QRectF imageRect(const QImage& image) const;
    const QImage& shadowOf(const QImage& image);
    /// The shadow and the clipped icon drawn once into one bitmap at the display's pixel ratio;
    /// `origin` receives where its top-left corner goes in the widget.
    const QImage& artworkOf(const QImage& image, double pixelRatio, QPointF& origin);
    const QStringList& labelLinesForPaint(const QFont& font, double width);
    void paintLabel(QPainter& p, const Layout& l, const QStringList& lines, const QColor& color) const;
    /// The name drawn once into a bitmap at the display's pixel ratio; `origin` receives where
    /// its top-left corner goes in the widget.
    const QImage& labelPictureOf(const Layout& l, double pixelRatio, const QColor& color, QPointF& origin);

    AppIconCache& m_icons;
    platform::Workspace& m_workspace;
    Scheduler& m_scheduler;
    Clock& m_clock;
    ApplicationItem m_app;
    double m_iconSize = 64;
    bool m_deleteMode = false;
    bool m_hovering = false;
    bool m_pressed = false;
    bool m_restingLookDrawnByParent = false;
    std::optional<QImage> m_icon;
    double m_hoverScale = 1;
    double m_animationFrom = 1;
    double m_animationStart = 0;
    ScheduledHandle m_animation;
    QAbstractButton* m_badge = nullptr;
    QImage m_shadow;
    qint64 m_shadowKey = 0;
    double m_shadowIconSize = 0;
    // Painting a page repaints every cell; what only changes with the icon, the size or the
    // name is kept between paints.
    QImage m_artwork;
    qint64 m_artworkKey = 0;
    double m_artworkIconSize = 0;
    double m_artworkPixelRatio = 0;
    QRect m_artworkVisible;
    QStringList m_labelLines;
    QString m_labelName;
    double m_labelWidth = -1;
    QImage m_labelPicture;
    QStringList m_labelPictureLines;
    QColor m_labelPictureColor;
    QRectF m_labelPictureArea;
    QRect m_labelPictureVisible;
    double m_labelPictureRatio = 0;
};

} // namespace quillora
