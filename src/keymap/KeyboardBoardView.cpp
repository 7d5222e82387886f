#include "keymap/KeyboardBoardView.h"

#include "base/Scheduler.h"
#include "catalog/AppStore.h"
#include "common/PaintDensity.h"
#include "keymap/HardwareKeyPoster.h"
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeyboardKeyAssignedContent.h"
#include "keymap/KeyboardKeyShadowCache.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapAppPickerView.h"
#include "keymap/KeymapKeyActionMenu.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapWindowHideConfirmation.h"
#include "keymap/KeymapWindowMiniPreviewLayer.h"
#include "keymap/KeymapWindowPreviewPlacement.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

using Case = KeyboardKeySpec::Kind::Case;

constexpr quint16 rightArrow = 124;
constexpr quint16 leftArrow = 123;

bool holds(const std::optional<quint16>& selection, const std::optional<quint16>& code)
{
    return code && selection == code;
}

// Layers of other modes are drawn once things have been still this long, a slice at a time, each
// short enough to go unnoticed between two frames.
constexpr double AheadDelay = 0.05;
constexpr qint64 AheadSliceNanoseconds = 3'000'000;

/// What `inputs` become in `mode` with the model's bindings; the popover flag is the caller's.
KeyboardKeyView::Inputs inputsIn(KeyboardKeyView::Inputs inputs, KeymapMode mode, const KeymapModel& model,
                                 const QList<ApplicationItem>& apps)
{
    const std::optional<quint16> code = inputs.spec.keyCode;
    inputs.window.reset();
    inputs.runningApp.reset();
    inputs.favoriteApp.reset();
    inputs.favoriteIsRunning = false;
    if (code) {
        if (const auto window = model.windowsByKeyCode().constFind(*code); window != model.windowsByKeyCode().constEnd())
            inputs.window = *window;
        if (const auto app = model.appsByKeyCode().constFind(*code); app != model.appsByKeyCode().constEnd())
            inputs.runningApp = *app;
        inputs.favoriteApp = model.favoriteApp(*code, apps);
        inputs.favoriteIsRunning = inputs.favoriteApp && model.isFavoriteRunning(*inputs.favoriteApp);
    }
    inputs.mode = mode;
    inputs.isCapsLockOn = model.isCapsLockOn();
    return inputs;
}

} // namespace

// A layer of another mode. Each key keeps what it would show there and how the image shows it,
// so that what changed since is drawn again, and a swap knows which keys it still has to draw.
struct KeyboardBoardView::Ahead {
    explicit Ahead(KeymapMode m)
        : mode(m)
    { }

    struct Key {
        KeyboardKeyView::Inputs inputs;
        // What the key's binding draws, one of `contents`.
        KeyboardKeyAssignedContent* content = nullptr;
        // The key at rest in that mode.
        KeyboardKeyView::Look wanted;
        // As the image shows it; none while it is not drawn there.
        std::optional<KeyboardKeyView::Look> drawn;
    };

    KeymapMode mode;
    QImage image;
    std::optional<KeyboardChassisView::Appearance> caseLook;
    QHash<const KeyboardKeyView*, Key> keys;
    std::vector<std::unique_ptr<KeyboardKeyAssignedContent>> contents;
    // The wanted looks follow the model.
    bool checked = false;
    // The image holds the case; while `fromScratch`, the keys before `next` in the board's order
    // are drawn on it, and the others are not yet.
    bool caseDrawn = false;
    bool fromScratch = true;
    qsizetype next = 0;
};

QRectF KeyboardBoardView::scaled(const QRectF& boardRect, double scale)
{
    return KeymapWindowMiniPreviewLayer::frameInPoints(boardRect, scale);
}

std::optional<QRectF> KeyboardBoardView::thumbnailArea(const QPointF& boardOrigin, const QSizeF& overlaySize,
                                                       double scale)
{
    if (!(scale > 0))
        return std::nullopt;
    const QRectF area(-boardOrigin.x() / scale, -boardOrigin.y() / scale, overlaySize.width() / scale,
                      overlaySize.height() / scale);
    if (!(area.width() > 0) || !(area.height() > 0))
        return std::nullopt;
    return area;
}

