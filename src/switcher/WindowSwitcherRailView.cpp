#include "switcher/WindowSwitcherRailView.h"

#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/SymbolImages.h"
#include "common/TextStyle.h"
#include "common/VisualEffectView.h"
#include "launcher/ValueAnimator.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherCardLayout.h"
#include "switcher/WindowSwitcherRailLayout.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace Rail = WindowSwitcherRailLayout;
namespace Card = WindowSwitcherCardLayout;

namespace {

constexpr double backdropOpacity = 0.72;
constexpr double statusSpacing = 12;
constexpr double permissionSpacing = 14;
constexpr double buttonHeight = 28;
constexpr double symbolPointSize = 34;
/// A twelfth of a turn each step, a turn a second, as the system's spinner goes.
constexpr int spinnerSpokes = 12;
constexpr double spinnerStepInterval = 1.0 / spinnerSpokes;
const QColor secondaryText(255, 255, 255, 140);

QColor backdropColor()
{
    return {0, 0, 0, qRound(255 * backdropOpacity)};
}

/// The colour that, written with a painter, leaves exactly the premultiplied `pixel`; none when
/// the painter's rounding gives no colour that does.
std::optional<QColor> writtenColor(QRgb pixel)
{
    const QColor candidate = QColor::fromRgba(qUnpremultiply(pixel));
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&probe);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(probe.rect(), candidate);
    p.end();
    return probe.pixel(0, 0) == pixel ? std::optional<QColor>(candidate) : std::nullopt;
}

/// The settings button in the prominent style: an accent fill with white text. The accent is the
/// system's blue made deep enough that the white title reads at better than 4.5 to 1.
class ProminentButton final : public QPushButton {
public:
    static inline const QColor fill{8, 108, 210};
    static inline const QColor pressedFill{6, 86, 168};
    static constexpr double cornerRadius = 6;
    static constexpr double horizontalPadding = 12;

    using QPushButton::QPushButton;

    static QFont titleFont()
    {
        QFont font = textStyleFont(TextStyle::body);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(titleFont());
        return QSizeF(std::ceil(metrics.horizontalAdvance(text())) + 2 * horizontalPadding, buttonHeight).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? pressedFill : fill);
        p.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.setFont(titleFont());
        p.setPen(Qt::white);
        const QRectF title = QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
        p.drawText(title, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, title.width()));
    }
};

} // namespace

/// The swipe's lines in the gaps between cards, drawn over the cards, whose padding a long line
/// reaches into.
class WindowSwitcherRailView::GapLines final : public QWidget {
public:
    explicit GapLines(WindowSwitcherRailView& rail, QWidget* parent)
        : QWidget(parent),
          m_rail(rail)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_rail.m_progress)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double height = this->height();
        for (qsizetype i = 0; i + 1 < m_rail.m_slots.size(); ++i) {
            const Rail::GapLine line = Rail::gapLine(Rail::gapIndicator(int(i), m_rail.m_progress), height);
            if (!line.isVisible)
                continue;
            const double gapLeft = m_rail.m_slots[i].x + m_rail.m_slots[i].width;
            p.save();
            p.translate(gapLeft, 0);
            p.setPen(Qt::NoPen);
            p.setBrush(line.isApproaching ? QColor(Qt::white) : QColor(128, 128, 128, qRound(255 * 0.8)));
            const double radius = line.capsule.height() / 2;
            p.drawRoundedRect(line.capsule, radius, radius);
            if (line.arrow) {
                QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                pen.setMiterLimit(10);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(Rail::directionArrowPath(*line.arrow, line.arrowPointsRight));
            }
            p.restore();
        }
    }

private:
    WindowSwitcherRailView& m_rail;
};

/// The strip the cards lie on. It draws the container under itself, so that it covers its whole
/// area and a scroll moves its pixels instead of repainting the rail; the container's rounded
/// corners, which reach a little into the strip, are drawn afresh after each scroll.
class WindowSwitcherRailView::Strip final : public QWidget {
public:
    explicit Strip(WindowSwitcherRailView& rail)
        : m_rail(rail)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.translate(-QPointF(mapTo(&m_rail, QPoint(0, 0))));
        m_rail.paintContainer(p, m_rail.containerRect());
    }

