/*
 * Scores browser tabs against a search query over their title, host and address, adding the word
 * "playing" for tabs that play sound. The free functions build these texts again on every call.
 * Prepared folds the address texts once, when it is built. Its matching appends the shared playing
 * candidate only for tabs whose id is in the given set, keeps the tabs with a positive score and
 * orders them best first, with ties in input order.
 */
#include "tabs/BrowserTabFilter.h"

#include <algorithm>
#include <vector>

namespace quillora::BrowserTabFilter {

namespace {

const QString& playingText()
{
    static const QString text = QStringLiteral("playing");
    return text;
}

// Folded once on first use and shared by every call, since the word never changes.
const SearchTextMatcher::Candidate& playingCandidate()
{
    static const SearchTextMatcher::Candidate candidate = SearchTextMatcher::Candidate::make(playingText());
    return candidate;
}

/// The texts other than "playing", which the prepared form keeps.
QStringList addressTexts(const BrowserTab& tab)
{
    QStringList texts{tab.displayTitle()};
    if (std::optional<QString> host = tab.host())
        texts.append(*host);
    if (tab.url)
        texts.append(*tab.url);
    return texts;
}

struct Ranked {
    int rank = 0;
    qsizetype index = 0;
};

} // namespace

QStringList candidates(const BrowserTab& tab, bool isPlaying)
{
    QStringList texts = addressTexts(tab);
    if (isPlaying)
        texts.append(playingText());
    return texts;
}

int score(const BrowserTab& tab, const QString& query, bool isPlaying)
{
    return SearchTextMatcher::matchScore(query, candidates(tab, isPlaying));
}

QList<BrowserTab> tabs(const QList<BrowserTab>& tabs, const QString& query, const QSet<QString>& playingTabIDs)
{
    return Prepared(tabs).matching(SearchTextMatcher::Query(query), playingTabIDs);
}

Prepared::Prepared(const QList<BrowserTab>& tabs)
    : m_tabs(tabs)
{
    m_candidates.reserve(tabs.size());
    for (const BrowserTab& tab : tabs) {
        QList<SearchTextMatcher::Candidate> prepared;
        for (const QString& text : addressTexts(tab))
            prepared.append(SearchTextMatcher::Candidate::make(text));
        m_candidates.append(std::move(prepared));
    }
}

QList<BrowserTab> Prepared::matching(const SearchTextMatcher::Query& query, const QSet<QString>& playingTabIDs) const
{
    if (query.isEmpty())
        return {};
    std::vector<Ranked> kept;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        int rank = 0;
        // The copy leaves the prepared list unchanged for later calls, and the emptiness test
        // skips the hash lookup while nothing plays.
        if (!playingTabIDs.isEmpty() && playingTabIDs.contains(m_tabs[i].id)) {
            QList<SearchTextMatcher::Candidate> withPlaying = m_candidates[i];
            withPlaying.append(playingCandidate());
            rank = query.score(withPlaying);
        } else {
            rank = query.score(m_candidates[i]);
        }
        // Only positive ranks are kept. For example, ranks 5, 0 and 5 for tabs 0, 1 and 2 keep
        // tabs 0 and 2, and the sort then gives 0 before 2.
        if (rank > 0)
            kept.push_back({rank, i});
    }
    // A stable sort on the rank alone would do, since the tabs come in input order; the index
    // is compared as well so that ties read plainly as "earlier first".
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
        return a.rank != b.rank ? a.rank > b.rank : a.index < b.index;
    });
    QList<BrowserTab> result;
    result.reserve(static_cast<qsizetype>(kept.size()));
    for (const Ranked& ranked : kept)
        result.append(m_tabs[ranked.index]);
    return result;
}

} // namespace quillora::BrowserTabFilter