KeyboardBoardView::KeyboardBoardView(const Services& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_shadows(std::make_unique<KeyboardKeyShadowCache>())
{
    KeymapModel& model = m_services.model;
    connect(&model, &KeymapModel::layoutChanged, this, &KeyboardBoardView::rebuildKeys);
    connect(&model, &KeymapModel::modeChanged, this, [this] {
        setSelections({});
        updateThumbnailLayer();
        refreshKeys();
    });
    connect(&model, &KeymapModel::windowPageIndexChanged, this, [this] {
        Selections next = m_selections;
        next.window.reset();
        next.confirmingWindowHide.reset();
        setSelections(next);
    });
    for (auto signal : {&KeymapModel::windowsByKeyCodeChanged, &KeymapModel::appsByKeyCodeChanged,
                        &KeymapModel::favoriteAppIDsByKeyCodeChanged, &KeymapModel::runningAppIDsChanged})
        connect(&model, signal, this, [this] {
            if (m_thumbnails)
                m_thumbnails->setWindows(m_services.model.windowsByKeyCode());
            refreshKeys();
        });
    connect(&model, &KeymapModel::isCapsLockOnChanged, this, &KeyboardBoardView::refreshKeys);
    connect(&m_services.appStore, &AppStore::appsChanged, this, &KeyboardBoardView::refreshKeys);

    m_chassis = new KeyboardChassisView(m_services.hardware, this);
    // The board draws the case with the keys.
    m_chassis->setUpdatesEnabled(false);
    rebuildKeys();
    updateThumbnailLayer();
}

KeyboardBoardView::~KeyboardBoardView() = default;

void KeyboardBoardView::setKeyboardFinish(KeyboardFinish finish)
{
    if (finish == m_finish)
        return;
    m_finish = finish;
    placeBoard();
    refreshKeys();
}

void KeyboardBoardView::setTransparentKeyboardFrame(bool transparent)
{
    if (transparent == m_transparentFrame)
        return;
    m_transparentFrame = transparent;
    if (m_transparentFrame) {
        delete m_chassis;
        m_chassis = nullptr;
    } else {
        m_chassis = new KeyboardChassisView(m_services.hardware, this);
        m_chassis->setUpdatesEnabled(false);
        m_chassis->lower();
        m_chassis->show();
    }
    placeBoard();
    refreshKeys();
}

void KeyboardBoardView::setOverlaySize(const QSizeF& size)
{
    m_overlaySize = size;
    updateThumbnailArea();
}

void KeyboardBoardView::setBoardGeometry(const QRectF& rect)
{
    if (rect == m_boardGeometry)
        return;
    m_boardGeometry = rect;
    placeBoard();
    updateThumbnailArea();
}

void KeyboardBoardView::placeBoard()
{
    const double s = currentScale();
    const QPointF origin = m_boardGeometry.topLeft();
    QRect layerRect;
    bool moved = false;
    if (m_chassis) {
        const QRect before = m_chassis->geometry();
        const double radius = m_chassis->chassisCornerRadius();
        m_chassis->setFinish(m_finish);
        m_chassis->setCornerRadius(KeyboardChassisView::cornerRadius(m_boardGeometry.width()));
        m_chassis->setOutlineGeometry(m_boardGeometry.toRect());
        moved = before != m_chassis->geometry() || radius != m_chassis->chassisCornerRadius();
        layerRect = m_chassis->geometry();
    }
    for (KeyboardKeyView* key : std::as_const(m_order)) {
        const QRect face = scaled(key->inputs().spec.frame, s).translated(origin).toRect();
        moved = moved || face != key->geometry();
        key->setGeometry(face);
        layerRect |= paintBounds(*key);
    }
    // A key or the case in another place: the layer is drawn anew; of another size, nothing of
    // the old one is of use, not even to fade from.
    if (layerRect != m_layerRect) {
        endCrossFade();
        m_layerRect = layerRect;
        invalidateWholeLayer();
    } else if (moved) {
        invalidateWholeLayer();
    }
    if (m_thumbnails) {
        m_thumbnails->setGeometry(rect());
        m_thumbnails->setScale(s);
        m_thumbnails->setBoardOrigin(origin);
    }
}

void KeyboardBoardView::rebuildKeys()
{
    const KeyboardLayout& layout = m_services.model.layout();
    QHash<QString, KeyboardKeyView*> kept;
    for (const KeyboardKeySpec& spec : layout.keys) {
        KeyboardKeyView* key = m_keys.take(spec.id);
        if (!key) {
            key = new KeyboardKeyView(m_services.icons, m_services.scheduler, m_services.clock, nullptr, this);
            // The board draws the key; the key takes the pointer and says when its look changes.
            key->setUpdatesEnabled(false);
            key->setOnLookChange([this, key] { keyLookChanged(key); });
            m_inLayer.insert(key);
            key->setShadowCache(m_shadows.get());
            key->setArtworkCache(&m_artworks);
            key->setOnClick([this, key] { handleClick(key->inputs().spec); });
            key->setOnRightClick([this, key] { handleRightClick(key->inputs().spec); });
            key->setOnPickerPresentedChange(
                [this, key](bool presented) { writePickerPresented(key->inputs().spec, presented); });
            key->setPicker([this, key] { return keyPopover(key->inputs().spec); });
            key->show();
        }
        KeyboardKeyView::Inputs inputs = key->inputs();
        inputs.spec = spec;
        key->setInputs(inputs);
        // In the layout's order, later keys above.
        key->raise();
        kept.insert(spec.id, key);
    }
    // Keys of another layout; not one of them is in the middle of its own click here.
    for (KeyboardKeyView* gone : std::as_const(m_keys))
        m_inLayer.remove(gone);
    dropAhead();
    qDeleteAll(m_keys);
    m_keys = kept;
    m_order.clear();
    for (const KeyboardKeySpec& spec : layout.keys)
        if (KeyboardKeyView* key = m_keys.value(spec.id); key && !m_order.contains(key))
            m_order.append(key);
    if (m_thumbnails)
        m_thumbnails->raise();
    placeBoard();
    refreshKeys();
}

void KeyboardBoardView::refreshKeys()
{
    KeymapModel& model = m_services.model;
    const QList<ApplicationItem>& apps = m_services.appStore.apps();
    for (KeyboardKeyView* key : std::as_const(m_order)) {
        KeyboardKeyView::Inputs inputs = inputsIn(key->inputs(), model.mode(), model, apps);
        inputs.keyboardFinish = m_finish;
        inputs.transparentKeyboardFrame = m_transparentFrame;
        inputs.isPickerPresented = isPickerPresented(inputs.spec);
        key->setPressState(&model.keyPressStates().stateFor(inputs.spec.keyCode));
        key->setInputs(inputs);
    }
    if (m_shownMode != model.mode()) {
        m_previousMode = m_shownMode;
        m_shownMode = model.mode();
    }
    // What the other modes would show may have changed as well.
    for (const std::unique_ptr<Ahead>& ahead : m_ahead)
        ahead->checked = false;
    scheduleAhead(AheadDelay);
}

void KeyboardBoardView::updateThumbnailLayer()
{
    const bool wanted = m_services.model.mode() == KeymapMode::windows;
    if (wanted == (m_thumbnails != nullptr))
        return;
    if (!wanted) {
        // Qt repaints the place a child leaves as it is deleted, hidden or not; the layer spans
        // the panel, so it leaves none.
        m_thumbnails->setGeometry(QRect());
        delete m_thumbnails;
        m_thumbnails = nullptr;
        return;
    }
    m_thumbnails = new KeymapWindowMiniPreviewLayer(m_services.model.windowPreviews(), m_services.icons, this);
    m_thumbnails->setWindows(m_services.model.windowsByKeyCode());
    m_thumbnails->setOnOpenWindow(
        [this](const KeymapWindow& window) { m_services.model.activate(window, [this] { dismiss(); }); });
    // It shows itself once it has thumbnails.
    m_thumbnails->raise();
    placeBoard();
}

void KeyboardBoardView::updateThumbnailArea()
{
    if (!isVisible())
        return;
    QWidget* top = window();
    const QPointF origin = top == this ? m_boardGeometry.topLeft() : mapTo(top, m_boardGeometry.topLeft());
    const auto area = thumbnailArea(origin, m_overlaySize, currentScale());
    if (!area)
        return;
    KeymapWindowPreviewState& previews = m_services.model.windowPreviews();
    if (exactlyEqual(*area, previews.boardBounds()))
        return;
    previews.setBoardBounds(*area);
    m_services.model.refreshWindowPreviewsIfPresented();
}

void KeyboardBoardView::watchAncestors()
{
    for (const QPointer<QWidget>& ancestor : std::as_const(m_watchedAncestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_watchedAncestors.clear();
    // A move of any ancestor below the window moves the board within the window.
    for (QWidget* ancestor = parentWidget(); ancestor && !ancestor->isWindow(); ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watchedAncestors.append(ancestor);
    }
}

bool KeyboardBoardView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::ParentChange)
        updateThumbnailArea();
    if (event->type() == QEvent::ParentChange)
        watchAncestors();
    return QWidget::eventFilter(watched, event);
}

void KeyboardBoardView::resizeEvent(QResizeEvent*)
{
    placeBoard();
    updateThumbnailArea();
}

void KeyboardBoardView::moveEvent(QMoveEvent*)
{
    updateThumbnailArea();
}

void KeyboardBoardView::showEvent(QShowEvent*)
{
    watchAncestors();
    updateThumbnailArea();
    scheduleAhead(AheadDelay);
}

void KeyboardBoardView::hideEvent(QHideEvent*)
{
    // Off screen no popover of the board is open, and none comes back with the board.
    setSelections({});
    m_services.model.setAppPickerPresented(false);
}

void KeyboardBoardView::dismiss()
{
    if (m_onDismiss) {
        const auto action = m_onDismiss;
        action();
    }
}

void KeyboardBoardView::setSelections(Selections next)
{
    if (!next.window)
        next.confirmingWindowHide.reset();
    const Selections previous = m_selections;
    m_selections = next;
    if (previous.favorite != next.favorite || previous.window != next.window || previous.app != next.app)
        m_services.model.setAppPickerPresented(next.favorite || next.window || next.app);
    refreshKeys();
    // The same popover turns from the menu into the confirmation and back.
    if (next.window && previous.window == next.window && previous.confirmingWindowHide != next.confirmingWindowHide)
        for (KeyboardKeyView* key : std::as_const(m_keys))
            if (key->inputs().spec.keyCode == next.window)
                key->reloadPicker();
}

QRect KeyboardBoardView::paintBounds(const KeyboardKeyView& key)
{
    return key.geometry().marginsAdded(KeyboardKeyView::paintMargins(QSizeF(key.size())));
}

QRegion KeyboardBoardView::opaqueRegion() const
{
    if (!m_chassis)
        return {};
    return m_chassis->opaqueRegion(m_chassis->currentAppearance()).translated(m_chassis->pos());
}

void KeyboardBoardView::keyLookChanged(KeyboardKeyView* key)
{
    const QRect bounds = paintBounds(*key);
    const bool atRest = key->isAtRest();
    const bool wasInLayer = m_inLayer.contains(key);
    if (atRest)
        m_inLayer.insert(key);
    else
        m_inLayer.remove(key);
    // A key that changes at rest, comes to rest or leaves it changes the layer; a key on the
    // move (the lift, a press) is only drawn again over it.
    const bool layerChanges = atRest || wasInLayer;
    if (layerChanges && m_fade == Fade::swapped)
        // The layer drawn ahead shows the key as it now is, or is put right as the fade starts.
        m_fadeRegion += bounds & m_layerRect;
    else if (layerChanges)
        invalidateLayer(bounds);
    // While a mode change is under way the screen keeps the old layer; its fade repaints.
    if (!layerChanges || (m_fade != Fade::collecting && m_fade != Fade::swapped))
        update(bounds);
}

void KeyboardBoardView::invalidateLayer(const QRegion& region)
{
    const QRegion changed = region & m_layerRect;
    if (changed.isEmpty())
        return;
    if (m_fade == Fade::collecting) {
        // What the screen showed there, before it is drawn again: the picture the new one
        // fades in over.
        const QRegion fresh = changed - m_fadeRegion;
        QPainter keep(&m_fadeFrom);
        keep.setCompositionMode(QPainter::CompositionMode_Source);
        keep.translate(-m_layerRect.topLeft());
        for (const QRect& r : fresh)
            drawImagePixels(keep, r.topLeft(), m_layer,
                            QRect((QPointF(r.topLeft() - m_layerRect.topLeft()) * m_layerRatio).toPoint(),
                                  (QSizeF(r.size()) * m_layerRatio).toSize()));
        m_fadeRegion += fresh;
    } else if (m_fade == Fade::swapped) {
        // The whole old layer is kept to fade from.
        m_fadeRegion += changed;
    }
    m_layerDirty += changed;
}

void KeyboardBoardView::invalidateWholeLayer()
{
    // The keys lie elsewhere in the layer: nothing drawn ahead fits any more.
    dropAhead();
    invalidateLayer(m_layerRect);
    if (m_fade != Fade::collecting && m_fade != Fade::swapped)
        update(m_layerRect);
}

bool KeyboardBoardView::prepareLayerBand(double pixelRatio, int bandHeight)
{
    // The renderings the bands copy from are made first, one to a step: made within the first
    // band they would make it several times as long as the others.
    if (prepareLayerPiece(pixelRatio))
        return false;
    // At a density that is not a whole number a band's edge would cut device pixels in two: the
    // layer is then drawn whole.
    const QRect dirty = m_layerDirty.boundingRect();
    const bool whole = dirty.isEmpty() || pixelRatio != std::round(pixelRatio);
    const QRect band(dirty.left(), dirty.top(), dirty.width(), std::max(1, bandHeight));
    if (!prepareLayer(pixelRatio, whole ? QRect() : band))
        return true;
    return m_layerDirty.isEmpty();
}

bool KeyboardBoardView::prepareLayerPiece(double pixelRatio)
{
    if (m_layerRect.isEmpty())
        return false;
    const QSize pixels(int(std::ceil(m_layerRect.width() * pixelRatio)),
                       int(std::ceil(m_layerRect.height() * pixelRatio)));
    std::optional<KeyboardChassisView::Appearance> caseNow;
    if (m_chassis)
        caseNow = m_chassis->currentAppearance();
    // A layer that is complete needs nothing made.
    const QRegion toDraw = m_layer.size() != pixels || m_layerRatio != pixelRatio || caseNow != m_layerCase
        ? QRegion(m_layerRect)
        : m_layerDirty;
    if (toDraw.isEmpty())
        return false;
    if (m_chassis && m_chassis->preparePiece(*caseNow, pixelRatio))
        return true;
    for (KeyboardKeyView* key : std::as_const(m_order))
        if (m_inLayer.contains(key) && toDraw.intersects(paintBounds(*key)) && key->prepareCap(pixelRatio))
            return true;
    return false;
}

bool KeyboardBoardView::prepareLayer(double pixelRatio, const QRect& part)
{
    if (m_layerRect.isEmpty())
        return false;
    const QSize pixels(int(std::ceil(m_layerRect.width() * pixelRatio)),
                       int(std::ceil(m_layerRect.height() * pixelRatio)));
    if (m_layer.size() != pixels || m_layerRatio != pixelRatio) {
        // Another size or density: nothing of the old layer is of use, not even to fade from.
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(pixelRatio);
        m_layerRatio = pixelRatio;
        m_layerDirty = m_layerRect;
        endCrossFade();
        scheduleAhead(AheadDelay);
    }
    // The automatic finish follows what the Mac says now.
    std::optional<KeyboardChassisView::Appearance> caseNow;
    if (m_chassis)
        caseNow = m_chassis->currentAppearance();
    if (caseNow != m_layerCase) {
        m_layerCase = caseNow;
        invalidateLayer(m_layerRect);
        m_opaque = m_chassis ? m_chassis->opaqueRegion(*caseNow).translated(m_chassis->pos()) : QRegion();
    }
    // What is drawn now: all that is missing, or its part within `part`; the rest waits.
    QRegion todo = part.isNull() ? m_layerDirty : m_layerDirty & part;
    if (todo.isEmpty())
        return true;
    m_layerDirty -= todo;
    redrawLayerRegion(m_layer, todo, m_layerCase, [this](QPainter& p, KeyboardKeyView* key) {
        if (m_inLayer.contains(key))
            key->paintFace(p, QPointF(key->pos()));
    });
    return true;
}

void KeyboardBoardView::redrawLayerRegion(QImage& image, QRegion region,
                                          const std::optional<KeyboardChassisView::Appearance>& caseLook,
                                          const std::function<void(QPainter&, KeyboardKeyView*)>& paintKey) const
{
    // A ragged region makes every drawing in it go span by span; where it covers most of its
    // bounds, drawing the bounds again is cheaper, and gives the same pixels.
    const QRect bounds = region.boundingRect();
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    if (2 * area >= qint64(bounds.width()) * bounds.height())
        region = bounds;
    QPainter p(&image);
    p.translate(-m_layerRect.topLeft());
    p.setClipRegion(region);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region)
        p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_chassis && caseLook) {
        p.save();
        p.translate(m_chassis->pos());
        m_chassis->paintCase(p, *caseLook);
        p.restore();
    }
    for (KeyboardKeyView* key : std::as_const(m_order))
        if (region.intersects(paintBounds(*key)))
            paintKey(p, key);
}

