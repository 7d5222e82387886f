#include "switcher/WindowSwitcherRailView.h"

#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"
#include "common/SymbolImages.h"
#include "common/TextStyle.h"
#include "common/VisualEffectView.h"
#include "launcher/ValueAnimator.h"
#include "switcher/WindowSwitcherCard.h"
#include "switcher/WindowSwitcherCardLayout.h"
#include "switcher/WindowSwitcherRailLayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
const QColor secondaryText(255, 255, 255, 140);

/// The colour that, written as it is, leaves the pixels `over` blended onto `under` does (both
/// as the raster engine rounds them); none when no colour written does that exactly.
std::optional<QColor> writtenBlend(const QColor& under, const QColor& over)
{
    static QColor cachedUnder, cachedOver;
    static std::optional<QColor> cached;
    if (under == cachedUnder && over == cachedOver)
        return cached;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&probe);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(probe.rect(), under);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(probe.rect(), over);
    const QRgb blended = probe.pixel(0, 0);
    const QColor candidate = QColor::fromRgba(qUnpremultiply(blended));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(probe.rect(), candidate);
    p.end();
    cachedUnder = under;
    cachedOver = over;
    cached = probe.pixel(0, 0) == blended ? std::optional<QColor>(candidate) : std::nullopt;
    return cached;
}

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

WindowSwitcherRailView::WindowSwitcherRailView(AppIconCache& icons, Scheduler& scheduler, const Clock& clock,
                                               QWidget* parent)
    : QWidget(parent),
      m_icons(icons),
      m_scroll(new QScrollArea(this)),
      m_strip(new QWidget),
      m_gapLines(new GapLines(*this, m_strip)),
      m_settingsButton(new QPushButton(this)),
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
    m_strip->setAutoFillBackground(false);
    m_strip->setLayoutDirection(Qt::LeftToRight);
    m_scroll->setWidget(m_strip);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleCards(); });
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

WindowSwitcherRailView::~WindowSwitcherRailView() = default;

void WindowSwitcherRailView::followInterfaceLanguage()
{
    const AppLocalization* localization = AppLocalization::shared();
    setLocale(AppLocalization::interfaceLocale());
    setLayoutDirection(localization ? localization->layoutDirection() : Qt::LeftToRight);
    m_settingsButton->setText(AppLocalization::localizedString(QStringLiteral("Open Quillora Settings")));
    m_settingsButton->adjustSize();
    relayout();
}

void WindowSwitcherRailView::setItems(const QList<RecentWindow>& items)
{
    m_items = items;
    relayout();
}

void WindowSwitcherRailView::setSelectedID(std::optional<quint32> selectedID)
{
    const bool changed = selectedID != m_selectedID;
    m_selectedID = selectedID;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setSelected(selectedID == it.key());
    if (changed && selectedID && m_hasAppeared)
        scrollToCentre(*selectedID);
}

void WindowSwitcherRailView::setGestureProgress(const std::optional<WindowSwitcherGestureProgress>& progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    m_gapLines->update();
}

void WindowSwitcherRailView::setState(WindowSwitcherRailState state)
{
    m_state = state;
    relayout();
}

void WindowSwitcherRailView::setLoadingTitle(const QString& title)
{
    m_loadingTitle = title;
    update();
}

void WindowSwitcherRailView::setPermissionStatus(const WindowSwitcherRailStatusCopy& status)
{
    m_permission = status;
    update();
}

void WindowSwitcherRailView::setEmptyStatus(const WindowSwitcherRailStatusCopy& status)
{
    m_empty = status;
    update();
}

void WindowSwitcherRailView::setPreviewUnavailableText(const std::optional<QString>& text)
{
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
    update();
}