private:
    WindowSwitcherRailView& m_rail;
};

WindowSwitcherRailView::WindowSwitcherRailView(AppIconCache& icons, Scheduler& scheduler, const Clock& clock,
                                               QWidget* parent)
    : QWidget(parent),
      m_icons(icons),
      m_scheduler(scheduler),
      m_clock(clock),
      m_scroll(new QScrollArea(this)),
      m_strip(new Strip(*this)),
      m_gapLines(new GapLines(*this, m_strip)),
      m_settingsButton(new ProminentButton(this)),
      m_scrollAnimator(std::make_unique<ValueAnimator>(scheduler, clock))
{
    // The overlays are dark whatever the system's appearance.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Button, QColor(10, 132, 255));
    setPalette(dark);

    // The rail runs left to right in every language; each card mirrors its own contents.
    m_scroll->setLayoutDirection(Qt::LeftToRight);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip->setLayoutDirection(Qt::LeftToRight);
    m_scroll->setWidget(m_strip);
    // Only after setWidget, which turns the strip's background on: the cards lie on the
    // container itself, one material, not on a band of the window colour.
    m_strip->setAutoFillBackground(false);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateStripCorners();
        buildVisibleCards();
    });
    m_scrollAnimator->setOnValue([this](double value) { m_scroll->horizontalScrollBar()->setValue(qRound(value)); });

    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    connect(m_settingsButton, &QPushButton::clicked, this, [this] {
        if (onOpenSettings)
            onOpenSettings();
    });
    followInterfaceLanguage();
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, [this] { followInterfaceLanguage(); });
}

WindowSwitcherRailView::~WindowSwitcherRailView()
{
    m_spinnerTimer.cancel();
}

void WindowSwitcherRailView::followInterfaceLanguage()
{
    const AppLocalization* localization = AppLocalization::shared();
    setLocale(AppLocalization::interfaceLocale());
    setLayoutDirection(localization ? localization->layoutDirection() : Qt::LeftToRight);
    m_settingsButton->setText(AppLocalization::localizedString(QStringLiteral("Open Quillora Settings")));
    m_settingsButton->adjustSize();
    relayout();
    update();
}

void WindowSwitcherRailView::setItems(const QList<RecentWindow>& items)
{
    if (items == m_items) {
        // The same windows; a picture may have come for one of them.
        buildVisibleCards(true);
        return;
    }
    m_items = items;
    relayout();
}

void WindowSwitcherRailView::setSelectedID(std::optional<quint32> selectedID)
{
    if (selectedID == m_selectedID)
        return;
    const std::optional<quint32> previous = m_selectedID;
    m_selectedID = selectedID;
    // Only the two cards whose selection changed repaint.
    for (const std::optional<quint32>& id : {previous, selectedID})
        if (WindowSwitcherCard* card = id ? m_cards.value(*id) : nullptr)
            card->setSelected(id == selectedID);
    if (!selectedID)
        return;
    if (isVisible()) {
        scrollToCentre(*selectedID, true);
    } else {
        // A presentation's first selection comes before the panel shows; it shows there.
        m_centresSelectionOnShow = true;
    }
}

void WindowSwitcherRailView::setGestureProgress(const std::optional<WindowSwitcherGestureProgress>& progress)
{
    if (progress == m_progress)
        return;
    // Only the gaps beside the source card, before and after, show a line.
    QRegion touched;
    for (const auto& p : {m_progress, progress})
        if (p)
            touched += QRegion(gapLineArea(p->sourceIndex - 1)) + QRegion(gapLineArea(p->sourceIndex));
    m_progress = progress;
    m_gapLines->update(touched);
}

void WindowSwitcherRailView::setState(WindowSwitcherRailState state)
{
    if (state == m_state)
        return;
    m_state = state;
    relayout();
    update(containerRect().toAlignedRect());
    updateSpinner();
}

void WindowSwitcherRailView::setLoadingTitle(const QString& title)
{
    if (title == m_loadingTitle)
        return;
    m_loadingTitle = title;
    if (m_state == WindowSwitcherRailState::loading)
        updateStatus();
}

void WindowSwitcherRailView::setPermissionStatus(const WindowSwitcherRailStatusCopy& status)
{
    if (status == m_permission)
        return;
    m_permission = status;
    if (m_state == WindowSwitcherRailState::permission)
        updateStatus();
}