void KeyboardBoardView::drawLayer(QPainter& p, const QRegion& region)
{
    const auto pixels = [this](const QRect& r) {
        return QRect((QPointF(r.topLeft() - m_layerRect.topLeft()) * m_layerRatio).toPoint(),
                     (QSizeF(r.size()) * m_layerRatio).toSize());
    };
    const QRegion area = region & m_layerRect;
    const QRegion opaque = area & m_opaque;
    // Where the case is opaque, so are both layers: a frame of the fade is written in one pass
    // where the painter allows it, instead of a copy and a blend.
    QRegion faded;
    if (m_fade == Fade::running) {
        const QRegion both = opaque & m_fadeRegion;
        if (drawCrossFadePixels(p, both, m_layerRect.topLeft(), m_layer, m_fadeFrom, m_fadeOpacity))
            faded = both;
    }
    p.save();
    // Where the case is opaque, the layer is too: its pixels are copied, not blended.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : opaque - faded)
        drawImagePixels(p, r.topLeft(), m_layer, pixels(r));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& r : area - opaque)
        drawImagePixels(p, r.topLeft(), m_layer, pixels(r));
    if (m_fade == Fade::running) {
        p.setOpacity(m_fadeOpacity);
        for (const QRect& r : (area & m_fadeRegion) - faded)
            drawImagePixels(p, r.topLeft(), m_fadeFrom, pixels(r));
    }
    p.restore();
}

