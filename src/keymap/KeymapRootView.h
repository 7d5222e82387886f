#pragma once

#include "common/KeymapMode.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace quillora {

class AppIconCache;
class AppLocalization;
class AppStore;
class Clock;
class KeyboardBoardView;
class KeymapHeaderView;
class KeymapModeTransition;
class KeymapModel;
class KeymapPreviewLayer;
class KeymapUpdateLink;
class Scheduler;
class SettingsStore;
class UpdateController;

namespace platform {
struct Platform;
}

/// Everything the Keymap's panel shows, back to front: the dark backdrop (a click on it hides
/// the Keymap), the header row above the keyboard scaled to fit the panel and centred with it,
/// the update link over the keyboard's leading corner while a downloaded update waits, and the
/// held-key card over all of it.
///
/// It keeps the model's `showsFullFavoriteKeyboard` and `windowPreviewsEnabled` in step with the
/// mode and the settings, and draws the keyboard's case transparent when the setting asks and
/// the favourites do not need the whole keyboard. The interface language sets the locale and
/// mirrors the header and the update link, never the keyboard. A change of mode cross-fades the
/// keyboard and header while the model allows it. Main thread only.
class KeymapRootView : public QWidget {
    Q_OBJECT
public:
    static constexpr double BackdropOpacity = 0.72;
    static constexpr double HeaderRowHeight = 52;
    static constexpr double UpdateRowLift = 40;

    struct Services {
        AppIconCache& icons;
        platform::Platform& platform;
        Scheduler& scheduler;
        const Clock& clock;
    };

    /// Where everything goes in a panel, in the panel's coordinates.
    struct Layout {
        /// Points per board unit.
        double scale = 0;
        /// Between the header row and the board.
        double spacing = 0;
        /// The header at its ideal size, centred in its 52-point row.
        QRectF header;
        QRectF board;
        /// The update link at the leading edge of a row as wide as the board, 40 points above
        /// the board's top edge.
        QRectF updateLink;
        bool operator==(const Layout&) const = default;
    };

    /// min(0.72 × height ÷ 1562, 0.86 × width ÷ 3635): the board fills at most 72 % of the
    /// panel's height and 86 % of its width.
    static double boardScale(const QSizeF& panel);
    /// The column of the header row over the board, centred in `panel`; `header` and
    /// `updateLink` are their ideal sizes.
    static Layout layout(const QSizeF& panel, const QSizeF& header, const QSizeF& updateLink,
                         Qt::LayoutDirection direction);

    /// `onDismiss` hides the Keymap.
    KeymapRootView(KeymapModel& model, AppStore& appStore, SettingsStore& settings, UpdateController& updateController,
                   AppLocalization& localization, std::function<void()> onDismiss, const Services& services,
                   QWidget* parent = nullptr);
    ~KeymapRootView() override;

    /// The chassis is drawn transparent: the setting is on, and outside favourites mode, or in it
    /// with at least one favourite while the assigned keys (not the whole keyboard) show.
    bool transparentKeyboardFrame() const;

    /// The header's mode menu is open.
    bool isModeMenuPresented() const;
    void setModeMenuPresented(bool presented);

    /// One step of bounded cost towards a first showing at `pixelRatio` device pixels per point
    /// that only copies what is drawn: the board's layer, about a row of keys at a time. True
    /// once nothing is left to draw; a cache whose inputs did not change is kept as it is.
    bool prepareCachesStep(double pixelRatio);

    const Layout& currentLayout() const { return m_layout; }
    KeyboardBoardView& board() const { return *m_board; }
    KeymapHeaderView& header() const { return *m_header; }
    KeymapUpdateLink& updateLink() const { return *m_updateLink; }
    KeymapPreviewLayer& previewLayer() const { return *m_previewLayer; }
    KeymapModeTransition& modeTransition() const { return *m_transition; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyLanguage();
    void relayout();
    void refreshBoard();
    void syncWindowPreviewsSetting();
    void modeWillChange(KeymapMode next);
    void modeChanged();
    /// `area` (this view's coordinates) of `view` alone, at the screen's density, drawn into
    /// `buffer` (kept from one fade to the next, grown when too small).
    QRect takePicture(QWidget& view, const QRect& area, QImage& buffer) const;

    KeymapModel& m_model;
    SettingsStore& m_settings;
    AppLocalization& m_localization;
    std::function<void()> m_onDismiss;
    Services m_services;

    KeyboardBoardView* m_board = nullptr;
    KeymapHeaderView* m_header = nullptr;
    KeymapUpdateLink* m_updateLink = nullptr;
    KeymapModeTransition* m_transition = nullptr;
    KeymapPreviewLayer* m_previewLayer = nullptr;

    Layout m_layout;
    bool m_hadFavorites = false;
    bool m_pressedOnBackdrop = false;
    // A mode change that fades: what it started from, in pictures of the few views that change
    // outside the keyboard.
    bool m_fading = false;
    QImage m_headerBefore;
    QRect m_headerBeforeArea;
    QImage m_headerAfter;
    QImage m_thumbnailsBefore;
    QRect m_thumbnailsBeforeArea;
};

} // namespace quillora