void WindowSwitcherRailView::setEmptyStatus(const WindowSwitcherRailStatusCopy& status)
{
    if (status == m_empty)
        return;
    m_empty = status;
    if (m_state == WindowSwitcherRailState::empty)
        updateStatus();
}

void WindowSwitcherRailView::setPreviewUnavailableText(const std::optional<QString>& text)
{
    if (text == m_previewUnavailableText)
        return;
    m_previewUnavailableText = text;
    for (WindowSwitcherCard* card : std::as_const(m_cards))
        card->setPreviewUnavailableText(text);
}

double WindowSwitcherRailView::previewHeight() const
{
    return Rail::previewHeight(Rail::availableWidth(width()));
}

double WindowSwitcherRailView::contentHeight() const
{
    switch (m_state) {
    case WindowSwitcherRailState::ready:
        return Rail::railHeight(previewHeight());
    case WindowSwitcherRailState::permission:
        return Rail::statusMinimumHeight + permissionSpacing + buttonHeight;
    case WindowSwitcherRailState::loading:
    case WindowSwitcherRailState::empty:
        break;
    }
    return Rail::statusMinimumHeight;
}

QRectF WindowSwitcherRailView::containerRect() const
{
    QList<double> widths;
    widths.reserve(m_slots.size());
    for (const Slot& slot : m_slots)
        widths.append(slot.width);
    const double width = Card::containerWidth(Rail::availableWidth(this->width()), widths);
    const double height = contentHeight() + 2 * Rail::containerVerticalPadding;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

QPainterPath WindowSwitcherRailView::containerShape() const
{
    QPainterPath shape;
    shape.addRoundedRect(containerRect(), Rail::containerCornerRadius, Rail::containerCornerRadius);
    return shape;
}

QRectF WindowSwitcherRailView::statusRect() const
{
    const QRectF container = containerRect();
    return {container.left(), container.top() + Rail::containerVerticalPadding, container.width(),
            Rail::statusMinimumHeight};
}

QRectF WindowSwitcherRailView::spinnerRect() const
{
    // Where the status message puts its symbol: centred over the title.
    const QRectF area = statusRect();
    const double stack = symbolPointSize + statusSpacing + QFontMetricsF(textStyleFont(TextStyle::headline)).height();
    return {area.center().x() - symbolPointSize / 2, area.center().y() - stack / 2, symbolPointSize, symbolPointSize};
}

void WindowSwitcherRailView::updateStatus()
{
    update(statusRect().toAlignedRect());
}

void WindowSwitcherRailView::updateSpinner()
{
    const bool turns = m_state == WindowSwitcherRailState::loading && isVisible();
    if (turns == m_spinnerTimer.isValid())
        return;
    m_spinnerTimer.cancel();
    m_spinnerTimer = {};
    if (!turns)
        return;
    m_spinnerTimer = m_scheduler.repeating(spinnerStepInterval, [self = QPointer<WindowSwitcherRailView>(this)] {
        if (!self)
            return;
        self->m_spinnerStep = (self->m_spinnerStep + 1) % spinnerSpokes;
        // The spokes' round caps reach a little past the square.
        self->update(self->spinnerRect().adjusted(-2, -2, 2, 2).toAlignedRect());
    });
}

void WindowSwitcherRailView::updateStripCorners()
{
    // The rounded corners reach into the strip at its visible ends; what a scroll moved there
    // belongs further in.
    const QRectF container = containerRect();
    const double corner = Rail::containerCornerRadius + 1;
    const QRectF viewport(m_scroll->geometry());
    const double reach = std::max(container.top() + corner - viewport.top(), 0.0);
    if (reach <= 0)
        return;
    const double left = scrollPosition();
    const double right = left + viewport.width() - corner;
    const double bottom = m_strip->height() - reach;
    for (const QRectF& r : {QRectF(left, 0, corner, reach), QRectF(right, 0, corner, reach),
                            QRectF(left, bottom, corner, reach), QRectF(right, bottom, corner, reach)})
        m_strip->update(r.toAlignedRect());
}

QRect WindowSwitcherRailView::gapLineArea(int index) const
{
    if (index < 0 || index + 1 >= m_slots.size())
        return {};
    // A line reaches 1.5 points before its gap and 9.5 past it; its arrow is at most 10 high.
    const double gapLeft = m_slots[index].x + m_slots[index].width;
    const double middle = m_strip->height() / 2.0;
    return QRectF(gapLeft - 4, middle - 8, Card::cardGap + 16, 16).toAlignedRect();
}

WindowSwitcherCard* WindowSwitcherRailView::card(quint32 id) const
{
    return m_cards.value(id);
}

int WindowSwitcherRailView::scrollPosition() const
{
    return m_scroll->horizontalScrollBar()->value();
}

void WindowSwitcherRailView::relayout()
{
    // Every card's width comes from its window's aspect ratio: one pass, no image work.
    const double height = previewHeight();
    m_slots.clear();
    m_slots.reserve(m_items.size());
    double x = Card::railPadding;
    for (const RecentWindow& item : std::as_const(m_items)) {
        const WindowSwitcherCardData data = cardData ? cardData(item) : WindowSwitcherCardData{};
        const double outer = Card::outerSize(Rail::previewWidth(data.frame.size(), height), height).width();
        m_slots.append(Slot{item.id, x, outer});
        x += outer + Card::cardGap;
    }
    const double contentWidth = m_slots.isEmpty() ? 2 * Card::railPadding : x - Card::cardGap + Card::railPadding;
    const double railHeight = Rail::railHeight(height);

    // Cards of windows no longer listed go.
    QSet<quint32> listed;
    for (const Slot& slot : std::as_const(m_slots))
        listed.insert(slot.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it.value()->hide();
        it = m_cards.erase(it);
    }

    const QRectF container = containerRect();
    const bool ready = m_state == WindowSwitcherRailState::ready;
    m_scroll->setVisible(ready);
    m_scroll->setGeometry(
        QRectF(container.left(), container.top() + Rail::containerVerticalPadding, container.width(), railHeight)
            .toRect());
    m_strip->resize(int(std::ceil(contentWidth)), int(railHeight));
    m_gapLines->setGeometry(m_strip->rect());
    m_gapLines->raise();

    const bool permission = m_state == WindowSwitcherRailState::permission;
    m_settingsButton->setVisible(permission);
    const QSize button = m_settingsButton->sizeHint();
    m_settingsButton->setGeometry(QRectF(container.center().x() - button.width() / 2.0,
                                         container.bottom() - Rail::containerVerticalPadding - buttonHeight,
                                         button.width(), buttonHeight)
                                      .toRect());
    buildVisibleCards(true);
    // The container's background repaints only when the container moved or changed size.
    if (container != m_paintedContainer) {
        update(QRegion(container.toAlignedRect()) + QRegion(m_paintedContainer.toAlignedRect()));
        m_paintedContainer = container;
    }
}

void WindowSwitcherRailView::buildVisibleCards(bool refresh)
{
    if (m_state != WindowSwitcherRailState::ready)
        return;
    // Cards one viewport either side of the visible part are built ahead of the scroll; those
    // two viewports or more away keep no layers.
    const double viewport = m_scroll->width();
    const double left = scrollPosition() - viewport;
    const double right = scrollPosition() + 2 * viewport;
    const double height = previewHeight();
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        WindowSwitcherCard* card = m_cards.value(slot.id);
        if (card && (slot.x + slot.width < left - viewport || slot.x > right + viewport))
            card->releaseLayers();
        if (card && !refresh)
            continue;
        if (!card) {
            if (slot.x + slot.width < left || slot.x > right)
                continue;
            card = new WindowSwitcherCard(m_icons, m_scheduler, m_clock, m_strip);
            // Its layers are drawn in a quiet turn before it scrolls into view, at the density
            // the rail was last drawn at, so that the frame it appears in only copies them.
            if (m_paintRatio > 0)
                m_scheduler.post([card = QPointer<WindowSwitcherCard>(card), ratio = m_paintRatio] {
                    if (card && !card->hasLayers())
                        card->prepareLayers(ratio);
                });
            card->setLayoutDirection(layoutDirection());
            const quint32 id = slot.id;
            card->onClick = [this, id] {
                if (onChoose)
                    onChoose(id);
            };
            m_cards.insert(id, card);
            card->show();
        }
        card->setPreviewSize(slot.width - 2 * Card::padding, height);
        card->move(qRound(slot.x), 0);
        updateCard(*card, m_items[i]);
    }
    m_gapLines->raise();
}

