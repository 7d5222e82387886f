#pragma once

#include "common/KeyboardFinish.h"
#include "common/KeyboardKeySpec.h"
#include "common/KeymapMode.h"
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeymapAppIcon.h"
#include "windows/KeymapWindow.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillora {

class AppIconCache;
class AppStore;
class Clock;
class KeyboardKeyShadowCache;
class KeyboardKeyView;
class KeymapModel;
class KeymapWindowMiniPreviewLayer;
class Scheduler;

namespace platform {
class Application;
class EventTaps;
class HardwareInfo;
} // namespace platform

/// The Keymap's drawn keyboard: the case, one key view per key of the model's layout (kept by
/// the key's id and updated in place) and, in windows mode, the window thumbnails over them.
/// It turns clicks and right-clicks on keys into the model's actions, owns which key's popover
/// is open (the favourite picker, a key's action menu or the hide confirmation), tells the
/// model while one is, and hands the panel's area in board units to the thumbnail state.
///
/// The view covers the panel's content; the keyboard lies in `boardGeometry` within it, and the
/// thumbnails may go anywhere in the panel.
///
/// The board paints the case and the keys itself; the key views and the case view only take the
/// pointer. The case and every key at rest are drawn once, at the density of the screen, into a
/// layer that each frame copies; a key under the pointer or pressed is drawn over it, and a
/// change draws again only the part of the layer it touches. For a change of mode the board can
/// cross-fade from the layer as it was to the layer as it becomes, in the part that changed.
///
/// While nothing else happens on screen, the board draws the layers of the modes a change most
/// likely goes to (where Space goes, and the mode it came from) a few keys at a time, so that a
/// change of mode swaps layers instead of drawing every key that changed at once. Each key of such
/// a layer is drawn again when what it would show there changes. Main thread only.
class KeyboardBoardView : public QWidget {
    Q_OBJECT
public:
    static constexpr double BoardWidth = 3635;
    static constexpr double BoardHeight = 1562;

    struct Services {
        KeymapModel& model;
        AppStore& appStore;
        AppIconCache& icons;
        platform::Application& application;
        platform::HardwareInfo& hardware;
        platform::EventTaps& eventTaps;
        Scheduler& scheduler;
        const Clock& clock;
    };

    /// The keys whose popovers may show; only the one of the current mode does.
    struct Selections {
        std::optional<quint16> favorite;
        std::optional<quint16> window;
        std::optional<quint16> app;
        /// The window key whose popover asks before hiding; meaningful only while `window` is the
        /// same key.
        std::optional<quint16> confirmingWindowHide;

        bool operator==(const Selections&) const = default;
    };

    /// Points per board unit on a board `width` points wide.
    static double scale(double width) { return width / BoardWidth; }
    /// A rectangle of board units on a board drawn at `scale`, from the board's top-left corner:
    /// its size times the scale, centred at its centre times the scale.
    static QRectF scaled(const QRectF& boardRect, double scale);
    /// The whole panel (`overlaySize`) in board units, measured from the board's origin, which
    /// lies at `boardOrigin` in the panel's window; none for an empty board or panel.
    static std::optional<QRectF> thumbnailArea(const QPointF& boardOrigin, const QSizeF& overlaySize, double scale);

    explicit KeyboardBoardView(const Services& services, QWidget* parent = nullptr);
    ~KeyboardBoardView() override;

    void setKeyboardFinish(KeyboardFinish finish);
    void setTransparentKeyboardFrame(bool transparent);
    /// The size of the panel content that hosts the board.
    void setOverlaySize(const QSizeF& size);
    /// Where the keyboard lies, in this view (3635 : 1562 wide to high).
    void setBoardGeometry(const QRectF& rect);
    const QRectF& boardGeometry() const { return m_boardGeometry; }
    double currentScale() const { return scale(m_boardGeometry.width()); }

    void setOnHideWindowFromKeymap(std::function<void(const KeymapWindow&)> action)
    {
        m_onHideWindowFromKeymap = std::move(action);
    }
    void setOnDismiss(std::function<void()> action) { m_onDismiss = std::move(action); }

    const Selections& selections() const { return m_selections; }
    KeyboardKeyView* keyView(const QString& id) const { return m_keys.value(id); }
    /// None with a transparent frame.
    KeyboardChassisView* chassis() const { return m_chassis; }
    /// None outside windows mode.
    KeymapWindowMiniPreviewLayer* thumbnailLayer() const { return m_thumbnails; }

    /// A click on `key`, as the key view reports it.
    void handleClick(const KeyboardKeySpec& key);
    void handleRightClick(const KeyboardKeySpec& key);
    /// The popover binding of `key`: whether its popover shows, and the user closing it.
    bool isPickerPresented(const KeyboardKeySpec& key) const;
    void writePickerPresented(const KeyboardKeySpec& key, bool presented);
    /// What the open popover of `key` shows; none for nothing.
    QWidget* keyPopover(const KeyboardKeySpec& key);

    /// Where a key draws, in this view: its face and the margins of its shadow, lift and press.
    static QRect paintBounds(const KeyboardKeyView& key);
    /// The part of the view that the board paints opaque (the case less its corners, when its
    /// colour is opaque), for the views behind to leave out.
    QRegion opaqueRegion() const;

