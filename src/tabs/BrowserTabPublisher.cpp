/*
 * Turns the shared store state into what the panel shows. publish stores the sections and their
 * domain grouping, orders the tabs by recency, takes each tab's preview from memory or the
 * previews already published, and leaves the rest to be loaded from disk. applyFilter then works
 * out visibleTabs and the selection from the search text. Text input, select and move change only
 * the search text or the selection among the visible tabs, and each user move sets
 * userMovedSelection.
 */
#include "tabs/BrowserTabPublisher.h"

#include "base/TextServices.h"
#include "base/WorkQueue.h"
#include "catalog/PinyinKey.h"
#include "catalog/SearchTextMatcher.h"
#include "switcher/WindowSwitcherTextInput.h"
#include "tabs/BrowserTabGridDirection.h"
#include "tabs/BrowserTabPreviewPlanner.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/BrowserTabStoreState.h"

#include <algorithm>
#include <utility>

namespace quillora {

namespace {

// With newlinesToo any QChar::isSpace counts; otherwise only space and tab do, so "\n" is not
// blank. Empty text is blank.
bool isBlank(const QString& text, bool newlinesToo)
{
    for (const QChar c : text) {
        const bool blank = newlinesToo ? c.isSpace() : (c == QLatin1Char(' ') || c == QLatin1Char('\t'));
        if (!blank)
            return false;
    }
    return true;
}

} // namespace

BrowserTabPublisher::BrowserTabPublisher(BrowserTabStoreState& state, BrowserTabPreviewPlanner& previews)
    : m_state(state),
      m_previews(previews),
      m_pinyinQueue(std::make_unique<WorkQueue>(QString::fromLatin1(BrowserTabStore::pinyinQueueLabel), 1,
                                                state.services.scheduler, state.services.queueMode))
{ }

BrowserTabPublisher::~BrowserTabPublisher() = default;

QList<BrowserTab> BrowserTabPublisher::tabs() const
{
    return BrowserTabSnapshotLoader::allTabs(m_state.sections);
}

std::optional<BrowserTab> BrowserTabPublisher::selectedTab() const
{
    if (!m_state.selectedTabID)
        return std::nullopt;
    // Only visible tabs are searched, so a selected tab that the filter hides gives none.
    for (const BrowserTab& tab : m_state.visibleTabs) {
        if (tab.id == *m_state.selectedTabID)
            return tab;
    }
    return std::nullopt;
}

void BrowserTabPublisher::publishMergedSections(bool resetSelection)
{
    using TargetStatus = BrowserTabStoreState::TargetStatus;
    QList<BrowserTabSection> merged;
    // Targets in any other status add nothing, in the order of m_state.targets.
    for (const BrowserTabStoreState::PresentationTarget& target : std::as_const(m_state.targets)) {
        if (target.status == TargetStatus::loading || target.status == TargetStatus::loaded)
            merged.append(m_state.sectionsByBrowser.value(target.browser.bundleIdentifier));
    }
    publish(merged, resetSelection);
}

void BrowserTabPublisher::publish(const QList<BrowserTabSection>& sections, bool resetSelection)
{
    // Read before the sections change, so the selection can survive the republish.
    const std::optional<QString> preferred = resetSelection ? std::nullopt : m_state.selectedTabID;
    const QList<BrowserTab> tabs = BrowserTabSnapshotLoader::allTabs(sections);
    // The sections and the domain grouping are only replaced when they differ.
    if (sections != m_state.sections) {
        m_state.setSections(sections);
        m_state.domainSections = BrowserTabDomainSection::grouping(sections);
    }

    QHash<QString, platform::ProcessID> processIDs;
    // Keyed by bundle identifier; a later target with the same identifier overwrites an earlier
    // one.
    for (const BrowserTabStoreState::PresentationTarget& target : std::as_const(m_state.targets))
        processIDs.insert(target.browser.bundleIdentifier, target.application.processID);
    QList<BrowserTab> ordered = m_state.presentationRecency.ordered(tabs, processIDs);
    if (ordered != m_orderedTabs) {
        // Folding the titles is the costly part of a search: done once per change of the tabs.
        m_preparedTabs = BrowserTabFilter::Prepared(ordered);
        m_orderedTabs = std::move(ordered);
    }

    // Rebuilt from every published tab, not only the visible ones.
    m_state.presentedTabIDs.clear();
    QHash<QString, BrowserTabPreview> previews;
    QList<BrowserTab> missing;
    // Memory cache first, then the preview already published; the rest are loaded from disk, but
    // only while presenting.
    for (const BrowserTab& tab : tabs) {
        m_state.presentedTabIDs.insert(tab.id);
        if (const auto cached = m_previews.memoryPreview(tab))
            previews.insert(tab.id, *cached);
        else if (const auto published = m_state.previews.constFind(tab.id); published != m_state.previews.cend())
            previews.insert(tab.id, *published);
        else
            missing.append(tab);
    }
    m_state.setPreviews(previews);

    applyFilter(preferred);

    // When not presenting, no icons, pinyin keys or disk previews are fetched.
    if (m_state.isPresenting) {
        m_previews.fetchDomainIcons();
        warmPinyinKeys(tabs);
        m_previews.loadDiskPreviews(missing);
    }
}

void BrowserTabPublisher::warmPinyinKeys(const QList<BrowserTab>& tabs)
{
    QStringList titles;
    for (const BrowserTab& tab : tabs) {
        QString title = tab.displayTitle();
        if (SearchTextMatcher::containsHan(title))
            titles.append(std::move(title));
    }
    if (titles.isEmpty())
        return;
    // The titles are copied into the job; the keys' return values are discarded here.
    m_pinyinQueue->async([titles] {
        for (const QString& title : titles)
            PinyinKey::make(title);
    });
}

void BrowserTabPublisher::applyFilter(const std::optional<QString>& preferredSelection)
{
    const QString query = m_state.searchText.trimmed();
    // The query is trimmed, so a field of only spaces shows every ordered tab.
    QList<BrowserTab> candidates = query.isEmpty()
        ? m_orderedTabs
        : m_preparedTabs.matching(SearchTextMatcher::Query(query), m_state.playingTabIDs);
    m_state.setVisibleTabs(candidates);

    if (preferredSelection) {
        for (const BrowserTab& tab : std::as_const(m_state.visibleTabs)) {
            if (tab.id == *preferredSelection) {
                m_state.setSelectedTabID(tab.id);
                return;
            }
        }
    }
    // Falls back to the first visible tab, or to none when nothing matches.
    m_state.setSelectedTabID(m_state.visibleTabs.isEmpty() ? std::nullopt
                                                           : std::optional<QString>(m_state.visibleTabs.first().id));
}

// Search and selection

void BrowserTabPublisher::handleTextInput(const WindowSwitcherTextInput& input)
{
    QString text = m_state.searchText;
    switch (input.kind) {
    case WindowSwitcherTextInput::Kind::insert:
        // Whitespace typed into an empty field, newlines included, is ignored.
        if (text.isEmpty() && isBlank(input.text, true))
            return;
        text += input.text;
        break;
    case WindowSwitcherTextInput::Kind::deleteBackward: {
        if (text.isEmpty())
            return;
        // One user-perceived character: an emoji or a letter with its accents goes as a whole.
        const QStringList clusters = TextServices::graphemeClusters(text);
        // Worked example: for "café" written with a combining accent, the last cluster is two code
        // units, so both are chopped; with no clusters, one unit goes.
        text.chop(clusters.isEmpty() ? 1 : clusters.last().size());
        break;
    }
    case WindowSwitcherTextInput::Kind::clear:
        text.clear();
        break;
    }
    setSearchText(text);
}

void BrowserTabPublisher::setSearchText(const QString& text)
{
    // The same text changes nothing and emits no signal.
    if (text == m_state.searchText)
        return;
    m_state.searchText = text;
    Q_EMIT m_state.store.searchTextChanged();
    // Text with content jumps to the first match and counts as a user move; text of only spaces or
    // tabs keeps the current selection.
    if (!isBlank(text, false)) {
        m_state.userMovedSelection = true;
        applyFilter(std::nullopt);
    } else {
        applyFilter(m_state.selectedTabID);
    }
}

bool BrowserTabPublisher::clearSearch()
{
    // Returns false when there was nothing to clear.
    if (m_state.searchText.isEmpty())
        return false;
    setSearchText(QString());
    return true;
}

void BrowserTabPublisher::select(const QString& tabID)
{
    // An ID that is not visible is ignored.
    for (const BrowserTab& tab : std::as_const(m_state.visibleTabs)) {
        if (tab.id == tabID) {
            m_state.userMovedSelection = true;
            m_state.setSelectedTabID(tabID);
            return;
        }
    }
}

void BrowserTabPublisher::move(BrowserTabGridDirection direction, int columns)
{
    const QList<BrowserTab>& visible = m_state.visibleTabs;
    const qsizetype n = visible.size();
    if (n == 0)
        return;
    // Without a selection, or when the selected tab is hidden, moves start from the first tab.
    qsizetype position = 0;
    if (m_state.selectedTabID) {
        for (qsizetype i = 0; i < n; ++i) {
            if (visible[i].id == *m_state.selectedTabID) {
                position = i;
                break;
            }
        }
    }
    // Fewer than 2 columns is treated as a single column.
    const qsizetype c = columns < 2 ? 1 : columns;
    switch (direction) {
    case BrowserTabGridDirection::previous:
        // Wraps around: previous from the first tab goes to the last.
        position = (position - 1 + n) % n;
        break;
    case BrowserTabGridDirection::next:
        position = (position + 1) % n;
        break;
    case BrowserTabGridDirection::up:
        // In the top row, up stays where it is.
        if (position >= c)
            position -= c;
        break;
    case BrowserTabGridDirection::down: {
        // A column the shorter last row lacks lands on the last tab.
        const qsizetype lastRowStart = ((n - 1) / c) * c;
        if (position < lastRowStart)
            position = std::min(position + c, n - 1);
        break;
    }
    }
    // Set even when the position did not change.
    m_state.userMovedSelection = true;
    m_state.setSelectedTabID(visible[position].id);
}

} // namespace quillora