void KeyboardBoardView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (!prepareLayer(paintPixelRatio(p)))
        return;
    drawLayer(p, event->region());
    // The keys under the pointer or pressed, over the layer.
    for (KeyboardKeyView* key : std::as_const(m_order))
        if (!m_inLayer.contains(key) && event->region().intersects(paintBounds(*key)))
            key->paintFace(p, QPointF(key->pos()));
}

void KeyboardBoardView::beginCrossFade(KeymapMode next)
{
    endCrossFade();
    if (m_layer.isNull() || !isVisible())
        return;
    // The layer as the screen shows it now.
    prepareLayer(m_layerRatio);
    const auto ready = std::find_if(m_ahead.begin(), m_ahead.end(), [&](const std::unique_ptr<Ahead>& ahead) {
        return ahead->mode == next && ahead->caseDrawn && ahead->image.size() == m_layer.size()
            && ahead->image.devicePixelRatio() == m_layerRatio && ahead->caseLook == m_layerCase;
    });
    if (ready != m_ahead.end()) {
        // The new layer is drawn already (what of it is out of date is drawn as the fade starts);
        // the old one, whole, is what the fade starts from, and stays as the layer of this mode.
        m_swapped = std::move(*ready);
        m_ahead.erase(ready);
        const KeymapMode from = m_services.model.mode();
        std::erase_if(m_ahead, [&](const std::unique_ptr<Ahead>& ahead) { return ahead->mode == from; });
        auto kept = std::make_unique<Ahead>(from);
        kept->image = std::exchange(m_layer, std::exchange(m_swapped->image, QImage()));
        kept->caseLook = m_layerCase;
        kept->caseDrawn = true;
        kept->fromScratch = false;
        for (KeyboardKeyView* key : std::as_const(m_order))
            if (m_inLayer.contains(key))
                kept->keys[key].drawn = key->look();
        m_fadeFrom = kept->image;
        m_ahead.push_back(std::move(kept));
        m_fadeRegion = QRegion();
        m_fade = Fade::swapped;
        return;
    }
    // Kept from one fade to the next: a picture as large as the layer is slow to come by.
    if (m_fadeFrom.size() != m_layer.size() || !m_fadeFrom.isDetached())
        m_fadeFrom = QImage(m_layer.size(), QImage::Format_ARGB32_Premultiplied);
    m_fadeFrom.setDevicePixelRatio(m_layerRatio);
    m_fade = Fade::collecting;
}

