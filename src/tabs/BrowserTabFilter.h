#pragma once

#include "catalog/SearchTextMatcher.h"
#include "tabs/BrowserTab.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quillora {

/// Ranks browser tabs against the tab switcher's search text. A tab is searched by its display
/// title, its host and its address, and a tab playing sound also by the word "playing", so that
/// typing "play" finds the tab making the noise.
namespace BrowserTabFilter {

/// The texts a tab is searched by, in this order: `displayTitle`, `host` and `url` where
/// present, then "playing" when the tab plays sound.
QStringList candidates(const BrowserTab& tab, bool isPlaying);

/// `SearchTextMatcher::matchScore` of the query over the tab's candidates; 0 means no match.
int score(const BrowserTab& tab, const QString& query, bool isPlaying);

/// The tabs that match the query, best score first; equal scores keep the input order (which is
/// the recency order when the store calls it). A query without words matches nothing.
QList<BrowserTab> tabs(const QList<BrowserTab>& tabs, const QString& query, const QSet<QString>& playingTabIDs);

/// The tabs with their search texts already folded, for filtering on every keystroke: build it
/// when the tabs change, then `matching` only scores. Gives the same result as `tabs`.
class Prepared {
public:
    Prepared() = default;
    explicit Prepared(const QList<BrowserTab>& tabs);

    const QList<BrowserTab>& tabs() const { return m_tabs; }

    QList<BrowserTab> matching(const SearchTextMatcher::Query& query, const QSet<QString>& playingTabIDs) const;

private:
    QList<BrowserTab> m_tabs;
    /// Beside each tab: its candidates without "playing", which is added per call, since what
    /// plays changes without the tabs changing.
    QList<QList<SearchTextMatcher::Candidate>> m_candidates;
};

} // namespace BrowserTabFilter

} // namespace quillora
