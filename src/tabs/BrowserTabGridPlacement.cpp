/*
 * Builds a `BrowserTabGridPlacement`: every rect and text the painter needs, taken from the store,
 * the panel size, the direction and the locale. `make` chooses the columns and card width from the
 * total tab count. It then either lays out only a status panel and returns, or lays out the search
 * bar, header, denied notice, no-match text and grid, cuts the visible tabs into rows and records
 * each heading's icon key. The sweep is placed separately by `placeSweep`, and `paintsLike`
 * compares two placements with the sweep cleared. Static helpers derive the count, title, status
 * and sweep texts.
 */
#include "tabs/BrowserTabGridPlacement.h"

#include "catalog/AppIconView.h"
#include "common/AppLocalization.h"
#include "tabs/BrowserTabGridStyle.h"

#include <QFontMetricsF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillora {

namespace G = BrowserTabGridGeometry;
namespace S = BrowserTabGridStyle;

BrowserTabGridPlacement BrowserTabGridPlacement::make(const BrowserTabStore& store, const QSizeF& panel,
                                                      Qt::LayoutDirection direction, const QLocale& locale)
{
    BrowserTabGridPlacement l;
    l.panel = panel;
    l.direction = direction;
    const double width = panel.width();
    const QList<BrowserTabSection>& sections = store.sections();
    qsizetype total = 0;
    for (const BrowserTabSection& section : sections)
        total += section.tabs.size();
    // Over all tabs, not the filtered ones: typing never changes the columns or the card size.
    l.columns = BrowserTabGridLayout::columns(width, int(std::min<qsizetype>(total, 1 << 20)));
    l.cardWidth = BrowserTabGridLayout::cardWidth(width);
    // Only the ready state gives no status. Every other state shows a status panel instead of the
    // grid.
    l.status = statusFor(store.loadState(), store.deniedBrowserNames(), store.failedBrowserNames(), locale);
    const S::Fonts& fonts = S::fonts();

    if (l.status) {
        // A status with a symbol gets a slot 6 points wider than tall. The spinner gets a square.
        const QSizeF symbol = l.status->symbol ? QSizeF(S::statusSymbolSize + 6, S::statusSymbolSize)
                                               : QSizeF(S::spinnerSize, S::spinnerSize);
        const double titleHeight = S::wrappedHeight(fonts.headline, l.status->title, G::statusTextWidth);
        std::optional<double> detailHeight;
        if (l.status->detail)
            detailHeight = S::wrappedHeight(fonts.callout, *l.status->detail, G::statusTextWidth);
        std::optional<QSizeF> button;
        if (l.status->offersAutomationSettings)
            button = S::buttonSize(S::automationButtonTitle());
        l.statusParts = G::statusLayout(panel, symbol, titleHeight, detailHeight, button);
        // With a status, the search bar, viewport, header and rows are left at their defaults.
        return l;
    }

    l.searchBar = G::searchBarRect(panel);
    const QString& search = store.searchText();
    const bool hasText = !search.isEmpty();
    const QString placeholder = AppLocalization::localizedString(QStringLiteral("Search"));
    const double placeholderWidth = S::textSize(fonts.body, placeholder).width();
    // A first layout pass, with a text width of 0, only yields the room for text. The text elided
    // to that room then has its real width passed to the layout that is kept.
    const double room = G::searchBarLayout(l.searchBar, hasText, 0, placeholderWidth, direction).textRoom;
    // Cut at the head: the end of what was typed stays in sight.
    l.shownSearchText = hasText ? S::elided(search, fonts.body, room, Qt::ElideLeft) : QString();
    l.searchBarParts =
        G::searchBarLayout(l.searchBar, hasText, QFontMetricsF(fonts.body).horizontalAdvance(l.shownSearchText),
                           placeholderWidth, direction);
    l.viewport = G::viewportRect(panel);

    const QHash<QString, BrowserTabStore::BrowserInfo>& browsers = store.browsers();
    const QStringList presented = presentedBrowserIDs(sections, store.browserOrder());
    // The presented browsers come in `browserOrder`, limited to those that have a section. A
    // browser without an icon is skipped, so `browserIcons` can be shorter than `presented`.
    for (const QString& id : presented) {
        const QImage icon = browsers.value(id).icon;
        if (!icon.isNull())
            l.browserIcons.append(icon);
    }
    // Exactly one presented browser gives its name as the title. None, or several, give "Browser
    // Tabs".
    l.title = presented.size() == 1 ? browsers.value(presented.first()).name
                                    : AppLocalization::localizedString(QStringLiteral("Browser Tabs"));
    const QList<BrowserTab>& visible = store.visibleTabs();
    l.countText = tabCountText(sections, visible.size(), search);
    const QSizeF titleSize = S::textSize(fonts.title, AppIconView::singleLine(l.title));
    const QSizeF countText = S::numberSize(fonts.count, l.countText);
    const QSizeF countSize(countText.width() + 2 * S::countHorizontalPadding,
                           countText.height() + 2 * S::countVerticalPadding);
    const QSizeF headerSize =
        G::headerLayout(l.browserIcons.size(), titleSize, countSize, width, 0, direction).rect.size();

    std::optional<QSizeF> noticeSize;
    QList<QSizeF> noticeItems;
    // The notice appears only when some browser denied control. Its three item sizes (symbol,
    // text, small button) match the three rects the painter requires.
    if (!store.deniedBrowserNames().isEmpty()) {
        l.deniedText = AppLocalization::format(QStringLiteral("Allow Quillora to control %@"),
                                               {joinedNames(store.deniedBrowserNames(), locale)});
        noticeItems = {QSizeF(S::noticeSymbolSize, S::noticeSymbolSize), S::textSize(fonts.callout, l.deniedText),
                       S::smallButtonSize(S::automationButtonTitle())};
        noticeSize = G::capsuleLayout(noticeItems, QPointF(), direction).capsule.size();
    }
    std::optional<QSizeF> noMatching;
    if (visible.isEmpty())
        noMatching = S::textSize(fonts.headline, AppLocalization::localizedString(QStringLiteral("No matching tabs")));
    // Zero visible tabs still yield one row's size from `gridSize`.
    const QSizeF grid = BrowserTabGridLayout::gridSize(int(visible.size()), l.columns, l.cardWidth);
    l.content = G::contentLayout(width, panel.height(), headerSize, noticeSize, noMatching, grid);
    l.header = G::headerLayout(l.browserIcons.size(), titleSize, countSize, width, l.content.header.top(), direction);
    if (l.content.deniedNotice)
        l.deniedNotice = G::capsuleLayout(noticeItems, l.content.deniedNotice->topLeft(), direction);
    // The visible tabs are cut into rows by the columns computed from all tabs, so filtering never
    // changes the column count.
    l.rows = BrowserTabGridLayout::rows(visible, l.columns);
    const auto& domainIcons = store.domainIcons();
    // In row order, the cache key of each heading's site icon is recorded. A domain with no icon
    // contributes a null image's key.
    for (const QList<BrowserTabGridLayout::Item>& row : std::as_const(l.rows))
        for (const BrowserTabGridLayout::Item& item : row)
            if (item.domainTitle)
                l.headingIcons.append(domainIcons.value(item.domain).cacheKey());
    return l;
}

