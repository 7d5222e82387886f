#pragma once

#include "switcher/WindowSwitcherCardData.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace quillora {

class AppIconCache;
class WindowSwitcherAppIcon;

/// One window on the window switcher's rail: its picture over an info row with the
/// application's icon, the title, the application's name and, for a window not on screen, a
/// marker. Without a picture the application's icon stands in, with an optional note. The
/// selected card carries an accent tint and a white outline. A click calls `onClick`; there is
/// no hover highlight. Its size is fixed by the preview's: (width + 16) by (preview height + 58).
class WindowSwitcherCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double selectedPictureOpacity = 1.0;
    static constexpr double unselectedPictureOpacity = 0.65;
    static constexpr double previewIconOpacity = 0.72;
    static constexpr double previewBackdropOpacity = 0.44;
    static constexpr double selectionTintOpacity = 0.18;
    static constexpr double titlePointSize = 13;

    explicit WindowSwitcherCard(AppIconCache& icons, QWidget* parent = nullptr);

    const WindowSwitcherCardData& window() const { return m_window; }
    void setWindow(const WindowSwitcherCardData& window);
    void setImage(const std::optional<QImage>& image);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    /// The preview area's size; the card takes its outer size from it.
    void setPreviewSize(double width, double previewHeight);
    void setPreviewUnavailableText(const std::optional<QString>& text);

    /// The help text over the marker, in the interface language.
    static QString markerHelpText();
    /// "<application>, <title>", in the interface language.
    static QString accessibleNameFor(const WindowSwitcherCardData& window);

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// `rect`, given left to right, as this card lays it out.
    QRectF directed(const QRectF& rect) const;
    void layoutParts();
    void changed();
    void paintCard(QPainter& painter) const;

    WindowSwitcherCardData m_window;
    std::optional<QImage> m_image;
    bool m_selected = false;
    double m_width = 0;
    double m_previewHeight = 0;
    std::optional<QString> m_note;
    bool m_pressed = false;
    // The card drawn once and kept until something it shows changes: the rail repaints every
    // frame while it scrolls or a swipe runs, and the clipped panel and a scaled full capture
    // would cost more than the frame.
    QImage m_drawn;
    bool m_drawnIsCurrent = false;
    WindowSwitcherAppIcon* m_previewIcon;
    WindowSwitcherAppIcon* m_infoIcon;
};

} // namespace quillora
