#include "tabs/BrowserTabGridView.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "common/PaintDensity.h"
#include "common/RoundedRectPath.h"
#include "common/SymbolImages.h"
#include "common/TabularDigits.h"
#include "keymap/KeymapPopoverStyle.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridAccessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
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

namespace {

// The dark scheme's text colours.
constexpr double PrimaryTextOpacity = 0.85;
constexpr double SecondaryTextOpacity = 0.55;
constexpr double CountCapsuleOpacity = 0.12;
constexpr double CountHorizontalPadding = 7;
constexpr double CountVerticalPadding = 2;
constexpr double StatusSymbolSize = 34;
constexpr double SpinnerSize = 32;
constexpr int SpinnerTicks = 12;
constexpr double ButtonCornerRadius = 6;
constexpr double ButtonHorizontalPadding = 12;
constexpr double ButtonHeight = 24;
constexpr double SmallButtonHorizontalPadding = 8;
constexpr double SmallButtonVerticalPadding = 3;
constexpr double NoticeSymbolSize = 15;
constexpr double HeadingSymbolSize = 16;
constexpr double HeadingSpacing = 6;
constexpr double HeadingHorizontalPadding = 8;
constexpr double HeadingVerticalPadding = 4;
constexpr double HeadingCornerRadius = 6;
/// How far beyond its cell a card may draw (its shadow and selection scale), with room to spare.
constexpr int CardMargin = 32;
/// Points scrolled per notch of a wheel that reports no pixels.
constexpr double WheelStep = 60;
/// Cards kept for reuse after their rows scrolled out: at least a few rows' worth.
constexpr size_t MinimumSpareCards = 24;

using KeymapPopoverStyle::systemFont;

/// The view's type styles, made once.
struct Fonts {
    QFont body = systemFont(13, QFont::Normal);
    QFont headline = systemFont(13, QFont::DemiBold);
    QFont callout = systemFont(12, QFont::Normal);
    QFont title = systemFont(17, QFont::DemiBold);
    QFont count = systemFont(12, QFont::DemiBold);
    QFont heading = systemFont(12, QFont::DemiBold);
    QFont sweep = systemFont(12, QFont::Medium);
    QFont smallButton = systemFont(11, QFont::Normal);
};

const Fonts& fonts()
{
    static const Fonts made;
    return made;
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// Stand-ins for the translucent materials over the dark backdrop.
QColor thickMaterial()
{
    return QColor(46, 46, 50, 235);
}
QColor ultraThinMaterial()
{
    return QColor(62, 62, 68, 225);
}

QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return QSizeF(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
}

/// The height of `text` wrapped at `width`, lines centred.
double wrappedHeight(const QFont& font, const QString& text, double width)
{
    const QRectF bounds =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
    return std::ceil(bounds.height());
}

/// Outside text on one line, cut to `width` at `mode`; long texts are shortened first, as no
/// more than a few hundred characters ever show.
QString elided(const QString& text, const QFont& font, double width, Qt::TextElideMode mode)
{
    constexpr qsizetype limit = 2000;
    const QString shown = text.size() > 2 * limit ? text.left(limit) + text.right(limit) : text;
    return QFontMetricsF(font).elidedText(AppIconView::singleLine(shown), mode, std::max(width, 0.0));
}

void drawSymbol(QPainter& p, const QString& name, const QRectF& rect, SymbolImages::Weight weight, const QColor& color)
{
    SymbolImages::paint(p, name, rect, weight, color);
}

/// A number as the count capsule and the sweep show it: in tabular digits, so that it keeps its
/// width while it changes.
QSizeF numberSize(const QFont& font, const QString& text)
{
    return QSizeF(std::ceil(TabularDigits::width(font, text)), std::ceil(QFontMetricsF(font).height()));
}

QSizeF buttonSize(const QString& title)
{
    return QSizeF(textSize(fonts().body, title).width() + 2 * ButtonHorizontalPadding, ButtonHeight);
}

QSizeF smallButtonSize(const QString& title)
{
    const QSizeF text = textSize(fonts().smallButton, title);
    return QSizeF(text.width() + 2 * SmallButtonHorizontalPadding, text.height() + 2 * SmallButtonVerticalPadding);
}

QString automationButtonTitle()
{
    return AppLocalization::localizedString(QStringLiteral("Open Automation Settings"));
}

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
      m_caret(scheduler, clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    BrowserTabGridAccessible::install();

    m_backdrop.jump(backdropOpacity(m_store.sweepProgress().has_value()));
    m_backdrop.setOnValue([this](double) { update(); });
    m_sweepOpacity.setOnValue([this](double) {
        if (m_layout.sweep)
            update(m_layout.sweepParts.capsule.toAlignedRect().adjusted(-2, -2, 2, 2));
    });
    m_scroll.setOnValue([this](double) {
        m_accessibleElements.reset();
        syncCards(false);
        updateHover(m_pointer);
        update(m_layout.viewport.toAlignedRect());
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
        m_headingImages.clear();
        m_layer.invalidateAll();
        scheduleRefresh();
    });
    refresh(false);
}

BrowserTabGridView::~BrowserTabGridView()
{
    // The view goes with its panel when nobody can open the switcher; nothing it scheduled
    // outlives it.
    m_memoryStep.cancel();
    m_spinnerTimer.cancel();
}

// Derived texts

QStringList BrowserTabGridView::presentedBrowserIDs(const QList<BrowserTabSection>& sections,
                                                    const QStringList& browserOrder)
{
    QSet<QString> read;
    for (const BrowserTabSection& section : sections)
        read.insert(section.bundleIdentifier);
    QStringList out;
    for (const QString& id : browserOrder) {
        if (read.contains(id))
            out.append(id);
    }
    return out;
}

QString BrowserTabGridView::tabCountText(const QList<BrowserTabSection>& sections, qsizetype visibleCount,
                                         const QString& searchText)
{
    qsizetype total = 0;
    for (const BrowserTabSection& section : sections)
        total += section.tabs.size();
    // Only spaces and tabs count as blank here, as in the search itself.
    const bool blank = std::all_of(searchText.cbegin(), searchText.cend(),
                                   [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
    if (blank)
        return QString::number(total);
    return QString::number(visibleCount) + QLatin1Char('/') + QString::number(total);
}

QString BrowserTabGridView::joinedNames(const QStringList& names, const QLocale& locale)
{
    const QString list = locale.createSeparatedList(names);
    return list.isEmpty() ? names.join(QStringLiteral(", ")) : list;
}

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

std::optional<BrowserTabGridView::Status> BrowserTabGridView::status(LoadState state, const QStringList& deniedNames,
                                                                     const QStringList& failedNames,
                                                                     const QLocale& locale)
{
    const auto text = [](const char* english) { return AppLocalization::localizedString(QString::fromUtf8(english)); };
    switch (state) {
    case LoadState::ready:
        return std::nullopt;
    case LoadState::idle:
    case LoadState::loading:
        return Status{std::nullopt, text("Loading tabs…"), std::nullopt, false};
    case LoadState::empty:
        return Status{QStringLiteral("rectangle.on.rectangle.slash"), text("No open tabs"), std::nullopt, false};
    case LoadState::noBrowser:
        return Status{QStringLiteral("safari"), text("No supported browser is running"),
                      text("Open Safari, Chrome, Edge, Brave, or Vivaldi, then try again."), false};
    case LoadState::automationDenied: {
        const QVariantList names{joinedNames(deniedNames, locale)};
        return Status{QStringLiteral("lock.shield"),
                      AppLocalization::format(QStringLiteral("Allow Quillora to control %@"), names),
                      AppLocalization::format(QString::fromUtf8("Turn on %@ under Quillora in System Settings › "
                                                                "Privacy & Security › Automation."),
                                              names),
                      true};
    }
    case LoadState::failed:
        return Status{QStringLiteral("exclamationmark.triangle"),
                      AppLocalization::format(QString::fromUtf8("Couldn’t read tabs from %@"),
                                              {joinedNames(failedNames, locale)}),
                      std::nullopt, false};
    }
    return std::nullopt;
}

double BrowserTabGridView::backdropOpacity(bool sweeping)
{
    return sweeping ? 0.88 : 0.72;
}

QString BrowserTabGridView::sweepCountText(const BrowserTabPreviewSweep::Progress& progress)
{
    return QString::number(std::min(progress.completed, progress.total)) + QLatin1Char('/')
        + QString::number(progress.total);
}

double BrowserTabGridView::sweepFraction(const BrowserTabPreviewSweep::Progress& progress)
{
    const double shown = std::min(progress.completed, progress.total);
    return std::clamp(shown / std::max(progress.total, 1), 0.0, 1.0);
}

// State

const BrowserTabGridView::Layout& BrowserTabGridView::layout() const
{
    return m_layout;
}

QRectF BrowserTabGridView::contentToPanel(const QRectF& rect) const
{
    return rect.translated(0, m_layout.viewport.top() - m_scroll.value());
}

QRectF BrowserTabGridView::cellRect(const QString& tabID) const
{
    const QRectF cell = contentCellRect(tabID);
    return cell.isNull() ? cell : contentToPanel(cell);
}

QRectF BrowserTabGridView::contentCellRect(const QString& tabID) const
{
    for (qsizetype r = 0; r < m_layout.rows.size(); ++r) {
        const QList<BrowserTabGridLayout::Item>& row = m_layout.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (row[c].id() == tabID)
                return G::cellRect(int(r), int(c), m_layout.cardWidth).translated(m_layout.content.grid.topLeft());
        }
    }
    return {};
}

BrowserTabCard* BrowserTabGridView::card(const QString& tabID) const
{
    const auto found = m_cards.find(tabID);
    return found == m_cards.end() ? nullptr : found->second.get();
}

QStringList BrowserTabGridView::builtTabIDs() const
{
    QStringList out;
    const auto [first, last] = G::rowsInView(m_scroll.value() - gridTop(), m_layout.viewport.height(),
                                             m_layout.cardWidth, int(m_layout.rows.size()));
    for (int r = first; r < last; ++r)
        for (const BrowserTabGridLayout::Item& item : m_layout.rows[r])
            if (m_cards.count(item.id()))
                out.append(item.id());
    return out;
}

void BrowserTabGridView::prepareCardAhead(double pixelRatio)
{
    const int rowCount = int(m_layout.rows.size());
    const auto [first, last] = G::rowsInView(m_layer.offset() - gridTop(), m_layout.viewport.height(),
                                             m_layout.cardWidth, rowCount);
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
    const Layout& l = m_layout;
    if (l.status) {
        if (l.status->offersAutomationSettings && l.statusParts.button
            && roundedRectPath(*l.statusParts.button, ButtonCornerRadius).contains(point))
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
        && roundedRectPath(l.deniedNotice->items[2], ButtonCornerRadius).contains(inContent))
        return {Part::automationButton, {}};
    const QPointF origin = l.content.grid.topLeft();
    const auto [first, last] =
        G::rowsInView(m_scroll.value() - origin.y(), l.viewport.height(), l.cardWidth, int(l.rows.size()));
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
            self->refresh(true);
    });
}

void BrowserTabGridView::refresh(bool repaint)
{
    m_refreshPosted = false;
    const Layout before = m_layout;
    relayout();
    m_accessibleElements.reset();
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
    // different, so that a picture arriving during a sweep repaints one card.
    if (!paintsAlike(before, m_layout)) {
        m_layer.invalidateAll();
        if (repaint)
            update();
    } else if (repaint && (before.sweep != m_layout.sweep || before.sweepParts != m_layout.sweepParts)) {
        update(before.sweepParts.capsule.united(m_layout.sweepParts.capsule).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    announceChanges();
}

bool BrowserTabGridView::paintsAlike(Layout a, Layout b)
{
    a.sweep.reset();
    a.sweepParts = {};
    b.sweep.reset();
    b.sweepParts = {};
    return a == b;
}

void BrowserTabGridView::repaintPanel(const QRectF& rect)
{
    m_layer.invalidatePanel(rect);
    update(rect.toAlignedRect());
}

void BrowserTabGridView::repaintContent(const QRectF& rect)
{
    m_layer.invalidateContent(rect);
    const QRectF shown = contentToPanel(rect).intersected(m_layout.viewport);
    if (!shown.isEmpty())
        update(shown.toAlignedRect());
}

void BrowserTabGridView::relayout()
{
    Layout l;
    l.panel = QSizeF(size());
    l.direction = m_localization.layoutDirection();
    const double width = l.panel.width();
    const QList<BrowserTabSection>& sections = m_store.sections();
    qsizetype total = 0;
    for (const BrowserTabSection& section : sections)
        total += section.tabs.size();
    // Over all tabs, not the filtered ones: typing never changes the columns or the card size.
    l.columns = BrowserTabGridLayout::columns(width, int(std::min<qsizetype>(total, 1 << 20)));
    l.cardWidth = BrowserTabGridLayout::cardWidth(width);
    const QLocale locale = m_localization.locale();
    l.status = status(m_store.loadState(), m_store.deniedBrowserNames(), m_store.failedBrowserNames(), locale);

    if (l.status) {
        const QSizeF symbol =
            l.status->symbol ? QSizeF(StatusSymbolSize + 6, StatusSymbolSize) : QSizeF(SpinnerSize, SpinnerSize);
        const double titleHeight = wrappedHeight(fonts().headline, l.status->title, G::statusTextWidth);
        std::optional<double> detailHeight;
        if (l.status->detail)
            detailHeight = wrappedHeight(fonts().callout, *l.status->detail, G::statusTextWidth);
        std::optional<QSizeF> button;
        if (l.status->offersAutomationSettings)
            button = buttonSize(automationButtonTitle());
        l.statusParts = G::statusLayout(l.panel, symbol, titleHeight, detailHeight, button);
    } else {
        l.searchBar = G::searchBarRect(l.panel);
        const QString& search = m_store.searchText();
        const bool hasText = !search.isEmpty();
        const QString placeholder = AppLocalization::localizedString(QStringLiteral("Search"));
        const double placeholderWidth = textSize(fonts().body, placeholder).width();
        const double room = G::searchBarLayout(l.searchBar, hasText, 0, placeholderWidth, l.direction).textRoom;
        // Cut at the head: the end of what was typed stays in sight.
        l.shownSearchText = hasText ? elided(search, fonts().body, room, Qt::ElideLeft) : QString();
        l.searchBarParts =
            G::searchBarLayout(l.searchBar, hasText, QFontMetricsF(fonts().body).horizontalAdvance(l.shownSearchText),
                               placeholderWidth, l.direction);
        l.viewport = G::viewportRect(l.panel);

        const QHash<QString, BrowserTabStore::BrowserInfo>& browsers = m_store.browsers();
        const QStringList presented = presentedBrowserIDs(sections, m_store.browserOrder());
        for (const QString& id : presented) {
            const QImage icon = browsers.value(id).icon;
            if (!icon.isNull())
                l.browserIcons.append(icon);
        }
        l.title = presented.size() == 1 ? browsers.value(presented.first()).name
                                        : AppLocalization::localizedString(QStringLiteral("Browser Tabs"));
        const QList<BrowserTab>& visible = m_store.visibleTabs();
        l.countText = tabCountText(sections, visible.size(), search);
        const QSizeF titleSize = textSize(fonts().title, AppIconView::singleLine(l.title));
        const QSizeF countText = numberSize(fonts().count, l.countText);
        const QSizeF countSize(countText.width() + 2 * CountHorizontalPadding,
                               countText.height() + 2 * CountVerticalPadding);
        const QSizeF headerSize =
            G::headerLayout(l.browserIcons.size(), titleSize, countSize, width, 0, l.direction).rect.size();

        std::optional<QSizeF> noticeSize;
        QList<QSizeF> noticeItems;
        if (!m_store.deniedBrowserNames().isEmpty()) {
            l.deniedText = AppLocalization::format(QStringLiteral("Allow Quillora to control %@"),
                                                   {joinedNames(m_store.deniedBrowserNames(), locale)});
            noticeItems = {QSizeF(NoticeSymbolSize, NoticeSymbolSize), textSize(fonts().callout, l.deniedText),
                           smallButtonSize(automationButtonTitle())};
            noticeSize = G::capsuleLayout(noticeItems, QPointF(), l.direction).capsule.size();
        }
        std::optional<QSizeF> noMatching;
        if (visible.isEmpty())
            noMatching =
                textSize(fonts().headline, AppLocalization::localizedString(QStringLiteral("No matching tabs")));
        const QSizeF grid = BrowserTabGridLayout::gridSize(int(visible.size()), l.columns, l.cardWidth);
        l.content = G::contentLayout(width, l.panel.height(), headerSize, noticeSize, noMatching, grid);
        l.header =
            G::headerLayout(l.browserIcons.size(), titleSize, countSize, width, l.content.header.top(), l.direction);
        if (l.content.deniedNotice)
            l.deniedNotice = G::capsuleLayout(noticeItems, l.content.deniedNotice->topLeft(), l.direction);
        l.rows = BrowserTabGridLayout::rows(visible, l.columns);
        const auto& domainIcons = m_store.domainIcons();
        for (const QList<BrowserTabGridLayout::Item>& row : std::as_const(l.rows))
            for (const BrowserTabGridLayout::Item& item : row)
                if (item.domainTitle)
                    l.headingIcons.append(domainIcons.value(item.domain).cacheKey());
    }

    const auto& progress = m_store.sweepProgress();
    if (progress && !l.status)
        l.sweep = *progress;
    else if (m_layout.sweep && m_sweepOpacity.value() > 0)
        l.sweep = m_layout.sweep; // fading out
    if (l.sweep)
        l.sweepParts = G::sweepLayout(
            l.panel, textSize(fonts().sweep, AppLocalization::localizedString(QStringLiteral("Capturing previews"))),
            numberSize(fonts().sweep, sweepCountText(*l.sweep)), l.direction);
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
    const auto [first, last] = G::rowsInView(m_scroll.value() - gridTop() - 1, m_layout.viewport.height() + 2,
                                             m_layout.cardWidth, rowCount);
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
        const QRectF cell = contentCellRect(id);
        if (!cell.isNull())
            repaintContent(cell.adjusted(-CardMargin, -CardMargin, CardMargin, CardMargin));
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
        m_spinnerTimer = m_scheduler.repeating(1.0 / SpinnerTicks, [self] {
            if (!self)
                return;
            self->m_spinnerPhase = (self->m_spinnerPhase + 1) % SpinnerTicks;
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
    if (m_accessibleElements)
        return *m_accessibleElements;
    using Kind = AccessibleElement::Kind;
    const Layout& l = m_layout;
    QList<AccessibleElement> out;
    // The element added, to be filled in before the next one is (which may move it).
    const auto add = [&](Kind kind, const QString& key, const QString& parentKey, const QString& name,
                         const QRectF& rect) -> AccessibleElement& {
        AccessibleElement e;
        e.kind = kind;
        e.key = key;
        e.parentKey = parentKey;
        e.name = name;
        e.rect = rect;
        out.append(std::move(e));
        return out.last();
    };
    const QString automation = QStringLiteral("automation");
    if (l.status) {
        const QString panel = QStringLiteral("status");
        AccessibleElement& status = add(Kind::statusPanel, panel, {}, l.status->title, l.statusParts.panel);
        status.description = l.status->detail.value_or(QString());
        status.busy = !l.status->symbol;
        if (l.status->offersAutomationSettings && l.statusParts.button)
            add(Kind::automationButton, automation, panel, automationButtonTitle(), *l.statusParts.button);
    } else {
        AccessibleElement& search = add(Kind::searchField, QStringLiteral("search"), {},
                                        AppLocalization::localizedString(QStringLiteral("Search")), l.searchBar);
        search.value = m_store.searchText();
        if (l.searchBarParts.clearButton)
            add(Kind::clearButton, QStringLiteral("clear"), {},
                AppLocalization::localizedString(QStringLiteral("Clear Search")), *l.searchBarParts.clearButton);
        // The parts of the scrolled content, out of view or not.
        const auto scrolled = [&](Kind kind, const QString& key, const QString& parentKey, const QString& name,
                                  const QRectF& rect) -> AccessibleElement& {
            const QRectF shown = contentToPanel(rect);
            AccessibleElement& e = add(kind, key, parentKey, name, shown);
            e.offscreen = !shown.intersects(l.viewport);
            return e;
        };
        scrolled(Kind::title, QStringLiteral("title"), {}, l.title, l.header.title);
        scrolled(Kind::count, QStringLiteral("count"), {}, l.countText, l.header.count);
        if (l.deniedNotice && l.deniedNotice->items.size() == 3) {
            const QString notice = QStringLiteral("notice");
            scrolled(Kind::deniedNotice, notice, {}, l.deniedText, l.deniedNotice->capsule);
            scrolled(Kind::automationButton, automation, notice, automationButtonTitle(), l.deniedNotice->items[2]);
        }
        if (l.content.noMatching)
            scrolled(Kind::noMatching, QStringLiteral("no matching"), {},
                     AppLocalization::localizedString(QStringLiteral("No matching tabs")), *l.content.noMatching);
        const QPointF origin = l.content.grid.topLeft();
        for (qsizetype r = 0; r < l.rows.size(); ++r) {
            for (qsizetype c = 0; c < l.rows[r].size(); ++c) {
                const BrowserTabGridLayout::Item& item = l.rows[r][c];
                const QRectF cell = contentToPanel(G::cellRect(int(r), int(c), l.cardWidth).translated(origin));
                const bool offscreen = !cell.intersects(l.viewport);
                if (item.domainTitle) {
                    add(Kind::siteHeading, QStringLiteral("heading|") + item.id(), {}, *item.domainTitle,
                        G::headingSlot(cell))
                        .offscreen = offscreen;
                }
                const BrowserTabCard::Content content = cardContent(item.tab);
                const QRectF frame = G::cardRect(cell);
                const QString key = QStringLiteral("card|") + item.id();
                AccessibleElement& card =
                    add(Kind::card, key, {}, BrowserTabCard::accessibleName(content), frame);
                card.description = BrowserTabCard::accessibleDescription(content);
                card.help = content.tab.url.value_or(content.tab.displayTitle());
                card.selected = BrowserTabCard::accessibleState(content).selected;
                card.offscreen = offscreen;
                card.tabID = item.id();
                const QList<BrowserTabCard::Badge> badges =
                    BrowserTabCard::badges(content.isPlaying, content.isHibernated);
                const QList<QRectF> badgeRects = BrowserTabCard::badgeRects(l.cardWidth, badges.size(), l.direction);
                for (qsizetype b = 0; b < badges.size(); ++b) {
                    const QString help = BrowserTabCard::badgeHelp(badges[b]);
                    AccessibleElement& badge = add(Kind::badge, QStringLiteral("badge|%1|").arg(b) + item.id(), key,
                                                   help, badgeRects[b].translated(frame.topLeft()));
                    badge.help = help;
                    badge.offscreen = offscreen;
                    badge.tabID = item.id();
                }
                // Always there for assistive technology, which has no pointer to hover with.
                const QString close = AppLocalization::localizedString(QStringLiteral("Close Tab"));
                AccessibleElement& button =
                    add(Kind::closeButton, QStringLiteral("close|") + item.id(), key, close,
                        BrowserTabCard::closeButtonRect(l.cardWidth, l.direction).translated(frame.topLeft()));
                button.help = close;
                button.offscreen = offscreen;
                button.tabID = item.id();
            }
        }
    }
    if (l.sweep && l.sweepParts.items.size() == 3) {
        AccessibleElement& sweep =
            add(Kind::sweep, QStringLiteral("sweep"), {},
                AppLocalization::localizedString(QStringLiteral("Capturing previews")), l.sweepParts.capsule);
        sweep.value = sweepCountText(*l.sweep);
        sweep.progress = l.sweep;
    }

    m_accessibleIndex.clear();
    m_accessibleChildren.clear();
    QStringList keys;
    keys.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        m_accessibleIndex.insert(out[i].key, i);
        m_accessibleChildren[out[i].parentKey].append(out[i].key);
        keys.append(out[i].key);
    }
    if (keys != m_accessibleKeys) {
        m_accessibleKeys = std::move(keys);
        ++m_accessibleGeneration;
    }
    m_accessibleElements = std::move(out);
    return *m_accessibleElements;
}

const BrowserTabGridView::AccessibleElement* BrowserTabGridView::accessibleElement(const QString& key) const
{
    const QList<AccessibleElement>& all = accessibleElements();
    const auto found = m_accessibleIndex.constFind(key);
    return found == m_accessibleIndex.constEnd() ? nullptr : &all[*found];
}

QStringList BrowserTabGridView::accessibleChildren(const QString& parentKey) const
{
    accessibleElements();
    return m_accessibleChildren.value(parentKey);
}

quint64 BrowserTabGridView::accessibleGeneration() const
{
    accessibleElements();
    return m_accessibleGeneration;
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

BrowserTabGridView::AccessibleSummary BrowserTabGridView::accessibleSummary() const
{
    AccessibleSummary now;
    now.selectedTabID = m_layout.status ? std::nullopt : m_store.selectedTabID();
    now.searchText = m_store.searchText();
    now.countText = m_layout.countText;
    now.status = m_layout.status ? m_layout.status->title : QString();
    now.generation = accessibleGeneration();
    return now;
}

QList<BrowserTabGridView::AccessibleNews> BrowserTabGridView::accessibleNews(const AccessibleSummary& before,
                                                                             const AccessibleSummary& now)
{
    QList<AccessibleNews> news;
    if (before.generation != now.generation)
        news.append({QString(), QAccessible::ObjectReorder});
    if (before.selectedTabID != now.selectedTabID) {
        const QString card = QStringLiteral("card|");
        if (before.selectedTabID)
            news.append({card + *before.selectedTabID, QAccessible::StateChanged});
        if (now.selectedTabID)
            news.append({card + *now.selectedTabID, QAccessible::StateChanged});
    }
    if (before.searchText != now.searchText) {
        news.append({QStringLiteral("search"), QAccessible::TextUpdated});
        news.append({QStringLiteral("search"), QAccessible::ValueChanged});
    }
    if (before.countText != now.countText)
        news.append({QStringLiteral("count"), QAccessible::NameChanged});
    if (before.status != now.status)
        news.append({QStringLiteral("status"), QAccessible::NameChanged});
    return news;
}

void BrowserTabGridView::announceChanges()
{
    // Without a listener there is nobody to tell, and the elements need not be made.
    if (!QAccessible::isActive() || !isVisible()) {
        m_announced.reset();
        return;
    }
    const AccessibleSummary now = accessibleSummary();
    const std::optional<AccessibleSummary> before = std::exchange(m_announced, now);
    if (!before)
        return;
    auto* root = dynamic_cast<BrowserTabGridAccessible*>(QAccessible::queryAccessibleInterface(this));
    if (!root)
        return;
    for (const AccessibleNews& item : accessibleNews(*before, now)) {
        QAccessibleInterface* element = item.key.isEmpty() ? root : root->element(item.key);
        if (!element)
            continue; // a card that is gone
        if (item.event == QAccessible::StateChanged) {
            QAccessible::State selected;
            selected.selected = true;
            QAccessibleStateChangeEvent event(element, selected);
            QAccessible::updateAccessibility(&event);
        } else if (item.event == QAccessible::TextUpdated) {
            QAccessibleTextUpdateEvent event(element, 0, before->searchText, now.searchText);
            QAccessible::updateAccessibility(&event);
        } else if (item.event == QAccessible::ValueChanged) {
            QAccessibleValueChangeEvent event(element, now.searchText);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleEvent event(element, item.event);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// Events

void BrowserTabGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_headingImages.clear();
    refresh(true);
}

void BrowserTabGridView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_reportedColumns.reset();
    m_readyShown = false;
    m_layer.invalidateAll();
    refresh(true);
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
    if (m_refreshPosted)
        refresh(false);
    QPainter p(this);
    const QRectF dirty(event->rect());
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
        m_layer.repaint([this](QPainter& q, const QRectF& clip, double offset) { paintPanel(q, clip, offset); });
        m_layer.draw(p, dirty);
        // One card of the next rows each frame, so that a row scrolls in ready.
        if (!m_layout.status)
            prepareCardAhead(ratio);
    } else {
        paintPanel(p, dirty, m_scroll.value());
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(m_layout.direction);
    paintSweep(p);
}

void BrowserTabGridView::paintPanel(QPainter& p, const QRectF& clip, double offset)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(m_layout.direction);
    // Over whatever lies behind the translucent panel (the cleared backing store on screen).
    p.fillRect(clip, QColor::fromRgbF(0, 0, 0, float(m_backdrop.value())));
    if (m_layout.status) {
        paintStatus(p);
        return;
    }
    if (clip.intersects(m_layout.searchBar))
        paintSearchBar(p);
    // The caret's blink repaints only the search bar: the grid below it stays as it is.
    if (clip.intersects(m_layout.viewport))
        paintContent(p, clip, offset);
}

void BrowserTabGridView::paintSearchBar(QPainter& p)
{
    const Layout& l = m_layout;
    const G::SearchBarLayout& parts = l.searchBarParts;
    p.fillPath(roundedRectPath(l.searchBar, G::searchBarCornerRadius), thickMaterial());
    drawSymbol(p, QStringLiteral("magnifyingglass"), parts.glass, SymbolImages::Weight::Regular,
               white(SecondaryTextOpacity));
    p.setFont(fonts().body);
    const Qt::Alignment leading = Qt::AlignVCenter | Qt::AlignLeading;
    if (!l.shownSearchText.isEmpty()) {
        // The typed text is outside text: drawn as it stands.
        p.setPen(white(PrimaryTextOpacity));
        p.drawText(parts.text.adjusted(-1, 0, 1, 0), int(leading | Qt::TextSingleLine), l.shownSearchText);
    }
    m_caret.paint(p, parts.caret, palette().color(QPalette::Active, QPalette::Highlight));
    if (!parts.clearButton) {
        p.setPen(white(SecondaryTextOpacity));
        p.drawText(parts.placeholder.adjusted(-1, 0, 1, 0), int(leading | Qt::TextSingleLine),
                   AppLocalization::localizedString(QStringLiteral("Search")));
    } else {
        drawSymbol(p, QStringLiteral("xmark.circle.fill"), *parts.clearButton, SymbolImages::Weight::Regular,
                   white(SecondaryTextOpacity));
    }
}

void BrowserTabGridView::paintContent(QPainter& p, const QRectF& clip, double offset)
{
    const Layout& l = m_layout;
    p.save();
    p.setClipRect(l.viewport.intersected(clip), Qt::IntersectClip);
    const double dy = l.viewport.top() - offset;
    p.translate(0, dy);
    const double ratio = paintPixelRatio(p);

    // The header: the browsers' icons, the title and the count.
    for (qsizetype i = 0; i < l.header.icons.size() && i < l.browserIcons.size(); ++i) {
        const QImage& icon = l.browserIcons[i];
        const QString key = QStringLiteral("%1/%2").arg(icon.cacheKey()).arg(ratio);
        auto found = m_iconImages.constFind(key);
        if (found == m_iconImages.constEnd()) {
            if (m_iconImages.size() > 16)
                m_iconImages.clear();
            const int side = int(std::ceil(G::headerIconSize * ratio));
            QImage scaled = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            found = m_iconImages.insert(key, scaled);
        }
        const QRectF box = l.header.icons[i];
        const QSizeF drawn = QSizeF(found->size()) / ratio;
        p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), *found);
    }
    p.setFont(fonts().title);
    p.setPen(white(PrimaryTextOpacity));
    p.drawText(l.header.title.adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine,
               AppIconView::singleLine(l.title));
    p.fillPath(roundedRectPath(l.header.count, l.header.count.height() / 2), white(CountCapsuleOpacity));
    p.setPen(white(SecondaryTextOpacity));
    TabularDigits::drawCentred(p, l.header.count, fonts().count, l.countText);

    // The notice of browsers that refused Automation.
    if (l.deniedNotice && l.deniedNotice->items.size() == 3) {
        const G::CapsuleLayout& notice = *l.deniedNotice;
        p.fillPath(roundedRectPath(notice.capsule, notice.capsule.height() / 2), ultraThinMaterial());
        drawSymbol(p, QStringLiteral("lock.shield"), notice.items[0], SymbolImages::Weight::Regular,
                   white(SecondaryTextOpacity));
        p.setFont(fonts().callout);
        p.setPen(white(PrimaryTextOpacity));
        p.drawText(notice.items[1].adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, l.deniedText);
        p.fillPath(roundedRectPath(notice.items[2], ButtonCornerRadius), white(0.18));
        p.setFont(fonts().smallButton);
        p.setPen(white(PrimaryTextOpacity));
        p.drawText(notice.items[2], Qt::AlignCenter | Qt::TextSingleLine, automationButtonTitle());
    }
    if (l.content.noMatching) {
        p.setFont(fonts().headline);
        p.setPen(white(SecondaryTextOpacity));
        p.drawText(l.content.noMatching->adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   AppLocalization::localizedString(QStringLiteral("No matching tabs")));
    }

    // The grid: only the rows in view have cards.
    const QRectF visibleInContent =
        clip.translated(0, -dy).intersected(QRectF(0, offset, l.panel.width(), l.viewport.height()));
    const QPointF origin = l.content.grid.topLeft();
    const auto [first, last] = G::rowsInView(offset - origin.y(), l.viewport.height(), l.cardWidth, int(l.rows.size()));
    for (int r = first; r < last; ++r) {
        const QList<BrowserTabGridLayout::Item>& row = l.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QRectF cell = G::cellRect(r, int(c), l.cardWidth).translated(origin);
            if (!cell.adjusted(-CardMargin, -CardMargin, CardMargin, CardMargin).intersects(visibleInContent))
                continue;
            if (row[c].domainTitle)
                paintHeading(p, row[c], G::headingSlot(cell));
            const auto built = m_cards.find(row[c].id());
            if (built != m_cards.end())
                paintCard(p, *built->second, G::cardRect(cell).topLeft());
        }
    }
    p.restore();
}

void BrowserTabGridView::paintCard(QPainter& p, BrowserTabCard& card, const QPointF& topLeft)
{
    // From a whole pixel, where the card's kept renderings copy pixel for pixel; and left to
    // right, as the card lays out its own inside.
    const QTransform device = p.deviceTransform();
    const QPointF at = device.map(topLeft);
    const QPointF snapped(qRound(at.x()), qRound(at.y()));
    const double scale = device.m11() != 0 ? device.m11() : 1;
    p.save();
    p.setLayoutDirection(Qt::LeftToRight);
    p.translate(topLeft + (snapped - at) / scale);
    card.paint(p);
    p.restore();
}

void BrowserTabGridView::paintHeading(QPainter& p, const BrowserTabGridLayout::Item& item, const QRectF& slot)
{
    const Layout& l = m_layout;
    const double ratio = paintPixelRatio(p);
    const QImage icon = m_store.domainIcons().value(item.domain);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(*item.domainTitle)
                            .arg(icon.cacheKey())
                            .arg(ratio)
                            .arg(int(l.direction))
                            .arg(slot.width());
    auto found = m_headingImages.constFind(key);
    if (found == m_headingImages.constEnd()) {
        const QFont font = fonts().heading;
        const QFontMetricsF metrics(font);
        const double room = slot.width() - 2 * HeadingHorizontalPadding - HeadingSymbolSize - HeadingSpacing;
        // The site's name is outside text; a long one loses its middle.
        const QString title = elided(*item.domainTitle, font, room, Qt::ElideMiddle);
        const QSizeF text(std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height()));
        const QSizeF capsule(2 * HeadingHorizontalPadding + HeadingSymbolSize + HeadingSpacing + text.width(),
                             std::max(HeadingSymbolSize, text.height()) + 2 * HeadingVerticalPadding);
        QImage image((capsule * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter art(&image);
        art.setRenderHint(QPainter::Antialiasing);
        art.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF all(QPointF(), capsule);
        art.fillPath(roundedRectPath(all, HeadingCornerRadius), Qt::black);
        const QList<QRectF> parts = G::rowOf({QSizeF(HeadingSymbolSize, HeadingSymbolSize), text},
                                             all.adjusted(HeadingHorizontalPadding, HeadingVerticalPadding,
                                                          -HeadingHorizontalPadding, -HeadingVerticalPadding),
                                             HeadingSpacing, l.direction);
        if (!icon.isNull()) {
            const QSizeF fitted = QSizeF(icon.size()).scaled(parts[0].size(), Qt::KeepAspectRatio);
            art.drawImage(QRectF(parts[0].center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), icon);
        } else {
            drawSymbol(art, QStringLiteral("globe"), parts[0], SymbolImages::Weight::Semibold, Qt::white);
        }
        art.setFont(font);
        art.setPen(Qt::white);
        art.drawText(parts[1].adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine, title);
        art.end();
        if (m_headingImages.size() > 512)
            m_headingImages.clear();
        found = m_headingImages.insert(key, image);
    }
    const QSizeF size = QSizeF(found->size()) / ratio;
    const QRectF at = G::mirrored(
        QRectF(slot.left(), slot.center().y() - size.height() / 2, size.width(), size.height()), slot, l.direction);
    p.drawImage(at.topLeft(), *found);
}

void BrowserTabGridView::paintStatus(QPainter& p)
{
    const Layout& l = m_layout;
    const G::StatusLayout& parts = l.statusParts;
    p.fillPath(roundedRectPath(parts.panel, G::statusCornerRadius), ultraThinMaterial());
    if (l.status->symbol)
        drawSymbol(p, *l.status->symbol, parts.symbol, SymbolImages::Weight::Medium, white(SecondaryTextOpacity));
    else
        paintSpinner(p, parts.symbol);
    p.setFont(fonts().headline);
    p.setPen(white(PrimaryTextOpacity));
    p.drawText(parts.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, l.status->title);
    if (parts.detail && l.status->detail) {
        p.setFont(fonts().callout);
        p.setPen(white(SecondaryTextOpacity));
        p.drawText(*parts.detail, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *l.status->detail);
    }
    if (parts.button) {
        p.fillPath(roundedRectPath(*parts.button, ButtonCornerRadius),
                   palette().color(QPalette::Active, QPalette::Highlight));
        p.setFont(fonts().body);
        p.setPen(Qt::white);
        p.drawText(*parts.button, Qt::AlignCenter | Qt::TextSingleLine, automationButtonTitle());
    }
}

void BrowserTabGridView::paintSpinner(QPainter& p, const QRectF& rect) const
{
    // Twelve spokes, the brightest one walking round.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    p.save();
    p.translate(rect.center());
    QPen pen(Qt::white, radius * 0.18, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < SpinnerTicks; ++i) {
        const int age = (m_spinnerPhase - i + SpinnerTicks) % SpinnerTicks;
        pen.setColor(white(0.85 * (1.0 - double(age) / SpinnerTicks) + 0.1));
        p.setPen(pen);
        p.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.92));
        p.rotate(360.0 / SpinnerTicks);
    }
    p.restore();
}

void BrowserTabGridView::paintSweep(QPainter& p)
{
    const Layout& l = m_layout;
    if (!l.sweep || m_sweepOpacity.value() <= 0 || l.sweepParts.items.size() != 3)
        return;
    p.save();
    p.setOpacity(m_sweepOpacity.value());
    const G::CapsuleLayout& parts = l.sweepParts;
    p.fillPath(roundedRectPath(parts.capsule, parts.capsule.height() / 2), ultraThinMaterial());
    const QRectF bar = parts.items[0];
    p.fillPath(roundedRectPath(bar, bar.height() / 2), white(0.2));
    const double filled = bar.width() * sweepFraction(*l.sweep);
    if (filled > 0) {
        const QRectF done = G::mirrored(QRectF(bar.left(), bar.top(), filled, bar.height()), bar, l.direction);
        p.fillPath(roundedRectPath(done, bar.height() / 2), palette().color(QPalette::Active, QPalette::Highlight));
    }
    p.setFont(fonts().sweep);
    p.setPen(white(PrimaryTextOpacity));
    p.drawText(parts.items[1].adjusted(-1, 0, 1, 0), Qt::AlignCenter | Qt::TextSingleLine,
               AppLocalization::localizedString(QStringLiteral("Capturing previews")));
    p.setPen(white(SecondaryTextOpacity));
    TabularDigits::drawCentred(p, parts.items[2], fonts().sweep, sweepCountText(*l.sweep));
    p.restore();
}

} // namespace quillora