void KeyboardBoardView::settleSwap()
{
    if (m_fade != Fade::swapped)
        return;
    // Keys the layer drawn ahead shows otherwise than they are now (a binding changed since,
    // a key under the pointer) are drawn at the next frame.
    for (KeyboardKeyView* key : std::as_const(m_order)) {
        const std::optional<KeyboardKeyView::Look> drawn = m_swapped->keys.value(key).drawn;
        const bool wanted = m_inLayer.contains(key);
        if (wanted ? drawn != key->look() : drawn.has_value()) {
            const QRegion bounds = QRegion(paintBounds(*key)) & m_layerRect;
            m_layerDirty += bounds;
            m_fadeRegion += bounds;
        }
    }
    m_swapped.reset();
}

void KeyboardBoardView::startCrossFade()
{
    if (m_fade != Fade::collecting && m_fade != Fade::swapped)
        return;
    settleSwap();
    // The screen still shows the old layer, as the fade begins: nothing to repaint yet.
    m_fade = m_fadeRegion.isEmpty() ? Fade::none : Fade::running;
    m_fadeOpacity = 1;
}

void KeyboardBoardView::setCrossFadeProgress(double progress)
{
    const double opacity = 1 - std::clamp(progress, 0.0, 1.0);
    if (m_fade != Fade::running || opacity == m_fadeOpacity)
        return;
    m_fadeOpacity = opacity;
    update(m_fadeRegion);
}

