/*
 * Works out the tab grid's geometry from the screen width and the ordered tabs: the card width,
 * how many columns fit, the grid's overall size, and how the tabs split into rows. `columns` calls
 * `cardWidth`, so the fit it computes uses the same card the view draws. `rows` adds a heading
 * only where a tab's domain key differs from the one before it.
 */
#include "tabs/BrowserTabGridLayout.h"

#include "common/AppLocalization.h"

#include <algorithm>
#include <cmath>

namespace quillora::BrowserTabGridLayout {

namespace {

/// Room kept free beside the grid, both sides together.
constexpr qreal screenMargins = 144;
constexpr int maximumColumns = 6;

// A host key is shown as it stands and a scheme key gets a colon. The unavailable kind, and any
// value outside the enum, fall through to the localized "Untitled".
QString heading(const BrowserTabDomainSection::Key& key)
{
    switch (key.kind) {
    case BrowserTabDomainSection::Key::Kind::host:
        return key.text;
    case BrowserTabDomainSection::Key::Kind::scheme:
        return key.text + QLatin1Char(':');
    case BrowserTabDomainSection::Key::Kind::unavailable:
        break;
    }
    return AppLocalization::localizedString(QStringLiteral("Untitled"));
}

} // namespace

qreal cardWidth(qreal screenWidth)
{
    // A screen of unknown width gets the smallest card rather than a NaN that spreads.
    if (std::isnan(screenWidth))
        return 200;
    // For example, a width of 1440 gives 216, a width of 1000 gives 150 which is raised to 200,
    // and a width of 2560 gives 384 which is cut to 300.
    return std::clamp(screenWidth * 0.15, qreal(200), qreal(300));
}

int columns(qreal screenWidth, int itemCount)
{
    if (itemCount <= 0)
        return 1;
    // A NaN width, or a screen narrower than the margins, leaves no room, so `fit` becomes 0 and
    // the final max gives 1.
    const qreal available = std::isnan(screenWidth) ? 0 : std::max(screenWidth - screenMargins, qreal(0));
    // Kept in floating point until clamped, so a huge width cannot overflow the integer.
    const qreal fit = std::floor((available + cardSpacing) / (cardWidth(screenWidth) + cardSpacing));
    const qreal bounded = std::min({fit, qreal(maximumColumns), qreal(itemCount)});
    return std::max(1, static_cast<int>(bounded));
}

QSizeF gridSize(int tabCount, int columns, qreal cardWidth)
{
    const qint64 perRow = std::max(columns, 1);
    const qint64 cards = std::max(tabCount, 1);
    // The sums are done in 64 bits, so `cards + perRow - 1` cannot overflow near INT_MAX. Zero
    // tabs still give one row.
    const qint64 rowCount = (cards + perRow - 1) / perRow;
    // std::round rounds halves away from zero.
    const qreal cardHeight = std::round(cardWidth / 1.6) + 36 + 8 + 50;
    return {cardWidth * qreal(perRow) + cardSpacing * qreal(perRow - 1),
            cardHeight * qreal(rowCount) + cardSpacing * qreal(rowCount - 1)};
}

QList<QList<Item>> rows(const QList<BrowserTab>& tabs, int columns)
{
    const qsizetype perRow = std::max(columns, 1);
    QList<QList<Item>> result;
    result.reserve((tabs.size() + perRow - 1) / perRow);
    std::optional<BrowserTabDomainSection::Key> previous;
    for (const BrowserTab& tab : tabs) {
        BrowserTabDomainSection::Key domain = tab.domain();
        std::optional<QString> title;
        // An empty `previous` never equals a key, so the first tab always gets a heading. Headings
        // do not start new rows, so a heading can fall mid-row.
        if (domain != previous)
            title = heading(domain);
        previous = domain;
        // A new row opens only when there is none yet or the last one already holds `perRow`
        // cards.
        if (result.isEmpty() || result.last().size() == perRow)
            result.append(QList<Item>{});
        // `domain` is moved only after `previous` has taken its copy.
        result.last().append({tab, std::move(domain), std::move(title)});
    }
    return result;
}

} // namespace quillora::BrowserTabGridLayout
