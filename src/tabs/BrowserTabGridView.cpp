#include "tabs/BrowserTabGridView.h"

#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridAccessible.h"
#include "tabs/BrowserTabGridStyle.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillora {

namespace G = BrowserTabGridGeometry;
namespace S = BrowserTabGridStyle;

namespace {

/// Points scrolled per notch of a wheel that reports no pixels.
constexpr double WheelStep = 60;
/// Cards kept for reuse after their rows scrolled out: at least a few rows' worth.
constexpr size_t MinimumSpareCards = 24;

} // namespace

BrowserTabGridView::BrowserTabGridView(BrowserTabStore& store, AppLocalization& localization, QString lastSearchText,
                                       Callbacks callbacks, Scheduler& scheduler, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_localization(localization),
      m_lastSearchText(std::move(lastSearchText)),
      m_callbacks(std::move(callbacks)),
      m_scheduler(scheduler),
      m_clock(clock),
      m_scroll(scheduler, clock),
      m_backdrop(scheduler, clock),
      m_sweepOpacity(scheduler, clock),
      m_caret(scheduler, clock),
      m_elements(
          m_layout, store, [this] { return m_scroll.value(); },
          [this](const BrowserTab& tab) { return cardContent(tab); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Every frame paints every pixel it is asked for (over what the backing store cleared), so a
    // scroll may move the pixels it shows instead of painting them all again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    BrowserTabGridAccessible::install();

    m_backdrop.jump(backdropOpacity(m_store.sweepProgress().has_value()));
    m_backdrop.setOnValue([this](double) { askRepaint(rect()); });
    m_sweepOpacity.setOnValue([this](double) {
        if (m_layout.sweep)
            askRepaint(m_layout.sweepParts.capsule.toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    m_scroll.setOnValue([this](double) {
        // The pixels first, so that what the cards ask to repaint next lands where they are now.
        scrollShownContent();
        m_elements.invalidate();
        syncCards(false);
        updateHover(m_pointer);
    });
    m_caret.onNeedsDisplay = [this] {
        if (!m_layout.status)
            repaintPanel(m_layout.searchBarParts.caret.adjusted(-1, -1, 1, 1));
    };

    // Every published change of the store, those it may gain included, redraws the view.
    const QMetaObject* published = m_store.metaObject();
    const QMetaMethod follow = metaObject()->method(metaObject()->indexOfSlot("scheduleRefresh()"));
    for (int i = published->methodOffset(); i < published->methodCount(); ++i) {
        const QMetaMethod method = published->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0)
            connect(&m_store, method, this, follow);
    }
    connect(&m_localization, &AppLocalization::languageChanged, this, [this] {
        // The cards follow the language's direction inside.
        m_painter.forgetHeadings();
        m_layer.invalidateAll();
        scheduleRefresh();
    });
    refresh();
}

BrowserTabGridView::~BrowserTabGridView()
{
    // The view goes with its panel when nobody can open the switcher; nothing it scheduled
    // outlives it.
    m_memoryStep.cancel();
    m_spinnerTimer.cancel();
}

// Decisions

QString BrowserTabGridView::rowID(const QString& tabID, const QList<BrowserTab>& visibleTabs, int columns)
{
    qsizetype position = -1;
    for (qsizetype i = 0; i < visibleTabs.size(); ++i) {
        if (visibleTabs[i].id == tabID) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return tabID;
    const qsizetype c = std::max(columns, 1);
    return visibleTabs[c * (position / c)].id;
}

double BrowserTabGridView::backdropOpacity(bool sweeping)
{
    return sweeping ? 0.88 : 0.72;
}

// State

const BrowserTabGridPlacement& BrowserTabGridView::layout() const
{
    return m_layout;
}

QRectF BrowserTabGridView::contentToPanel(const QRectF& rect) const
{
    return m_layout.contentToPanel(rect, m_scroll.value());
}

QRectF BrowserTabGridView::cellRect(const QString& tabID) const
{
    const QRectF cell = m_layout.contentCellRect(tabID);
    return cell.isNull() ? cell : contentToPanel(cell);
}

BrowserTabCard* BrowserTabGridView::card(const QString& tabID) const
{
    const auto found = m_cards.find(tabID);
    return found == m_cards.end() ? nullptr : found->second.get();
}

QStringList BrowserTabGridView::builtTabIDs() const
{
    QStringList out;
    const auto [first, last] = m_layout.rowsInView(m_scroll.value());
    for (int r = first; r < last; ++r)
        for (const BrowserTabGridLayout::Item& item : m_layout.rows[r])
            if (m_cards.count(item.id()))
                out.append(item.id());
    return out;
}

void BrowserTabGridView::prepareCardAhead(double pixelRatio)
{
    const int rowCount = int(m_layout.rows.size());
    const auto [first, last] = m_layout.rowsInView(m_layer.offset());
    for (const int r : {last, first - 1}) {
        if (r < 0 || r >= rowCount)
            continue;
        for (const BrowserTabGridLayout::Item& item : m_layout.rows[r]) {
            BrowserTabCard* ahead = card(item.id());
            if (ahead && ahead->prepare(pixelRatio))
                return;
        }
    }
}

BrowserTabGridView::Hit BrowserTabGridView::hitTest(const QPointF& point) const
{
    const BrowserTabGridPlacement& l = m_layout;
    if (l.status) {
        if (l.status->offersAutomationSettings && l.statusParts.button
            && roundedRectPath(*l.statusParts.button, S::buttonCornerRadius).contains(point))
            return {Part::automationButton, {}};
        if (roundedRectPath(l.statusParts.panel, G::statusCornerRadius).contains(point))
            return {Part::statusPanel, {}};
        return {Part::backdrop, {}};
    }
    if (l.searchBarParts.clearButton && l.searchBarParts.clearButton->adjusted(-4, -4, 4, 4).contains(point))
        return {Part::clearButton, {}};
    if (l.searchBar.contains(point))
        return {Part::searchBar, {}};
    if (!l.viewport.contains(point))
        return {Part::backdrop, {}};
    const QPointF inContent = point - QPointF(0, l.viewport.top() - m_scroll.value());
    if (inContent.y() < 0 || inContent.y() > l.content.height)
        return {Part::backdrop, {}};
    if (l.deniedNotice && l.deniedNotice->items.size() == 3
        && roundedRectPath(l.deniedNotice->items[2], S::buttonCornerRadius).contains(inContent))
        return {Part::automationButton, {}};
    const QPointF origin = l.content.grid.topLeft();
    const auto [first, last] = l.rowsInView(m_scroll.value());
    for (int r = first; r < last; ++r) {
        for (qsizetype c = 0; c < l.rows[r].size(); ++c) {
            const QString& id = l.rows[r][c].id();
            const BrowserTabCard* target = card(id);
            if (!target)
                continue;
            const QRectF at = G::cardRect(G::cellRect(r, int(c), l.cardWidth).translated(origin));
            switch (target->hitTest(inContent - at.topLeft())) {
            case BrowserTabCard::Area::closeButton:
                return {Part::cardCloseButton, id};
            case BrowserTabCard::Area::card:
            case BrowserTabCard::Area::badge:
                return {Part::card, id};
            case BrowserTabCard::Area::none:
                break;
            }
        }
    }
    return {Part::gridArea, {}};
}

// Refreshing

void BrowserTabGridView::scheduleRefresh()
{
    if (m_refreshPosted)
        return;
    m_refreshPosted = true;
    QPointer<BrowserTabGridView> self(this);
    m_scheduler.post([self] {
        if (self && self->m_refreshPosted)
            self->refresh();
    });
}

void BrowserTabGridView::refresh()
{
    m_refreshPosted = false;
    const BrowserTabGridPlacement before = m_layout;
    relayout();
    m_elements.invalidate();
    if (isVisible() && m_reportedColumns != m_layout.columns) {
        m_reportedColumns = m_layout.columns;
        if (m_callbacks.onColumnsChange)
            m_callbacks.onColumnsChange(m_layout.columns);
    }
    followScrollState();
    if (m_scroll.value() > maximumOffset() || (m_layout.status && m_scroll.value() != 0))
        m_scroll.jump(m_layout.status ? 0 : maximumOffset());
    syncCards(true);
    updateAnimations();
    updateHover(m_pointer);
    // Cards that changed ask for their own repaint; the rest of the panel only when it looks
    // different, so that a picture arriving during a sweep repaints one card. A refresh that a
    // paint runs (the change reached the view before its posted refresh did) asks the same: that
    // paint draws only its own region, and a scroll may since have moved the rest.
    if (!before.paintsLike(m_layout)) {
        m_layer.invalidateAll();
        askRepaint(rect());
    } else if (before.sweep != m_layout.sweep || before.sweepParts != m_layout.sweepParts) {
        askRepaint(
            before.sweepParts.capsule.united(m_layout.sweepParts.capsule).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    m_elements.announce(*this);
}

void BrowserTabGridView::askRepaint(const QRegion& region)
{
    if (!m_refreshingInPaint) {
        update(region);
        return;
    }
    // While a window paints, the region a paint asks for is kept for its next update, but no
    // update is asked for: the view asks on the next turn.
    const bool asked = !m_askedInPaint.isEmpty();
    m_askedInPaint += region;
    if (asked)
        return;
    QMetaObject::invokeMethod(
        this, [this] { update(std::exchange(m_askedInPaint, QRegion())); }, Qt::QueuedConnection);
}

void BrowserTabGridView::repaintPanel(const QRectF& rect)
{
    m_layer.invalidatePanel(rect);
    askRepaint(rect.toAlignedRect());
}

void BrowserTabGridView::repaintContent(const QRectF& rect)
{
    m_layer.invalidateContent(rect);
    const QRectF shown = contentToPanel(rect).intersected(m_layout.viewport);
    if (!shown.isEmpty())
        askRepaint(shown.toAlignedRect());
}

void BrowserTabGridView::relayout()
{
    BrowserTabGridPlacement l = BrowserTabGridPlacement::make(m_store, QSizeF(size()), m_localization.layoutDirection(),
                                                              m_localization.locale());
    const auto& progress = m_store.sweepProgress();
    if (progress && !l.status)
        l.placeSweep(progress);
    else if (m_layout.sweep && m_sweepOpacity.value() > 0)
        l.placeSweep(m_layout.sweep); // fading out
    m_layout = std::move(l);
}

void BrowserTabGridView::followScrollState()
{
    if (!isVisible() || m_layout.status) {
        m_readyShown = false;
        m_scrollState.reset();
        return;
    }
    const ScrollState now{m_store.searchText(), m_store.selectedTabID()};
    if (!m_readyShown) {
        // The grid came on screen: a fresh scroll area, the selection in its middle.
        m_readyShown = true;
        m_scrollState = now;
        m_lastSearchText = now.searchText;
        m_scroll.jump(0);
        if (now.selectedTabID)
            scrollToSelection(true);
        return;
    }
    if (m_scrollState == now)
        return;
    m_scrollState = now;
    const bool changed = now.searchText != m_lastSearchText;
    m_lastSearchText = now.searchText;
    if (changed && !now.searchText.isEmpty()) {
        // Every new result starts at the top, once the store has settled on it.
        QPointer<BrowserTabGridView> self(this);
        m_scheduler.post([self, now] {
            if (self)
                self->scrollToTopIfStill(now);
        });
    } else if (now.selectedTabID) {
        scrollToSelection(false);
    }
}

void BrowserTabGridView::scrollToTopIfStill(const ScrollState& state)
{
    if (m_store.searchText() != state.searchText || m_store.selectedTabID() != state.selectedTabID)
        return;
    scrollTo(0);
}

void BrowserTabGridView::scrollToSelection(bool centred)
{
    const auto& selected = m_store.selectedTabID();
    if (!selected)
        return;
    const QList<BrowserTab>& visible = m_store.visibleTabs();
    const QString first = rowID(*selected, visible, m_layout.columns);
    qsizetype position = -1;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (visible[i].id == first) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return;
    const int row = int(position / std::max(m_layout.columns, 1));
    const double viewportHeight = m_layout.viewport.height();
    if (centred) {
        m_scroll.jump(G::centredOffset(row, gridTop(), m_layout.cardWidth, viewportHeight, maximumOffset()));
        return;
    }
    const double target =
        G::revealingOffset(row, gridTop(), m_layout.cardWidth, viewportHeight, m_scroll.target(), maximumOffset());
    if (target != m_scroll.target())
        m_scroll.animateEased(target, ScrollDuration, {}, easeOut);
}

void BrowserTabGridView::scrollShownContent()
{
    const QRect viewport = m_layout.viewport.toAlignedRect();
    // Frames draw the content at the offset rounded to the screen's pixels, as the kept panel
    // does (at one or two pixels per point).
    const double ratio = devicePixelRatioF();
    const double shown = double(std::llround(m_scroll.value() * ratio)) / ratio;
    const double by = shown - m_shownOffset;
    // What the screen shows was rounded at the density of its time: after a change of density
    // (the panel on a screen of another scale) a move by the difference would leave a seam.
    const bool sameDensity = ratio == m_shownRatio;
    m_shownOffset = shown;
    m_shownRatio = ratio;
    if (by == 0 && sameDensity)
        return;
    // A scroll moves every pixel of the grid and changes none: the backing store moves them
    // itself, and the view paints only the rows that came into view (the way it keeps its own
    // panel). That takes a move of whole points at a density where the frames draw whole pixels,
    // and a window that is not painting; otherwise the whole scroll area is painted again.
    const bool whole =
        sameDensity && (ratio == 1 || ratio == 2) && by == std::round(by) && std::abs(by) < viewport.height();
    if (!isVisible() || m_layout.status || !whole || m_refreshingInPaint) {
        askRepaint(viewport);
        return;
    }
    scroll(0, -int(by), viewport);
    // The sweep capsule floats over the grid: it stays where it was, and its pixels the scroll
    // moved go.
    if (m_layout.sweep && m_sweepOpacity.value() > 0) {
        const QRect capsule = m_layout.sweepParts.capsule.toAlignedRect().adjusted(-2, -2, 2, 2);
        askRepaint(QRegion(capsule & viewport) + (capsule.translated(0, -int(by)) & viewport));
    }
}

double BrowserTabGridView::maximumOffset() const
{
    return G::maximumOffset(m_layout.content.height, m_layout.viewport.height());
}

double BrowserTabGridView::gridTop() const
{
    return m_layout.content.grid.top();
}

void BrowserTabGridView::scrollTo(double offset)
{
    m_scroll.jump(std::clamp(offset, 0.0, maximumOffset()));
}

// Memory

size_t BrowserTabGridView::cardsPerScreen(const QSizeF& panel)
{
    const double width = panel.width();
    if (!(width > 0 && panel.height() > 0))
        return 0;
    const double cardWidth = BrowserTabGridLayout::cardWidth(width);
    const double rowHeight = G::rowHeight(cardWidth);
    if (!(rowHeight > 0))
        return 0;
    // The view builds the rows within a point of the viewport and one more each way.
    const double inView = std::ceil((G::viewportRect(panel).height() + 2) / rowHeight) + 1;
    const int columns = BrowserTabGridLayout::columns(width, 1 << 20);
    return size_t(std::clamp(inView + 2, 1.0, 64.0)) * size_t(std::max(columns, 1));
}

size_t BrowserTabGridView::spareCardLimit() const
{
    return std::max({MinimumSpareCards, cardsPerScreen(m_layout.panel), cardsPerScreen(m_memoryPanel)});
}

void BrowserTabGridView::prepareMemory(const QSizeF& panel, double pixelRatio)
{
    if (!(pixelRatio > 0) || panel.isEmpty())
        return;
    m_memoryPanel = panel;
    m_memoryRatio = pixelRatio;
    if (!m_memoryStep.isValid())
        prepareMemoryStep();
}

void BrowserTabGridView::prepareMemoryStep()
{
    m_memoryStep = {};
    bool more = m_layer.prepare(m_memoryPanel, m_memoryRatio, MemoryStepBytes);
    if (!more) {
        // A card whose picture is drawn once, so that its memory is written; a card made for a
        // tab later takes it over as it takes over a card of a row that scrolled out.
        const size_t wanted = cardsPerScreen(m_memoryPanel);
        if (m_cards.size() + m_spareCards.size() < wanted) {
            BrowserTabCard::Content blank;
            blank.width = BrowserTabGridLayout::cardWidth(m_memoryPanel.width());
            auto card = std::make_unique<BrowserTabCard>(std::move(blank), m_scheduler, m_clock);
            card->prepare(m_memoryRatio);
            m_spareCards.push_back(std::move(card));
            more = m_cards.size() + m_spareCards.size() < wanted;
        }
    }
    if (!more)
        return;
    QPointer<BrowserTabGridView> self(this);
    m_memoryStep = m_scheduler.postAfter(MemoryStepInterval, [self] {
        if (self)
            self->prepareMemoryStep();
    });
}

// Cards

void BrowserTabGridView::syncCards(bool refreshContents)
{
    if (!isVisible() || m_layout.status) {
        // Kept for the next presentation with their memory, as is the panel's own.
        for (auto& [id, left] : m_cards) {
            if (m_spareCards.size() < spareCardLimit())
                m_spareCards.push_back(std::move(left));
        }
        m_cards.clear();
        m_hoveredTabID.clear();
        return;
    }
    // A point more on each side than shows, since a frame draws the grid at its offset rounded
    // to whole pixels, which may bare a sliver of the next row; and a row more each way, whose
    // cards get ready a little on each frame before they scroll in.
    const int rowCount = int(m_layout.rows.size());
    const auto [first, last] = m_layout.rowsInView(m_scroll.value(), 1);
    std::map<QString, std::unique_ptr<BrowserTabCard>> kept;
    QList<const BrowserTab*> entering;
    for (int r = std::max(first - 1, 0); r < std::min(last + 1, rowCount); ++r) {
        for (const BrowserTabGridLayout::Item& item : m_layout.rows[r]) {
            auto found = m_cards.find(item.id());
            if (found == m_cards.end()) {
                kept.emplace(item.id(), nullptr);
                entering.append(&item.tab);
            } else {
                if (refreshContents)
                    found->second->setContent(cardContent(item.tab));
                kept.emplace(item.id(), std::move(found->second));
            }
        }
    }
    // The cards that left give their memory to those that came.
    for (auto& [id, left] : m_cards) {
        if (left && m_spareCards.size() < spareCardLimit())
            m_spareCards.push_back(std::move(left));
    }
    m_cards = std::move(kept);
    for (const BrowserTab* tab : std::as_const(entering))
        m_cards[tab->id] = makeCard(*tab);
    if (!m_cards.count(m_hoveredTabID))
        m_hoveredTabID.clear();
}

BrowserTabCard::Content BrowserTabGridView::cardContent(const BrowserTab& tab) const
{
    BrowserTabCard::Content c;
    c.tab = tab;
    const auto preview = m_store.previews().constFind(tab.id);
    if (preview != m_store.previews().cend())
        c.preview = *preview;
    const QImage icon = m_store.browsers().value(tab.bundleIdentifier).icon;
    if (!icon.isNull())
        c.browserIcon = icon;
    c.isSelected = m_store.selectedTabID() == tab.id;
    c.isHibernated = m_store.hibernatedTabIDs().contains(tab.id);
    c.isPlaying = m_store.playingTabIDs().contains(tab.id);
    c.width = m_layout.cardWidth;
    if (!m_store.hasScreenCaptureAccess())
        c.previewUnavailableText = AppLocalization::localizedString(QStringLiteral("Preview permission required"));
    const QString id = tab.id;
    c.action = [this, id] {
        if (m_callbacks.onChoose)
            m_callbacks.onChoose(id);
    };
    c.onClose = [this, id] {
        if (m_callbacks.onClose)
            m_callbacks.onClose(id);
    };
    return c;
}

std::unique_ptr<BrowserTabCard> BrowserTabGridView::makeCard(const BrowserTab& tab)
{
    const QString id = tab.id;
    auto needsDisplay = [this, id] {
        const QRectF cell = m_layout.contentCellRect(id);
        if (!cell.isNull())
            repaintContent(cell.adjusted(-S::cardMargin, -S::cardMargin, S::cardMargin, S::cardMargin));
    };
    if (m_spareCards.empty()) {
        auto card = std::make_unique<BrowserTabCard>(cardContent(tab), m_scheduler, m_clock);
        card->onNeedsDisplay = std::move(needsDisplay);
        return card;
    }
    // The card that showed this tab last keeps its renderings; any other lends its memory.
    auto spare = std::find_if(m_spareCards.begin(), m_spareCards.end(),
                              [&](const auto& kept) { return kept->content().tab.id == id; });
    if (spare == m_spareCards.end())
        spare = std::prev(m_spareCards.end());
    std::unique_ptr<BrowserTabCard> card = std::move(*spare);
    m_spareCards.erase(spare);
    card->onNeedsDisplay = std::move(needsDisplay);
    card->reuse(cardContent(tab));
    return card;
}

void BrowserTabGridView::updateHover(const std::optional<QPointF>& point)
{
    QString hovered;
    if (point) {
        const Hit hit = hitTest(*point);
        if (hit.part == Part::card || hit.part == Part::cardCloseButton)
            hovered = hit.tabID;
    }
    if (hovered == m_hoveredTabID)
        return;
    if (BrowserTabCard* before = card(m_hoveredTabID))
        before->setHovered(false);
    m_hoveredTabID = hovered;
    if (BrowserTabCard* now = card(hovered))
        now->setHovered(true);
}

void BrowserTabGridView::updateAnimations()
{
    const bool shown = isVisible();
    if (shown && !m_layout.status)
        m_caret.start();
    else
        m_caret.stop();

    const bool spinning = shown && m_layout.status && !m_layout.status->symbol;
    if (spinning && !m_spinnerTimer.isValid()) {
        QPointer<BrowserTabGridView> self(this);
        m_spinnerTimer = m_scheduler.repeating(1.0 / S::spinnerTicks, [self] {
            if (!self)
                return;
            self->m_spinnerPhase = (self->m_spinnerPhase + 1) % S::spinnerTicks;
            self->repaintPanel(self->m_layout.statusParts.symbol.adjusted(-2, -2, 2, 2));
        });
    } else if (!spinning && m_spinnerTimer.isValid()) {
        m_spinnerTimer.cancel();
        m_spinnerTimer = {};
    }

    const bool sweeping = m_store.sweepProgress().has_value();
    const double backdrop = backdropOpacity(sweeping);
    if (m_backdrop.target() != backdrop)
        m_backdrop.animateEased(backdrop, BackdropDuration, {}, easeInEaseOut);
    const double capsule = sweeping && !m_layout.status ? 1 : 0;
    if (m_sweepOpacity.target() != capsule)
        m_sweepOpacity.animateEased(capsule, BackdropDuration, {}, easeInEaseOut);
}

// Assistive technology

const QList<BrowserTabGridView::AccessibleElement>& BrowserTabGridView::accessibleElements() const
{
    return m_elements.all();
}

const BrowserTabGridView::AccessibleElement* BrowserTabGridView::accessibleElement(const QString& key) const
{
    return m_elements.find(key);
}

QStringList BrowserTabGridView::accessibleChildren(const QString& parentKey) const
{
    return m_elements.children(parentKey);
}

quint64 BrowserTabGridView::accessibleGeneration() const
{
    return m_elements.generation();
}

BrowserTabGridElements::Summary BrowserTabGridView::accessibleSummary() const
{
    return m_elements.summary();
}

bool BrowserTabGridView::pressAccessibleElement(const QString& key)
{
    const AccessibleElement* element = accessibleElement(key);
    if (!element)
        return false;
    using Kind = AccessibleElement::Kind;
    // Copied first: the callbacks may change the store and so the elements.
    const Kind kind = element->kind;
    const QString tabID = element->tabID;
    switch (kind) {
    case Kind::card:
        if (m_callbacks.onChoose)
            m_callbacks.onChoose(tabID);
        return true;
    case Kind::closeButton:
        if (m_callbacks.onClose)
            m_callbacks.onClose(tabID);
        return true;
    case Kind::automationButton:
        if (m_callbacks.onOpenAutomationSettings)
            m_callbacks.onOpenAutomationSettings();
        return true;
    case Kind::clearButton:
        m_store.clearSearch();
        return true;
    default:
        return false;
    }
}

// Events

void BrowserTabGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_painter.forgetHeadings();
    refresh();
}

void BrowserTabGridView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_reportedColumns.reset();
    m_readyShown = false;
    m_layer.invalidateAll();
    refresh();
}

void BrowserTabGridView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_readyShown = false;
    m_reportedColumns.reset();
    m_pointer.reset();
    m_pressed.reset();
    // Cards go with the next refresh: a callback may be running inside one of them now. The
    // panel's pixels stay: the next presentation paints them all again, into memory that is
    // already the program's (a first use of that much memory costs more than the painting).
    scheduleRefresh();
    m_caret.stop();
    if (m_spinnerTimer.isValid()) {
        m_spinnerTimer.cancel();
        m_spinnerTimer = {};
    }
}

void BrowserTabGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    m_pressed = hitTest(event->position());
    event->accept();
}

void BrowserTabGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    const Hit pressed = *m_pressed;
    m_pressed.reset();
    if (hitTest(event->position()) != pressed)
        return;
    // The callbacks may change the store or hide the panel; nothing of the view is used after.
    switch (pressed.part) {
    case Part::backdrop:
    case Part::gridArea:
        if (m_callbacks.onCancel)
            m_callbacks.onCancel();
        return;
    case Part::searchBar:
    case Part::statusPanel:
        return;
    case Part::clearButton:
        m_store.clearSearch();
        return;
    case Part::automationButton:
        if (m_callbacks.onOpenAutomationSettings)
            m_callbacks.onOpenAutomationSettings();
        return;
    case Part::card:
        if (m_callbacks.onChoose)
            m_callbacks.onChoose(pressed.tabID);
        return;
    case Part::cardCloseButton:
        if (m_callbacks.onClose)
            m_callbacks.onClose(pressed.tabID);
        return;
    }
}

void BrowserTabGridView::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position();
    updateHover(m_pointer);
    event->accept();
}

void BrowserTabGridView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointer.reset();
    updateHover(std::nullopt);
}

