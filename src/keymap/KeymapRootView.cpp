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

double KeymapRootView::boardScale(const QSizeF& panel)
{
    const double s = std::min(HeightShare * panel.height() / KeyboardBoardView::BoardHeight,
                              WidthShare * panel.width() / KeyboardBoardView::BoardWidth);
    return std::max(s, 0.0);
}

KeymapRootView::Layout KeymapRootView::layout(const QSizeF& panel, const QSizeF& header, const QSizeF& updateLink,
                                              Qt::LayoutDirection direction)
{
    Layout l;
    l.scale = boardScale(panel);
    l.spacing = std::max(SpacingPerScale * l.scale, MinimumSpacing);
    const QSizeF board(KeyboardBoardView::BoardWidth * l.scale, KeyboardBoardView::BoardHeight * l.scale);
    const double columnHeight = HeaderRowHeight + l.spacing + board.height();
    const double top = (panel.height() - columnHeight) / 2;
    l.header = QRectF((panel.width() - header.width()) / 2, top + (HeaderRowHeight - header.height()) / 2,
                      header.width(), header.height());
    l.board = QRectF(QPointF((panel.width() - board.width()) / 2, top + HeaderRowHeight + l.spacing), board);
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
    m_board->setOnHideWindowFromKeymap([this](const KeymapWindow& window) { m_model.hideFromKeymap(window); });
    m_board->setOnDismiss(dismiss);
    m_header = new KeymapHeaderView(m_model, m_settings, services.icons, *platform.urlOpener, dismiss, this);
    // The header's own gaps are part of it, not of the backdrop.
    m_header->setAttribute(Qt::WA_NoMousePropagation);
    m_transition = new KeymapModeTransition(services.scheduler, services.clock, this);
    m_updateLink = new KeymapUpdateLink(updateController, services.scheduler, dismiss, this);
    m_previewLayer =
        new KeymapPreviewLayer(m_model.previewState(), services.icons, services.scheduler, services.clock, this);
    // Back to front as created; the header lies over the board, whose thumbnails may reach it.
    m_header->installEventFilter(this);
    m_updateLink->installEventFilter(this);

    connect(&m_model, &KeymapModel::modeChanged, this, &KeymapRootView::modeChanged);
    connect(&m_model, &KeymapModel::showsFullFavoriteKeyboardChanged, this, &KeymapRootView::refreshBoard);
    connect(&m_model, &KeymapModel::favoriteAppIDsByKeyCodeChanged, this, [this] {
        const bool has = !m_model.favoriteAppIDsByKeyCode().isEmpty();
        const bool became = has && !m_hadFavorites;
        m_hadFavorites = has;
        // The first favourite keeps the whole keyboard on screen for the next one.
        if (became && m_model.mode() == KeymapMode::favorites)
            m_model.setShowsFullFavoriteKeyboard(true);
        refreshBoard();
    });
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

    m_hadFavorites = !m_model.favoriteAppIDsByKeyCode().isEmpty();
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
    m_layout = layout(panel, QSizeF(m_header->sizeHint()), QSizeF(m_updateLink->sizeHint()), layoutDirection());
    // The board view spans the panel: the thumbnails may go anywhere in it.
    m_board->setGeometry(rect());
    m_board->setOverlaySize(panel);
    m_board->setBoardGeometry(m_layout.board);
    m_header->setGeometry(m_layout.header.toRect());
    m_updateLink->setGeometry(m_layout.updateLink.toRect());
    m_previewLayer->setGeometry(rect());
}

void KeymapRootView::modeWillChange()
{
    m_transition->finish();
    m_fadeFrom = QImage();
    if (!m_model.allowsModeAnimation() || !isVisible())
        return;
    m_fadeArea = columnArea();
    m_fadeFrom = columnPicture(m_fadeArea);
}

void KeymapRootView::modeChanged()
{
    m_model.setShowsFullFavoriteKeyboard(false);
    refreshBoard();
    relayout();
    if (m_fadeFrom.isNull())
        return;
    const QImage old = std::exchange(m_fadeFrom, QImage());
    const QRect area = m_fadeArea.united(columnArea());
    const QImage to = columnPicture(area);
    // The old picture grows to the same area, the backdrop around it.
    QImage from = backdropPicture(area.size());
    {
        QPainter p(&from);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(m_fadeArea.topLeft() - area.topLeft(), old);
    }
    m_transition->setGeometry(area);
    setColumnVisible(false);
    m_transition->start(from, to, [this] { setColumnVisible(true); });
}

QRect KeymapRootView::columnArea() const
{
    // What the board draws: its case, its keys and the thumbnails, which may lie anywhere.
    QRectF drawn = QRectF(m_header->geometry());
    for (QObject* child : m_board->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isHidden())
            continue;
        if (widget == m_board->thumbnailLayer())
            drawn |= QRectF(widget->childrenRect().translated(widget->pos() + m_board->pos()));
        else
            drawn |= QRectF(widget->geometry().translated(m_board->pos()));
    }
    return drawn.toAlignedRect().intersected(rect());
}

QImage KeymapRootView::backdropPicture(const QSize& size) const
{
    const qreal ratio = devicePixelRatioF();
    QImage picture((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor::fromRgbF(0, 0, 0, BackdropOpacity));
    return picture;
}

QImage KeymapRootView::columnPicture(const QRect& area) const
{
    QImage picture = backdropPicture(area.size());
    QPainter p(&picture);
    const QPoint offset = -area.topLeft();
    m_board->render(&p, m_board->pos() + offset, QRegion(area.translated(-m_board->pos())), QWidget::DrawChildren);
    m_header->render(&p, m_header->pos() + offset, QRegion(), QWidget::DrawChildren);
    return picture;
}

void KeymapRootView::setColumnVisible(bool visible)
{
    m_board->setVisible(visible);
    m_header->setVisible(visible);
}

bool KeymapRootView::event(QEvent* event)
{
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
        if (header != m_layout.header.size() || link != m_layout.updateLink.size())
            relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void KeymapRootView::paintEvent(QPaintEvent* event)
{
    // Over whatever lies behind the panel: the desktop on screen, a picture in a snapshot. A
    // running cross-fade draws the backdrop with its pictures.
    QRegion region = event->region();
    if (m_transition->isRunning())
        region -= m_transition->geometry();
    QPainter p(this);
    for (const QRect& rect : region)
        p.fillRect(rect, QColor::fromRgbF(0, 0, 0, BackdropOpacity));
}

void KeymapRootView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void KeymapRootView::showEvent(QShowEvent*)
{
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
    event->accept();
}

void KeymapRootView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click =
        m_pressedOnBackdrop && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressedOnBackdrop = false;
    event->accept();
    if (click && m_onDismiss) {
        const auto action = m_onDismiss;
        action();
    }
}

} // namespace quillora