    /// Ahead of a showing at `pixelRatio` device pixels per point, draws into the layer a band
    /// of at most `bandHeight` points of what it lacks, from the top; true once the layer has
    /// everything (or there is nothing to draw), so that the next paint only copies it.
    bool prepareLayerBand(double pixelRatio, int bandHeight);

    /// Cross-fade of a mode change: `beginCrossFade` before the keys take the new mode `next` keeps
    /// what the layer shows wherever it changes from then on; `startCrossFade` shows it over the
    /// new layer, fading out with `setCrossFadeProgress` (0 to 1), until `endCrossFade`.
    void beginCrossFade(KeymapMode next);
    void startCrossFade();
    void setCrossFadeProgress(double progress);
    void endCrossFade();
    /// The part of the board the running cross-fade repaints; empty when none runs.
    const QRegion& crossFadeRegion() const { return m_fadeRegion; }

    /// Whether the layer of `mode` is drawn ahead and shows every key as it would be there.
    bool isDrawnAhead(KeymapMode mode) const;
    /// What of the layer the next frame must draw before it can copy it, in this view's points.
    const QRegion& layerToRedraw() const { return m_layerDirty; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildKeys();
    void refreshKeys();
    void placeBoard();
    void updateThumbnailLayer();
    void updateThumbnailArea();
    void watchAncestors();
    /// Applies `next` with the reactions that keep the selections consistent, tells the model
    /// whether a popover is open and updates the keys.
    void setSelections(Selections next);
    void dismiss();

    // The layer.
    void keyLookChanged(KeyboardKeyView* key);
    void invalidateLayer(const QRegion& region);
    void invalidateWholeLayer();
    /// A layer for `pixelRatio`, up to date within `part` (all of it when null); false when
    /// there is nothing to draw.
    bool prepareLayer(double pixelRatio, const QRect& part = QRect());
    /// Ahead of drawing the layer at `pixelRatio`, makes one of the renderings it is drawn from
    /// (the case's, then one cap look after another); false once none is missing.
    bool prepareLayerPiece(double pixelRatio);
    void drawLayer(QPainter& p, const QRegion& region);
    /// Draws `region` of a layer image afresh: the case as `caseLook` gives it, then every key
    /// that `paintKey` draws (it draws nothing of a key that the image leaves out).
    void redrawLayerRegion(QImage& image, QRegion region, const std::optional<KeyboardChassisView::Appearance>& caseLook,
                           const std::function<void(QPainter&, KeyboardKeyView*)>& paintKey) const;

    // The layers of other modes, drawn ahead.
    struct Ahead;
    void scheduleAhead(double delay);
    void workAhead();
    /// One small step of drawing `ahead`; false when there is nothing left to do.
    bool stepAhead(Ahead& ahead);
    void checkAhead(Ahead& ahead);
    void dropAhead();
    /// After a swap: what of the layer drawn ahead is out of date is drawn at the next frame.
    void settleSwap();
    /// The ahead layer of `mode`, if any.
    Ahead* aheadOf(KeymapMode mode) const;

    Services m_services;
    KeyboardFinish m_finish = KeyboardFinish::automatic;
    bool m_transparentFrame = false;
    QSizeF m_overlaySize;
    QRectF m_boardGeometry;
    std::function<void(const KeymapWindow&)> m_onHideWindowFromKeymap;
    std::function<void()> m_onDismiss;
    Selections m_selections;
    QHash<QString, KeyboardKeyView*> m_keys;
    KeyboardChassisView* m_chassis = nullptr;
    KeymapWindowMiniPreviewLayer* m_thumbnails = nullptr;
    QList<QPointer<QWidget>> m_watchedAncestors;
    // One rendering per kind of key, shared by all of them.
    std::unique_ptr<KeyboardKeyShadowCache> m_shadows;
    // Icons of the keys, drawn once for each application and size.
    KeymapAppIcon::ArtworkCache m_artworks;

    // The keys back to front (the layout's order).
    QList<KeyboardKeyView*> m_order;
    // The keys drawn into the layer: at rest when they last changed. The others are drawn live.
    QSet<const KeyboardKeyView*> m_inLayer;
    // Device pixels (device pixel ratio `m_layerRatio`) of `m_layerRect`, in this view's points.
    QImage m_layer;
    QRect m_layerRect;
    double m_layerRatio = 0;
    // What of the layer must be drawn again before it is next copied, in this view's points.
    QRegion m_layerDirty;
    // The case the layer shows; none without a case.
    std::optional<KeyboardChassisView::Appearance> m_layerCase;
    // Where the layer is opaque, in this view's points.
    QRegion m_opaque;

    // Drawn ahead; at most one per mode.
    std::vector<std::unique_ptr<Ahead>> m_ahead;
    bool m_aheadScheduled = false;
    // The mode the keys show, and the one before it.
    std::optional<KeymapMode> m_shownMode;
    std::optional<KeymapMode> m_previousMode;
    // The layer drawn ahead that a fade swapped in (its image is the layer now), for what its keys
    // show, until the fade starts.
    std::unique_ptr<Ahead> m_swapped;

    // Collecting keeps old pixels as keys change; swapped has the whole old layer to fade from and
    // a layer drawn ahead in its place.
    enum class Fade { none, collecting, swapped, running };
    Fade m_fade = Fade::none;
    // The layer as it was, where it changed since the fade began (`m_fadeRegion`).
    QImage m_fadeFrom;
    QRegion m_fadeRegion;
    double m_fadeOpacity = 1;
};

} // namespace quillora