void WindowSwitcherRailView::updateCard(WindowSwitcherCard& card, const RecentWindow& item) const
{
    card.setWindow(cardData ? cardData(item) : WindowSwitcherCardData{});
    card.setImage(previewImage ? previewImage(item) : std::nullopt);
    card.setSelected(m_selectedID == item.id);
    card.setPreviewUnavailableText(m_previewUnavailableText);
}

void WindowSwitcherRailView::scrollToCentre(quint32 id, bool animated)
{
    const auto slot = std::find_if(m_slots.cbegin(), m_slots.cend(), [id](const Slot& s) { return s.id == id; });
    if (slot == m_slots.cend())
        return;
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const double target =
        std::clamp(slot->x + slot->width / 2 - m_scroll->width() / 2.0, double(bar->minimum()), double(bar->maximum()));
    if (!animated) {
        m_scrollAnimator->jump(target);
        bar->setValue(qRound(target));
        return;
    }
    m_scrollAnimator->jump(bar->value());
    m_scrollAnimator->animateEased(target, Rail::selectionScrollDuration, {}, easeOut);
}

void WindowSwitcherRailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QRectF container = containerRect();
    paintContainer(p, container);

    const QRectF status = statusRect();
    switch (m_state) {
    case WindowSwitcherRailState::loading:
        paintStatus(p, status, {}, m_loadingTitle, std::nullopt, true);
        break;
    case WindowSwitcherRailState::permission:
        paintStatus(p, status, m_permission.symbol, m_permission.title, m_permission.detail, false);
        break;
    case WindowSwitcherRailState::empty:
        paintStatus(p, status, m_empty.symbol, m_empty.title, m_empty.detail, false);
        break;
    case WindowSwitcherRailState::ready:
        break;
    }
}