void KeyboardBoardView::endCrossFade()
{
    if (m_fade == Fade::none)
        return;
    settleSwap();
    const QRegion faded = m_fadeRegion;
    m_fade = Fade::none;
    m_fadeRegion = QRegion();
    // A picture shared with a layer kept for its mode goes, so that drawing into that layer
    // never copies it.
    if (!m_fadeFrom.isDetached())
        m_fadeFrom = QImage();
    update(faded);
    scheduleAhead(AheadDelay);
}

bool KeyboardBoardView::isDrawnAhead(KeymapMode mode) const
{
    const Ahead* ahead = aheadOf(mode);
    if (!ahead || !ahead->checked || !ahead->caseDrawn || ahead->fromScratch)
        return false;
    return std::all_of(ahead->keys.cbegin(), ahead->keys.cend(),
                       [](const Ahead::Key& key) { return key.drawn == key.wanted; });
}

KeyboardBoardView::Ahead* KeyboardBoardView::aheadOf(KeymapMode mode) const
{
    for (const std::unique_ptr<Ahead>& ahead : m_ahead)
        if (ahead->mode == mode)
            return ahead.get();
    return nullptr;
}

void KeyboardBoardView::dropAhead()
{
    m_ahead.clear();
    if (m_fade == Fade::swapped) {
        // Every key is drawn again anyway.
        m_swapped->keys.clear();
    }
}

void KeyboardBoardView::scheduleAhead(double delay)
{
    if (m_aheadScheduled)
        return;
    m_aheadScheduled = true;
    m_services.scheduler.postAfter(delay, [board = QPointer<KeyboardBoardView>(this)] {
        if (!board)
            return;
        board->m_aheadScheduled = false;
        board->workAhead();
    });
}

void KeyboardBoardView::workAhead()
{
    // Only for a board on screen, with its own layer made, and never during a fade, whose frames
    // come first.
    if (!isVisible() || m_layer.isNull() || m_fade != Fade::none)
        return;
    const KeymapModel& model = m_services.model;
    const KeymapMode mode = model.mode();
    const QList<KeymapMode> offered = model.menuModes();
    QList<KeymapMode> wanted;
    for (const std::optional<KeymapMode>& candidate : {std::optional(model.nextMode()), m_previousMode})
        if (candidate && *candidate != mode && offered.contains(*candidate) && !wanted.contains(*candidate))
            wanted << *candidate;
    std::erase_if(m_ahead, [&](const std::unique_ptr<Ahead>& ahead) { return !wanted.contains(ahead->mode); });
    for (const KeymapMode candidate : std::as_const(wanted))
        if (!aheadOf(candidate))
            m_ahead.push_back(std::make_unique<Ahead>(candidate));

    QElapsedTimer slice;
    slice.start();
    bool left = false;
    for (const std::unique_ptr<Ahead>& ahead : m_ahead) {
        bool working = true;
        while (working && slice.nsecsElapsed() < AheadSliceNanoseconds)
            working = stepAhead(*ahead);
        left = left || working;
    }
    if (left)
        scheduleAhead(0);
}

