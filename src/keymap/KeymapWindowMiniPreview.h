#pragma once

#include "keymap/KeymapAccessibleButton.h"
#include "windows/KeymapWindow.h"

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace quillora {

class AppIconCache;
class KeymapAppIcon;
class KeyPointerCursorInstaller;

/// One window thumbnail over the Keymap board: the window image on a dark ground, darkened
/// towards the bottom, with a caption of the application icon, the window title and the
/// application name; clipped to a rounded rectangle with a thin light outline and a shadow. A
/// button: a click opens the window. Every size follows the thumbnail's own size. The widget
/// is larger than the thumbnail by the shadow's reach; only the thumbnail takes clicks. Main
/// thread only.
class KeymapWindowMiniPreview : public QWidget, public KeymapAccessibleButton {
    Q_OBJECT
public:
    /// The sizes that follow the thumbnail's size W × H, in points.
    struct Metrics {
        double cornerRadius = 0;
        double iconSize = 0;
        double titleFontSize = 0;
        double appNameFontSize = 0;
        double captionSpacing = 0;
        double captionHorizontalInset = 0;
        double captionVerticalInset = 0;
        double shadowRadius = 0;
        double shadowOffsetY = 0;

        bool operator==(const Metrics&) const = default;
    };
    static Metrics metrics(const QSizeF& size);

    static constexpr double GroundOpacity = 0.62;
    static constexpr double GradientOpacity = 0.82;
    static constexpr double TitleOpacity = 0.96;
    static constexpr double AppNameOpacity = 0.68;
    static constexpr double OutlineOpacity = 0.2;
    static constexpr double ShadowOpacity = 0.42;
    static constexpr double TextLineSpacing = 1;

    /// Where everything goes in a thumbnail whose top-left corner is the origin.
    struct Layout {
        Metrics metrics;
        QRectF frame;
        /// The image scaled to cover the frame, centred (clipped to the frame when drawn).
        QRectF imageRect;
        QRectF iconRect;
        QRectF titleRect;
        QRectF appNameRect;
        /// The texts as drawn: one line each, cut at the tail.
        QString titleLine;
        QString appNameLine;

        bool operator==(const Layout&) const = default;
    };
    static Layout layout(const KeymapWindow& window, const QSizeF& imageSize, const QSizeF& size);

    /// The title's line: the window title, or the application name when the title is empty.
    static QString titleText(const KeymapWindow& window);
    /// "title, application", or the application alone when the title is empty.
    static QString accessibilityLabel(const KeymapWindow& window);
    static QFont titleFont(double size);
    static QFont appNameFont(double size);
    /// How far the shadow reaches beyond the thumbnail on each side.
    static QMarginsF shadowMargins(const QSizeF& size);

    KeymapWindowMiniPreview(AppIconCache& icons, QWidget* parent = nullptr);
    ~KeymapWindowMiniPreview() override;

    /// Shows `window` with `image` in a thumbnail `frame` (in the parent's coordinates); the
    /// widget takes the frame with the shadow's reach around it.
    void setContent(const KeymapWindow& window, const QImage& image, const QRectF& frame);
    void setOnClick(std::function<void()> action) { m_onClick = std::move(action); }

    const KeymapWindow& window() const { return m_window; }
    const QImage& image() const { return m_image; }
    /// The thumbnail in the parent's coordinates.
    const QRectF& frame() const { return m_frame; }
    const Layout& currentLayout() const { return m_layout; }
    KeyPointerCursorInstaller* cursorInstaller() const { return m_cursor; }

    bool isAccessibleButton() const override { return true; }
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// The thumbnail within this widget.
    QRectF thumbnailRect() const;

    KeymapWindow m_window;
    QImage m_image;
    QRectF m_frame;
    Layout m_layout;
    std::function<void()> m_onClick;
    bool m_isPressed = false;
    KeymapAppIcon* m_icon = nullptr;
    KeyPointerCursorInstaller* m_cursor = nullptr;
};

} // namespace quillora