void BrowserTabGridPlacement::placeSweep(const std::optional<BrowserTabPreviewSweep::Progress>& progress)
{
    sweep = progress;
    // Old parts are cleared first, so with no progress the parts stay empty, and `paintSweep` then
    // draws nothing.
    sweepParts = {};
    if (!sweep)
        return;
    const S::Fonts& fonts = S::fonts();
    sweepParts = G::sweepLayout(
        panel, S::textSize(fonts.sweep, AppLocalization::localizedString(QStringLiteral("Capturing previews"))),
        S::numberSize(fonts.sweep, sweepCountText(*sweep)), direction);
}

bool BrowserTabGridPlacement::paintsLike(const BrowserTabGridPlacement& other) const
{
    // Both are copied, so neither placement is changed. Clearing the sweep on both makes
    // sweep-only differences compare equal.
    BrowserTabGridPlacement a = *this;
    BrowserTabGridPlacement b = other;
    a.placeSweep(std::nullopt);
    b.placeSweep(std::nullopt);
    return a == b;
}

QRectF BrowserTabGridPlacement::contentToPanel(const QRectF& rect, double offset) const
{
    // This is the same shift the painter applies: content y minus the offset, plus the viewport's
    // top.
    return rect.translated(0, viewport.top() - offset);
}