void BrowserTabGridView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (m_layout.status)
        return;
    const double delta =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * WheelStep;
    scrollTo(m_scroll.value() - delta);
}

void BrowserTabGridView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    const Hit hit = hitTest(event->pos());
    if (hit.part != Part::card && hit.part != Part::cardCloseButton)
        return;
    if (BrowserTabCard* target = card(hit.tabID)) {
        QMenu* menu = target->contextMenu(this).release();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
}

bool BrowserTabGridView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitTest(help->pos());
        const BrowserTabCard* target = card(hit.tabID);
        const QString tip =
            target ? target->toolTip(help->pos() - G::cardRect(cellRect(hit.tabID)).topLeft()) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// Painting

void BrowserTabGridView::paintEvent(QPaintEvent* event)
{
    if (m_refreshPosted) {
        // The store changed and this paint came before the refresh that the change posted.
        m_refreshingInPaint = true;
        refresh();
        m_refreshingInPaint = false;
    }
    QPainter p(this);
    const QRectF dirty(event->rect());
    const BrowserTabGridPainter::Frame now = frame();
    if (paintsWholePixels(p)) {
        // The panel is kept as painted: a frame paints only what changed or scrolled into view,
        // then copies the pixels.
        const double ratio = paintPixelRatio(p);
        const QRectF band = m_layout.status ? QRectF() : m_layout.viewport;
        if (!m_layer.fits(m_layout.panel, ratio, band))
            m_layer.reset(m_layout.panel, ratio, band);
        if (m_layerBackdrop != m_backdrop.value()) {
            m_layerBackdrop = m_backdrop.value();
            m_layer.invalidateAll();
        }
        m_layer.scrollTo(m_layout.status ? 0 : m_scroll.value());
        m_layer.repaint([this, &now](QPainter& q, const QRectF& clip, double offset) {
            m_painter.paintPanel(q, now, clip, offset);
        });
        // Each rectangle of what is asked for: after a scroll, the rows that came into view and
        // the capsule over the grid, whose bounding box could be the whole scroll area.
        for (const QRect& part : event->region())
            m_layer.draw(p, part);
        // One card of the next rows each frame, so that a row scrolls in ready.
        if (!m_layout.status)
            prepareCardAhead(ratio);
    } else {
        m_painter.paintPanel(p, now, dirty, m_scroll.value());
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(m_layout.direction);
    m_painter.paintSweep(p, now);
}

BrowserTabGridPainter::Frame BrowserTabGridView::frame() const
{
    return {
        .placement = m_layout,
        .backdrop = m_backdrop.value(),
        .cards = m_cards,
        .domainIcons = m_store.domainIcons(),
        .caret = m_caret,
        .accent = palette().color(QPalette::Active, QPalette::Highlight),
        .spinnerPhase = m_spinnerPhase,
        .sweepOpacity = m_sweepOpacity.value(),
    };
}

} // namespace quillora