void WindowSwitcherRailView::paintContainer(QPainter& p, const QRectF& container)
{
    const QColor material =
        VisualEffectView::fillColor(VisualEffectView::Material::UltraThin, VisualEffectView::Appearance::Dark);
    if (!paintsWholePixels(p)) {
        // A density the layer would not copy pixel for pixel to: drawn straight.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), backdropColor());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillPath(containerShape(), material);
        return;
    }
    // The container with the backdrop under it, blended once into a layer of whole device pixels
    // and then only copied; the backdrop around it is written as it is. Both are written, not
    // blended: they are the panel's bottom layer.
    const double ratio = paintPixelRatio(p);
    m_paintRatio = ratio;
    const QRect pixels = QRectF(container.topLeft() * ratio, container.size() * ratio).toAlignedRect();
    if (m_containerLayer.isNull() || pixels != m_containerLayerPixels || container != m_containerLayerRect
        || m_containerLayer.devicePixelRatio() != ratio) {
        m_containerLayer = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        m_containerLayer.setDevicePixelRatio(ratio);
        QPainter layer(&m_containerLayer);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.translate(-QPointF(pixels.topLeft()) / ratio);
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        layer.fillRect(QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio), backdropColor());
        layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
        layer.fillPath(containerShape(), material);
        layer.end();
        m_containerLayerPixels = pixels;
        m_containerLayerRect = container;
        m_containerInterior = writtenColor(m_containerLayer.pixel(m_containerLayer.rect().center()));
    }
    // The whole points inside the layer are left to it.
    const QRect inside(
        QPoint(int(std::ceil(pixels.left() / ratio)), int(std::ceil(pixels.top() / ratio))),
        QPoint(int(std::floor((pixels.right() + 1) / ratio)) - 1, int(std::floor((pixels.bottom() + 1) / ratio)) - 1));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.save();
    p.setClipRegion(QRegion(rect()).subtracted(inside));
    p.fillRect(rect(), backdropColor());
    p.restore();
    // Away from the rounded corners and the edges, whose pixels the outline blends, the layer is
    // one colour: writing it costs half of copying it, and most of the container is there.
    const QPointF origin = QPointF(pixels.topLeft()) / ratio;
    const int cornerRows = int(std::ceil((Rail::containerCornerRadius + 1) * ratio));
    const int edgeColumns = int(std::ceil(ratio)) + 1;
    const QRect interior = m_containerLayer.rect().adjusted(edgeColumns, cornerRows, -edgeColumns, -cornerRows);
    if (!m_containerInterior || interior.isEmpty()) {
        p.drawImage(origin, m_containerLayer);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    const QRect layer = m_containerLayer.rect();
    for (const QRect& piece : {QRect(0, 0, layer.width(), interior.top()),
                               QRect(QPoint(0, interior.bottom() + 1), layer.bottomRight()),
                               QRect(QPoint(0, interior.top()), QPoint(interior.left() - 1, interior.bottom())),
                               QRect(QPoint(interior.right() + 1, interior.top()), QPoint(layer.right(), interior.bottom()))})
        drawImagePixels(p, origin + QPointF(piece.topLeft()) / ratio, m_containerLayer, piece);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(origin + QPointF(interior.topLeft()) / ratio, QSizeF(interior.size()) / ratio),
               *m_containerInterior);
    p.restore();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void WindowSwitcherRailView::paintStatus(QPainter& p, const QRectF& area, const QString& symbol, const QString& title,
                                         const std::optional<QString>& detail, bool spinner) const
{
    const QFont titleFont = textStyleFont(TextStyle::headline);
    const QFont detailFont = textStyleFont(TextStyle::callout);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    // The texts take the whole width of the container; only the rail of cards has a margin.
    const double width = area.width();
    const QRectF detailBounds = detail
        ? detailMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, *detail)
        : QRectF();
    const double stack =
        symbolPointSize + statusSpacing + titleMetrics.height() + (detail ? statusSpacing + detailBounds.height() : 0);
    double y = area.center().y() - stack / 2;
    const QRectF symbolRect(area.center().x() - symbolPointSize / 2, y, symbolPointSize, symbolPointSize);
    if (spinner) {
        // The indeterminate spinner: twelve spokes fading round the circle, the brightest one a
        // twelfth of a turn further at each step.
        p.save();
        p.translate(symbolRect.center());
        p.rotate(360.0 / spinnerSpokes * m_spinnerStep);
        for (int i = 0; i < spinnerSpokes; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 60 + i * 16), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -symbolPointSize * 0.28), QPointF(0, -symbolPointSize * 0.46));
            p.rotate(360.0 / spinnerSpokes);
        }
        p.restore();
    } else {
        SymbolImages::paint(p, symbol, symbolRect, SymbolImages::Weight::Medium, secondaryText);
    }
    y += symbolPointSize + statusSpacing;
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
               titleMetrics.elidedText(title, Qt::ElideRight, width));
    if (detail) {
        y += titleMetrics.height() + statusSpacing;
        p.setFont(detailFont);
        p.setPen(secondaryText);
        p.drawText(QRectF(area.center().x() - width / 2, y, width, detailBounds.height()),
                   Qt::AlignHCenter | Qt::TextWordWrap, *detail);
    }
}

void WindowSwitcherRailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void WindowSwitcherRailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_centresSelectionOnShow && m_selectedID)
        scrollToCentre(*m_selectedID, false);
    m_centresSelectionOnShow = false;
    updateSpinner();
}

void WindowSwitcherRailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A language written right to left mirrors each card, never the rail's order.
    if (event->type() == QEvent::LayoutDirectionChange) {
        m_scroll->setLayoutDirection(Qt::LeftToRight);
        for (WindowSwitcherCard* card : std::as_const(m_cards))
            card->setLayoutDirection(layoutDirection());
    }
}

void WindowSwitcherRailView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateSpinner();
}

void WindowSwitcherRailView::mousePressEvent(QMouseEvent* event)
{
    // Inside the container's rounded outline a click off the cards and the button does nothing;
    // outside it, on the backdrop, the container's margin and its cut corners, it cancels.
    m_backdropPressed = event->button() == Qt::LeftButton && !containerShape().contains(event->position());
    event->accept();
}

void WindowSwitcherRailView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool cancel = m_backdropPressed && !containerShape().contains(event->position());
    m_backdropPressed = false;
    event->accept();
    if (cancel && onCancel)
        onCancel();
}

} // namespace quillora
