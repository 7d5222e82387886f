/*
 * Builds the Keymap panel out of its children and keeps them placed, styled and in step with the
 * model and the settings. Children are created back to front: the board view, header, mode
 * transition, update link and preview layer, and each is parented to this view. relayout() turns
 * the panel size and the ideal sizes of the header and the link into a Layout. It runs on resize,
 * on a layout request, on a language change and whenever the header or the link reports a new
 * ideal size. A mode change runs in two steps: modeWillChange takes "before" pictures, then
 * modeChanged relays out, takes "after" pictures and hands them to the transition. Clicks that no
 * child takes reach the backdrop, and a full left click there calls the dismiss action.
 */
#include "keymap/KeymapRootView.h"

#include "common/AppLocalization.h"
#include "input/SettingsStore.h"
#include "keymap/AnimatedKeymapHoldHUD.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeymapHeaderView.h"
#include "keymap/KeymapModeTransition.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapPreviewLayer.h"
#include "keymap/KeymapUpdateLink.h"
#include "keymap/KeymapWindowMiniPreviewLayer.h"
#include "platform/Platform.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

constexpr double MinimumSpacing = 12;
constexpr double SpacingPerScale = 26;
constexpr double HeightShare = 0.72;
constexpr double WidthShare = 0.86;

} // namespace

// The smaller of the two ratios wins, so the board fits both the height share and the width share
// of the panel.
double KeymapRootView::boardScale(const QSizeF& panel)
{
    const double s = std::min(HeightShare * panel.height() / KeyboardBoardView::BoardHeight,
                              WidthShare * panel.width() / KeyboardBoardView::BoardWidth);
    // A panel with a negative size, such as an invalid QSizeF, gives a scale of 0 rather than a
    // negative one.
    return std::max(s, 0.0);
}

KeymapRootView::Layout KeymapRootView::layout(const QSizeF& panel, const QSizeF& header, const QSizeF& updateLink,
                                              Qt::LayoutDirection direction)
{
    Layout l;
    l.scale = boardScale(panel);
    // The gap grows with the board but never drops below 12 points. At scale 0.3 it is 26 × 0.3 =
    // 7.8, clamped to 12; at scale 0.6 it is 15.6.
    l.spacing = std::max(SpacingPerScale * l.scale, MinimumSpacing);
    const QSizeF board(KeyboardBoardView::BoardWidth * l.scale, KeyboardBoardView::BoardHeight * l.scale);
    const double columnHeight = HeaderRowHeight + l.spacing + board.height();
    // The column of header row, gap and board is centred vertically. When the column is taller
    // than the panel, top is negative and the column overflows evenly at both ends.
    const double top = (panel.height() - columnHeight) / 2;
    // The header is centred in its row. A header 32 points tall sits (52 − 32) / 2 = 10 points
    // below the column's top.
    l.header = QRectF((panel.width() - header.width()) / 2, top + (HeaderRowHeight - header.height()) / 2,
                      header.width(), header.height());
    l.board = QRectF(QPointF((panel.width() - board.width()) / 2, top + HeaderRowHeight + l.spacing), board);
    // In right-to-left layouts the link's right edge lines up with the board's right edge.
    // Otherwise its left edge lines up with the board's left edge.
    const double linkLeft = direction == Qt::RightToLeft ? l.board.right() - updateLink.width() : l.board.left();
    l.updateLink = QRectF(QPointF(linkLeft, l.board.top() - UpdateRowLift), updateLink);
    return l;
}