void KeyboardBoardView::checkAhead(Ahead& ahead)
{
    ahead.checked = true;
    // The case as the next frame draws it (the automatic finish follows what the Mac says now).
    std::optional<KeyboardChassisView::Appearance> caseNow;
    if (m_chassis)
        caseNow = m_chassis->currentAppearance();
    if (ahead.image.size() != m_layer.size() || ahead.image.devicePixelRatio() != m_layerRatio
        || ahead.caseLook != caseNow) {
        ahead.image = QImage(m_layer.size(), QImage::Format_ARGB32_Premultiplied);
        ahead.image.setDevicePixelRatio(m_layerRatio);
        ahead.caseLook = caseNow;
        ahead.caseDrawn = false;
    }
    const KeymapModel& model = m_services.model;
    const QList<ApplicationItem>& apps = m_services.appStore.apps();
    qsizetype stale = 0;
    for (KeyboardKeyView* key : std::as_const(m_order)) {
        Ahead::Key& entry = ahead.keys[key];
        entry.inputs = inputsIn(key->inputs(), ahead.mode, model, apps);
        entry.inputs.keyboardFinish = m_finish;
        entry.inputs.transparentKeyboardFrame = m_transparentFrame;
        // A change of mode closes every popover.
        entry.inputs.isPickerPresented = false;
        const QSizeF face(key->size());
        const auto assigned = KeyboardKeyView::assignment(entry.inputs);
        if (assigned) {
            if (!entry.content) {
                entry.content =
                    ahead.contents.emplace_back(std::make_unique<KeyboardKeyAssignedContent>(m_services.icons)).get();
                entry.content->setArtworkCache(&m_artworks);
                entry.content->setOnIconChange([this, &ahead] {
                    ahead.checked = false;
                    scheduleAhead(0);
                });
            }
            entry.content->setContent(*assigned, entry.inputs.spec.legend, face,
                                      KeyboardKeyView::contentRect(face, false), entry.inputs.keyboardFinish);
        }
        entry.wanted = KeyboardKeyView::restingLook(entry.inputs, key->size(), assigned ? entry.content : nullptr);
        if (entry.drawn != entry.wanted)
            ++stale;
    }
    // Most keys changed (another finish, a first drawing): all at once is quicker than key by key.
    if (2 * stale > m_order.size())
        ahead.caseDrawn = false;
}

bool KeyboardBoardView::stepAhead(Ahead& ahead)
{
    if (!ahead.checked) {
        checkAhead(ahead);
        return true;
    }
    const auto paintKey = [this, &ahead](QPainter& p, KeyboardKeyView* key) {
        Ahead::Key& entry = ahead.keys[key];
        const bool assigned = KeyboardKeyView::assignment(entry.inputs).has_value();
        KeyboardKeyView::paintFace(p, QPointF(key->pos()), key->size(), entry.inputs, 1.0, 0.0, false,
                                   m_shadows.get(), assigned ? entry.content : nullptr);
    };
    if (!ahead.caseDrawn) {
        redrawLayerRegion(ahead.image, m_layerRect, ahead.caseLook, [](QPainter&, KeyboardKeyView*) { });
        for (Ahead::Key& entry : ahead.keys)
            entry.drawn.reset();
        ahead.caseDrawn = true;
        ahead.fromScratch = true;
        ahead.next = 0;
        return true;
    }
    if (ahead.fromScratch) {
        // Back to front, one key a step, as a drawing of the whole layer would go.
        if (ahead.next < m_order.size()) {
            KeyboardKeyView* key = m_order[ahead.next++];
            QPainter p(&ahead.image);
            p.translate(-m_layerRect.topLeft());
            // Clipped as a drawing of the whole layer is, for the same pixels.
            p.setClipRegion(QRegion(m_layerRect));
            paintKey(p, key);
            Ahead::Key& entry = ahead.keys[key];
            entry.drawn = entry.wanted;
            return true;
        }
        ahead.fromScratch = false;
    }
    for (KeyboardKeyView* key : std::as_const(m_order)) {
        Ahead::Key& entry = ahead.keys[key];
        if (entry.drawn == entry.wanted)
            continue;
        redrawLayerRegion(ahead.image, QRegion(paintBounds(*key)), ahead.caseLook, paintKey);
        entry.drawn = entry.wanted;
        return true;
    }
    return false;
}

