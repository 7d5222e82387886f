#pragma once

#include "catalog/ApplicationItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillora {

/// Ranks applications against a short typed query (the Keymap's application picker): the
/// query's letters must appear in the name in order; matches early in the name and letters
/// that follow one another directly score higher, long names slightly lower. Pure functions.
namespace FuzzyMatcher {

/// None when the candidate does not hold the query's letters in order; otherwise the score
/// (0 for a query that normalizes to nothing). Case, diacritics, width, spaces and punctuation
/// are ignored; positions count characters (grapheme clusters).
std::optional<int> score(const QString& query, const QString& candidate);

/// The applications whose name or bundle identifier match, best first; equal scores in name
/// order (locale-aware, case ignored), then in the given order. A query of white space only
/// returns `apps` unchanged.
QList<ApplicationItem> sortedMatches(const QString& query, const QList<ApplicationItem>& apps);

/// A list of applications prepared for ranking on every keystroke: the names and identifiers
/// folded and split once, and the name order worked out once, so that a query only compares.
/// Ranks exactly as `sortedMatches(query, apps)` does. Build it again when the list changes.
class PreparedApps {
public:
    PreparedApps() = default;
    explicit PreparedApps(const QList<ApplicationItem>& apps);

    const QList<ApplicationItem>& apps() const { return m_apps; }
    QList<ApplicationItem> sortedMatches(const QString& query) const;

private:
    struct Entry {
        QStringList name;
        QStringList identifier; // empty without a bundle identifier
        int nameRank = 0; // place in name order; equal names share it
    };
    QList<ApplicationItem> m_apps;
    std::vector<Entry> m_entries;
};

} // namespace FuzzyMatcher

} // namespace quillora