KeymapRootView::KeymapRootView(KeymapModel& model, AppStore& appStore, SettingsStore& settings,
                               UpdateController& updateController, AppLocalization& localization,
                               std::function<void()> onDismiss, const Services& services, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_settings(settings),
      m_localization(localization),
      m_onDismiss(std::move(onDismiss)),
      m_services(services)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The Keymap is always dark.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(28, 28, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    setPalette(dark);

    // Taken before the board and the header hear of the change, while they still show the old mode.
    connect(&m_model, &KeymapModel::modeWillChange, this, &KeymapRootView::modeWillChange);

    // The callback is copied before it is called. The running callable then stays alive even if
    // the call reassigns m_onDismiss or destroys this view.
    const auto dismiss = [this] {
        if (m_onDismiss) {
            const auto action = m_onDismiss;
            action();
        }
    };
    platform::Platform& platform = services.platform;
    m_board = new KeyboardBoardView({m_model, appStore, services.icons, *platform.application, *platform.hardwareInfo,
                                     *platform.eventTaps, services.scheduler, services.clock},
                                    this);
    // Hiding a window from the board's context is forwarded to the model.
    m_board->setOnHideWindowFromKeymap([this](const KeymapWindow& window) { m_model.hideFromKeymap(window); });
    m_board->setOnDismiss(dismiss);
    m_header = new KeymapHeaderView(m_model, m_settings, services.icons, *platform.urlOpener, dismiss, this);
    // The header's own gaps are part of it, not of the backdrop.
    m_header->setAttribute(Qt::WA_NoMousePropagation);
    m_transition = new KeymapModeTransition(services.scheduler, services.clock, this);
    m_updateLink = new KeymapUpdateLink(updateController, services.scheduler, dismiss, this);
    // The preview layer is created last, so among these siblings it stacks on top, over the board
    // and the header.
    m_previewLayer =
        new KeymapPreviewLayer(m_model.previewState(), services.icons, services.scheduler, services.clock, this);
    // Back to front as created; the header lies over the board, whose thumbnails may reach it.
    m_header->installEventFilter(this);
    m_updateLink->installEventFilter(this);

    connect(&m_model, &KeymapModel::modeChanged, this, &KeymapRootView::modeChanged);
    connect(&m_model, &KeymapModel::showsFullFavoriteKeyboardChanged, this, &KeymapRootView::refreshBoard);
    // m_hadFavorites detects the step from no favourites to some. Empty → one key in favourites
    // mode turns on the full keyboard. One → two does not, and neither does the first favourite in
    // another mode. Going back to empty and adding again triggers it again.
    connect(&m_model, &KeymapModel::favoriteAppIDsByKeyCodeChanged, this, [this] {
        const bool has = !m_model.favoriteAppIDsByKeyCode().isEmpty();
        const bool became = has && !m_hadFavorites;
        m_hadFavorites = has;
        // The first favourite keeps the whole keyboard on screen for the next one.
        if (became && m_model.mode() == KeymapMode::favorites)
            m_model.setShowsFullFavoriteKeyboard(true);
        refreshBoard();
    });
    // A new keyboard finish or frame setting drops back to the assigned-keys view before the board
    // is redrawn.
    connect(&m_settings, &SettingsStore::keyboardFinishChanged, this, [this] {
        m_model.setShowsFullFavoriteKeyboard(false);
        refreshBoard();
    });
    connect(&m_settings, &SettingsStore::transparentKeyboardFrameChanged, this, [this] {
        m_model.setShowsFullFavoriteKeyboard(false);
        refreshBoard();
    });
    connect(&m_settings, &SettingsStore::showKeymapWindowPreviewsChanged, this,
            &KeymapRootView::syncWindowPreviewsSetting);
    connect(&m_localization, &AppLocalization::languageChanged, this, &KeymapRootView::applyLanguage);

    // This starts from the model's current favourites. If it started from false, an existing set
    // of favourites would count as the first one at the next change.
    m_hadFavorites = !m_model.favoriteAppIDsByKeyCode().isEmpty();
    // applyLanguage also relays out, so the children get their first geometry here.
    applyLanguage();
    refreshBoard();
}

KeymapRootView::~KeymapRootView() = default;

bool KeymapRootView::transparentKeyboardFrame() const
{
    if (!m_settings.transparentKeyboardFrame())
        return false;
    if (m_model.mode() != KeymapMode::favorites)
        return true;
    return !m_model.showsFullFavoriteKeyboard() && !m_model.favoriteAppIDsByKeyCode().isEmpty();
}

bool KeymapRootView::isModeMenuPresented() const
{
    return m_header->isModeMenuPresented();
}

void KeymapRootView::setModeMenuPresented(bool presented)
{
    m_header->setModeMenuPresented(presented);
}

void KeymapRootView::applyLanguage()
{
    setLocale(m_localization.locale());
    setLayoutDirection(m_localization.layoutDirection());
    // The keyboard is the same keyboard in every language.
    m_board->setLayoutDirection(Qt::LeftToRight);
    // The link's text and ideal size depend on the language, so it refreshes before the relayout
    // that reads its size.
    m_updateLink->refresh();
    relayout();
}

void KeymapRootView::refreshBoard()
{
    m_board->setKeyboardFinish(m_settings.keyboardFinish());
    m_board->setTransparentKeyboardFrame(transparentKeyboardFrame());
}

void KeymapRootView::syncWindowPreviewsSetting()
{
    const bool wanted = m_settings.showKeymapWindowPreviews();
    if (m_model.windowPreviewsEnabled() == wanted)
        return;
    m_model.setWindowPreviewsEnabled(wanted);
    m_model.refreshWindowPreviewsIfPresented();
}

void KeymapRootView::relayout()
{
    const QSizeF panel(size());
    // The children's size hints serve as their ideal sizes. The layout direction decides which
    // board corner the link takes.
    m_layout = layout(panel, QSizeF(m_header->sizeHint()), QSizeF(m_updateLink->sizeHint()), layoutDirection());
    // The board view spans the panel: the thumbnails may go anywhere in it.
    m_board->setGeometry(rect());
    m_board->setOverlaySize(panel);
    m_board->setBoardGeometry(m_layout.board);
    m_header->setGeometry(m_layout.header.toRect());
    m_updateLink->setGeometry(m_layout.updateLink.toRect());
    // The preview layer spans the whole panel, so it centres the card in the panel rather than
    // over the board.
    m_previewLayer->setGeometry(rect());
}

void KeymapRootView::modeWillChange(KeymapMode next)
{
    // Any fade still running is finished first, so the pictures below show the real views.
    m_transition->finish();
    // No fade when the model forbids it or the panel is hidden. modeChanged then only relays out.
    m_fading = m_model.allowsModeAnimation() && isVisible();
    if (!m_fading)
        return;
    // Nothing is taken of the keyboard: it keeps what it showed itself. The header and the
    // thumbnails are small.
    m_headerBeforeArea = takePicture(*m_header, m_header->geometry(), m_headerBefore);
    // This is reset so that a thumbnail picture from an earlier fade is not faded again when no
    // thumbnails show now.
    m_thumbnailsBeforeArea = QRect();
    if (KeymapWindowMiniPreviewLayer* thumbnails = m_board->thumbnailLayer(); thumbnails && thumbnails->isVisible()) {
        // Only the area the thumbnails cover is captured, not the whole layer. childrenRect is in
        // the layer's coordinates, so it is moved into this view's coordinates.
        const QRect drawn = thumbnails->childrenRect().translated(thumbnails->mapTo(this, QPoint(0, 0)));
        m_thumbnailsBeforeArea = takePicture(*thumbnails, drawn, m_thumbnailsBefore);
    }
    // The board starts its own cross-fade towards the next mode while it still shows the old one.
    m_board->beginCrossFade(next);
}

void KeymapRootView::modeChanged()
{
    m_model.setShowsFullFavoriteKeyboard(false);
    refreshBoard();
    relayout();
    // std::exchange clears the flag. A later modeChanged without a preceding modeWillChange
    // therefore does not fade.
    if (!std::exchange(m_fading, false))
        return;
    const qreal ratio = devicePixelRatioF();
    // The source rectangle is in device pixels and starts at the buffer's corner, because a buffer
    // may be larger than the picture. An area of 200 × 40 at ratio 2 reads 400 × 80 pixels.
    const auto picture = [ratio](const QImage& image, const QRect& area, bool fadesIn) {
        return KeymapModeTransition::Picture{image, QRect(QPoint(0, 0), (QSizeF(area.size()) * ratio).toSize()),
                                             area.topLeft(), fadesIn};
    };
    QList<KeymapModeTransition::Picture> pictures;
    // An empty area means the header lay outside the panel, so there is nothing to fade out.
    if (!m_headerBeforeArea.isEmpty())
        pictures << picture(m_headerBefore, m_headerBeforeArea, false);
    // Taken after relayout, so the header shows the new mode at its new place.
    const QRect headerAfter = takePicture(*m_header, m_header->geometry(), m_headerAfter);
    if (!headerAfter.isEmpty())
        pictures << picture(m_headerAfter, headerAfter, true);
    if (!m_thumbnailsBeforeArea.isEmpty())
        pictures << picture(m_thumbnailsBefore, m_thumbnailsBeforeArea, false);
    // The header stays where it is and takes the pointer; the fade draws it meanwhile.
    m_header->setUpdatesEnabled(false);
    // The board's progress follows the transition's progress. On completion the header draws
    // itself again and the board leaves its fade.
    m_board->startCrossFade();
    m_transition->start(
        pictures, [this](double progress) { m_board->setCrossFadeProgress(progress); },
        [this] {
            m_header->setUpdatesEnabled(true);
            m_board->endCrossFade();
        });
}

QRect KeymapRootView::takePicture(QWidget& view, const QRect& area, QImage& buffer) const
{
    // Only the part inside this view is captured; an area fully outside gives an empty rect and no
    // drawing.
    const QRect visible = area.intersected(rect());
    if (visible.isEmpty())
        return {};
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(visible.size()) * ratio).toSize();
    // The buffer is reallocated when it is too small in either dimension or the density changed.
    // expandedTo keeps the larger of old and new in each dimension: a 400 × 80 buffer that needs
    // 300 × 120 becomes 400 × 120.
    if (buffer.width() < pixels.width() || buffer.height() < pixels.height() || buffer.devicePixelRatio() != ratio) {
        // Grown only, so that the next fades draw into the same memory.
        buffer = QImage(pixels.expandedTo(buffer.size()), QImage::Format_ARGB32_Premultiplied);
        buffer.setDevicePixelRatio(ratio);
    }
    {
        // The used part is cleared with Source composition, so transparent replaces the old pixels
        // instead of blending over them. The rect is in logical units because the image carries
        // the device pixel ratio.
        QPainter clear(&buffer);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(QRectF(QPointF(0, 0), QSizeF(pixels) / ratio), Qt::transparent);
    }
    const QPoint origin = view.mapTo(this, QPoint(0, 0));
    // The view is drawn at the buffer's origin. The region is in the view's own coordinates, so
    // only the visible part is drawn.
    view.render(&buffer, QPoint(0, 0), QRegion(visible.translated(-origin)), QWidget::DrawChildren);
    return visible;
}

