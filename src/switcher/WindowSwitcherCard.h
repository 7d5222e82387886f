#pragma once

#include "switcher/WindowSwitcherCardData.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPainterPath;

namespace quillora {

class AppIconCache;
class Clock;
class Scheduler;
class ValueAnimator;
class WindowSwitcherAppIcon;

/// One window on the window switcher's rail: its picture over an info row with the
/// application's icon, the title, the application's name and, for a window not on screen, a
/// marker. Without a picture the application's icon stands in, with an optional note; a picture
/// that arrives while the card shows fades in. The selected card carries an accent tint and a
/// white outline. A click calls `onClick`; there is no hover highlight. Its size is fixed by the
/// preview's: (width + 16) by (preview height + 58).
///
/// The card is drawn in layers at the density it is shown at, each made once and kept until
/// what it shows changes: the panel with its texts, the picture scaled to its place, and the two
/// together as the unselected card shows them. The selection's tint and outline are layers made
/// once per card size. A change repaints only the part it touches.
class WindowSwitcherCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double selectedPictureOpacity = 1.0;
    static constexpr double unselectedPictureOpacity = 0.65;
    static constexpr double previewIconOpacity = 0.72;
    static constexpr double previewBackdropOpacity = 0.44;
    static constexpr double selectionTintOpacity = 0.18;
    static constexpr double titlePointSize = 13;
    /// Seconds a picture that arrives takes to fade in.
    static constexpr double pictureFadeDuration = 0.2;

    WindowSwitcherCard(AppIconCache& icons, Scheduler& scheduler, const Clock& clock, QWidget* parent = nullptr);
    ~WindowSwitcherCard() override;

    const WindowSwitcherCardData& window() const { return m_window; }
    void setWindow(const WindowSwitcherCardData& window);
    /// A picture where there was none fades in while the card shows; a null image is none.
    void setImage(const std::optional<QImage>& image);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    /// The preview area's size; the card takes its outer size from it.
    void setPreviewSize(double width, double previewHeight);
    void setPreviewUnavailableText(const std::optional<QString>& text);
    /// How far the picture has faded in, 0 to 1.
    double pictureFade() const { return m_pictureFade; }
    /// Drops the layers; the card draws them again when it next shows. The rail calls it for
    /// cards far from the visible part, so that a long list keeps few pictures in memory.
    void releaseLayers();
    /// Draws the layers for `ratio` device pixels per point ahead of the card's first frame
    /// (the rail does so in a quiet turn for cards about to scroll into view).
    void prepareLayers(double ratio);
    bool hasLayers() const { return !m_base.isNull(); }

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
    enum Layer { base = 1, picture = 2, composed = 4, all = 7 };

    /// `rect`, given left to right, as this card lays it out.
    QRectF directed(const QRectF& rect) const;
    void layoutParts();
    /// Marks `layers` out of date and repaints `area` (the whole card when empty).
    void changed(int layers, const QRectF& area = {});
    void setPictureFade(double fade);
    /// Brings the layers up to date for `ratio` device pixels per point; the composed one only
    /// `withComposed`.
    void makeLayers(double ratio, bool withComposed);
    /// The selection's tint (`behind`) or outline for a card of `outer` size.
    static const QImage& selectionLayer(const QSizeF& outer, double ratio, bool behind);
    /// The selection's tint behind the card and its outline over it, when selected.
    void paintSelection(QPainter& p, bool behind) const;
    static void drawSelection(QPainter& p, const QSizeF& outer, bool behind);
    /// The panel: material, the preview's backdrop (and note), the info row.
    void paintBase(QPainter& p) const;
    /// The picture fitted into the preview, clipped to the panel.
    void paintPicture(QPainter& p, double opacity) const;
    QPainterPath panelShape() const;
    double pictureOpacity() const { return m_selected ? selectedPictureOpacity : unselectedPictureOpacity; }

    WindowSwitcherCardData m_window;
    std::optional<QImage> m_image;
    bool m_selected = false;
    double m_width = 0;
    double m_previewHeight = 0;
    std::optional<QString> m_note;
    bool m_pressed = false;
    double m_pictureFade = 1;
    std::unique_ptr<ValueAnimator> m_fade;
    // The layers, at `m_layerRatio` device pixels per point; `m_stale` holds the out-of-date ones.
    double m_layerRatio = 0;
    int m_stale = all;
    QImage m_base;
    /// Covers the preview's whole device pixels, from its top left corner.
    QImage m_picture;
    /// The card unselected: the panel with the picture at its dimmed opacity.
    QImage m_composed;
    WindowSwitcherAppIcon* m_previewIcon;
    WindowSwitcherAppIcon* m_infoIcon;
};

} // namespace quillora