QRectF BrowserTabGridPlacement::contentCellRect(const QString& tabID) const
{
    // A linear search over every row. An unknown tab id gives an empty rect.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<BrowserTabGridLayout::Item>& row = rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (row[c].id() == tabID)
                return G::cellRect(int(r), int(c), cardWidth).translated(content.grid.topLeft());
        }
    }
    return {};
}

std::pair<int, int> BrowserTabGridPlacement::rowsInView(double offset, double margin) const
{
    const int rowCount = int(rows.size());
    const double height = viewport.height() + 2 * margin;
    // No rows, or a band with no height, give the empty range 0..0.
    if (rowCount <= 0 || height <= 0)
        return {0, 0};
    // From the top of the viewport (with its margin), in the grid's own coordinates.
    const double top = offset - margin - content.grid.top();
    const double pitch = G::rowHeight(cardWidth) + BrowserTabGridLayout::cardSpacing;
    // Row r ends at (r + 1) × pitch − 22, so adding the spacing skips a row whose card ended in
    // the gap above the band. For a pitch of 250 and a top of 490: (490 + 22) / 250 = 2.05, which
    // floors to 2, and row 1, ending at 478, is left out.
    const int first = std::clamp(int(std::floor((top + BrowserTabGridLayout::cardSpacing) / pitch)), 0, rowCount);
    // The range ends after the last row that starts above the band's bottom. It is clamped to lie
    // between `first` and the row count.
    const int last = std::clamp(int(std::ceil((top + height) / pitch)), first, rowCount);
    return {first, last};
}

// Derived texts

QStringList BrowserTabGridPlacement::presentedBrowserIDs(const QList<BrowserTabSection>& sections,
                                                         const QStringList& browserOrder)
{
    // Sections whose browser is missing from `browserOrder` are left out of the result.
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

QString BrowserTabGridPlacement::tabCountText(const QList<BrowserTabSection>& sections, qsizetype visibleCount,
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

QString BrowserTabGridPlacement::joinedNames(const QStringList& names, const QLocale& locale)
{
    const QString list = locale.createSeparatedList(names);
    // When the locale gives an empty list, the names are joined with commas instead.
    return list.isEmpty() ? names.join(QStringLiteral(", ")) : list;
}

std::optional<BrowserTabGridPlacement::Status> BrowserTabGridPlacement::statusFor(BrowserTabStore::LoadState state,
                                                                                  const QStringList& deniedNames,
                                                                                  const QStringList& failedNames,
                                                                                  const QLocale& locale)
{
    using LoadState = BrowserTabStore::LoadState;
    const auto text = [](const char* english) { return AppLocalization::localizedString(QString::fromUtf8(english)); };
    // Loading and idle carry no symbol, so the spinner shows. Only the automation-denied status
    // offers the settings button.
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
    // Reached only for a state outside the enum, which shows no status.
    return std::nullopt;
}

QString BrowserTabGridPlacement::sweepCountText(const BrowserTabPreviewSweep::Progress& progress)
{
    // Completed is capped at the total, so 9 of 8 reads "8/8".
    return QString::number(std::min(progress.completed, progress.total)) + QLatin1Char('/')
        + QString::number(progress.total);
}

double BrowserTabGridPlacement::sweepFraction(const BrowserTabPreviewSweep::Progress& progress)
{
    const double shown = std::min(progress.completed, progress.total);
    // A total of 0 divides by 1 and gives 0, never a division by zero. Three of 8 gives 0.375.
    return std::clamp(shown / std::max(progress.total, 1), 0.0, 1.0);
}

} // namespace quillora