void WindowSwitcherRailView::buildVisibleCards(bool refresh)
{
    if (m_state != WindowSwitcherRailState::ready)
        return;
    // Cards one viewport either side of the visible part are built ahead of the scroll.
    const double viewport = m_scroll->width();
    const double left = scrollPosition() - viewport;
    const double right = scrollPosition() + 2 * viewport;
    const double height = previewHeight();
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        WindowSwitcherCard* card = m_cards.value(slot.id);
        if (card && !refresh)
            continue;
        if (!card) {
            if (slot.x + slot.width < left || slot.x > right)
                continue;
            card = new WindowSwitcherCard(m_icons, m_strip);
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

void WindowSwitcherRailView::scrollToCentre(quint32 id)
{
    const auto slot = std::find_if(m_slots.cbegin(), m_slots.cend(), [id](const Slot& s) { return s.id == id; });
    if (slot == m_slots.cend())
        return;
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const double target =
        std::clamp(slot->x + slot->width / 2 - m_scroll->width() / 2.0, double(bar->minimum()), double(bar->maximum()));
    m_scrollAnimator->jump(bar->value());
    m_scrollAnimator->animateEased(target, Rail::selectionScrollDuration, {}, easeOut);
}

void WindowSwitcherRailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The backdrop is the panel's bottom layer: written, not blended, which is what a full-panel
    // fill costs least as.
    const QColor backdrop(0, 0, 0, qRound(255 * backdropOpacity));
    const QColor material = VisualEffectView::fillColor(VisualEffectView::Material::HudWindow);
    const QRectF container = containerRect();
    QPainterPath shape;
    shape.addRoundedRect(container, Rail::containerCornerRadius, Rail::containerCornerRadius);
    // Inside its rounded edge the container is one colour over one colour: that part is written
    // once with their blend instead of filled and then blended over.
    const QRect flat = paintsWholePixels(p) ? roundedRectInterior(container, Rail::containerCornerRadius) : QRect();
    const std::optional<QColor> flatColor = flat.isEmpty() ? std::nullopt : writtenBlend(backdrop, material);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (flatColor) {
        // Each clip lives in its own save: a clip region set after setClipping(false) goes
        // unheeded by the raster engine.
        p.save();
        p.setClipRegion(QRegion(rect()).subtracted(flat));
        p.fillRect(rect(), backdrop);
        p.restore();
        p.fillRect(flat, *flatColor);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.save();
        p.setClipRegion(QRegion(container.toAlignedRect()).subtracted(flat));
        p.fillPath(shape, material);
        p.restore();
    } else {
        p.fillRect(rect(), backdrop);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillPath(shape, material);
    }

    const QRectF content = container.adjusted(0, Rail::containerVerticalPadding, 0, -Rail::containerVerticalPadding);
    const QRectF status(content.left(), content.top(), content.width(), Rail::statusMinimumHeight);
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

void WindowSwitcherRailView::paintStatus(QPainter& p, const QRectF& area, const QString& symbol, const QString& title,
                                         const std::optional<QString>& detail, bool spinner) const
{
    const QFont titleFont = textStyleFont(TextStyle::headline);
    const QFont detailFont = textStyleFont(TextStyle::callout);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double width = std::max(area.width() - 2 * Card::railPadding, 0.0);
    const QRectF detailBounds = detail
        ? detailMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, *detail)
        : QRectF();
    const double stack =
        symbolPointSize + statusSpacing + titleMetrics.height() + (detail ? statusSpacing + detailBounds.height() : 0);
    double y = area.center().y() - stack / 2;
    const QRectF symbolRect(area.center().x() - symbolPointSize / 2, y, symbolPointSize, symbolPointSize);
    if (spinner) {
        // A still frame of the indeterminate spinner: twelve spokes fading round the circle.
        p.save();
        p.translate(symbolRect.center());
        for (int i = 0; i < 12; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 60 + i * 16), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -symbolPointSize * 0.28), QPointF(0, -symbolPointSize * 0.46));
            p.rotate(30);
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
    // The first appearance scrolls nothing; later selections do.
    m_hasAppeared = true;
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
    m_hasAppeared = false;
}

void WindowSwitcherRailView::mousePressEvent(QMouseEvent* event)
{
    // Inside the container a click off the cards and the button does nothing; outside it, on
    // the backdrop and the container's margin, it cancels.
    m_backdropPressed = event->button() == Qt::LeftButton && !containerRect().contains(event->position());
    event->accept();
}

void WindowSwitcherRailView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool cancel = m_backdropPressed && !containerRect().contains(event->position());
    m_backdropPressed = false;
    event->accept();
    if (cancel && onCancel)
        onCancel();
}

} // namespace quillora