void KeyboardBoardView::handleClick(const KeyboardKeySpec& key)
{
    KeymapModel& model = m_services.model;
    const Case kind = key.kind.kindCase();
    if (kind == Case::function) {
        if (key.keyCode)
            HardwareKeyPoster::postClick(m_services.eventTaps, *key.keyCode);
        return;
    }
    if (kind == Case::escape) {
        dismiss();
        return;
    }
    if (kind == Case::space) {
        model.toggleMode();
        return;
    }
    if (!key.keyCode || kind == Case::touchID)
        return;
    const quint16 code = *key.keyCode;
    // The arrows turn the window page where there is one to turn, and act as keys otherwise.
    if (code == rightArrow && model.moveWindowPage(1))
        return;
    if (code == leftArrow && model.moveWindowPage(-1))
        return;
    switch (model.mode()) {
    case KeymapMode::windows:
    case KeymapMode::apps: {
        Selections next = m_selections;
        next.window.reset();
        next.app.reset();
        setSelections(next);
        model.performShortcut(code, m_services.appStore.apps(), [this] { dismiss(); });
        return;
    }
    case KeymapMode::favorites: {
        Selections next = m_selections;
        next.favorite = code;
        setSelections(next);
        return;
    }
    case KeymapMode::zen:
        return;
    }
}

void KeyboardBoardView::handleRightClick(const KeyboardKeySpec& key)
{
    if (!key.keyCode)
        return;
    const quint16 code = *key.keyCode;
    KeymapModel& model = m_services.model;
    Selections next = m_selections;
    if (model.mode() == KeymapMode::windows && model.windowsByKeyCode().contains(code))
        next.window = code;
    else if (model.mode() == KeymapMode::apps && model.appsByKeyCode().contains(code))
        next.app = code;
    else
        return;
    setSelections(next);
}

bool KeyboardBoardView::isPickerPresented(const KeyboardKeySpec& key) const
{
    switch (m_services.model.mode()) {
    case KeymapMode::windows:
        return holds(m_selections.window, key.keyCode);
    case KeymapMode::apps:
        return holds(m_selections.app, key.keyCode);
    case KeymapMode::favorites:
        return holds(m_selections.favorite, key.keyCode);
    case KeymapMode::zen:
        return false;
    }
    return false;
}

void KeyboardBoardView::writePickerPresented(const KeyboardKeySpec& key, bool presented)
{
    // Popovers open only through clicks and right-clicks.
    if (presented || !key.keyCode)
        return;
    Selections next = m_selections;
    for (std::optional<quint16>* selection : {&next.favorite, &next.window, &next.app})
        if (*selection == key.keyCode)
            selection->reset();
    setSelections(next);
}

QWidget* KeyboardBoardView::keyPopover(const KeyboardKeySpec& key)
{
    if (!key.keyCode)
        return nullptr;
    const quint16 code = *key.keyCode;
    KeymapModel& model = m_services.model;
    auto dismissAction = [this] { dismiss(); };
    switch (model.mode()) {
    case KeymapMode::windows: {
        const auto found = model.windowsByKeyCode().constFind(code);
        if (found == model.windowsByKeyCode().constEnd())
            return nullptr;
        const KeymapWindow window = *found;
        if (m_selections.confirmingWindowHide == code) {
            return new KeymapWindowHideConfirmation(
                window.title,
                [this, window] {
                    Selections next = m_selections;
                    next.confirmingWindowHide.reset();
                    next.window.reset();
                    setSelections(next);
                    if (m_onHideWindowFromKeymap)
                        m_onHideWindowFromKeymap(window);
                },
                [this] {
                    Selections next = m_selections;
                    next.confirmingWindowHide.reset();
                    setSelections(next);
                });
        }
        return new KeymapKeyActionMenu(
            window.title,
            [this, window, dismissAction] {
                Selections next = m_selections;
                next.window.reset();
                setSelections(next);
                m_services.model.activate(window, dismissAction);
            },
            [this, code] {
                Selections next = m_selections;
                next.confirmingWindowHide = code;
                setSelections(next);
            },
            [this, dismissAction] {
                Selections next = m_selections;
                next.window.reset();
                setSelections(next);
                m_services.model.quitActiveApplication(dismissAction);
            });
    }
    case KeymapMode::apps: {
        const auto found = model.appsByKeyCode().constFind(code);
        if (found == model.appsByKeyCode().constEnd())
            return nullptr;
        const ApplicationItem app = *found;
        return new KeymapKeyActionMenu(
            app.name,
            [this, app, dismissAction] {
                Selections next = m_selections;
                next.app.reset();
                setSelections(next);
                m_services.model.open(app, dismissAction, false);
            },
            {},
            [this, app, dismissAction] {
                Selections next = m_selections;
                next.app.reset();
                setSelections(next);
                m_services.model.quit(app, dismissAction);
            });
    }
    case KeymapMode::favorites:
        return new KeymapAppPickerView(
            code,
            {m_services.model, m_services.appStore, m_services.icons, m_services.application, m_services.scheduler},
            dismissAction, [this] {
                Selections next = m_selections;
                next.favorite.reset();
                setSelections(next);
            });
    case KeymapMode::zen:
        return nullptr;
    }
    return nullptr;
}

} // namespace quillora