bool KeymapRootView::event(QEvent* event)
{
    // Qt posts LayoutRequest when a child's size hint changes, so the column follows.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

bool KeymapRootView::eventFilter(QObject* watched, QEvent* event)
{
    // The header and the link take their ideal sizes themselves; the column follows.
    if (event->type() == QEvent::Resize && (watched == m_header || watched == m_updateLink)) {
        const QSizeF header(m_header->sizeHint());
        const QSizeF link(m_updateLink->sizeHint());
        // Relayout only when an ideal size differs from the layout's. Relayout itself sets their
        // geometry and causes another Resize, and this check ends that loop.
        if (header != m_layout.header.size() || link != m_layout.updateLink.size())
            relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void KeymapRootView::paintEvent(QPaintEvent* event)
{
    // Over whatever lies behind the panel: the desktop on screen, a picture in a snapshot. The
    // keyboard's opaque case covers its part anyway.
    QRegion region = event->region();
    if (m_board->isVisible())
        region -= m_board->opaqueRegion().translated(m_board->pos());
    QPainter p(this);
    for (const QRect& rect : region)
        p.fillRect(rect, QColor::fromRgbF(0, 0, 0, BackdropOpacity));
}

bool KeymapRootView::prepareCachesStep(double pixelRatio)
{
    // The board has six rows of keys: a band of a sixth of its height draws about one of them.
    const int band = int(std::ceil(m_board->boardGeometry().height() / 6));
    // A board 300 points tall gives bands of 50 points; at 301 points the band is ceil(50.17) =
    // 51.
    return m_board->prepareLayerBand(pixelRatio, band);
}

void KeymapRootView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void KeymapRootView::showEvent(QShowEvent*)
{
    // The setting may have changed while the panel was hidden. The sync returns early when nothing
    // differs.
    syncWindowPreviewsSetting();
}

void KeymapRootView::hideEvent(QHideEvent*)
{
    // The next showing starts from the real views, not from a picture of a fade left half done.
    m_transition->finish();
}

void KeymapRootView::mousePressEvent(QMouseEvent* event)
{
    // Whatever nothing in front takes lands on the backdrop.
    m_pressedOnBackdrop = event->button() == Qt::LeftButton;
    // Accepted, so the press does not travel on to the parent widget.
    event->accept();
}

void KeymapRootView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press on the backdrop and a left release inside the panel. Releasing
    // outside the panel cancels it.
    const bool click =
        m_pressedOnBackdrop && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressedOnBackdrop = false;
    event->accept();
    if (click && m_onDismiss) {
        // Copied before the call, as in the constructor's dismiss action.
        const auto action = m_onDismiss;
        action();
    }
}

} // namespace quillora
