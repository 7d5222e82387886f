#pragma once

#include "catalog/ApplicationItem.h"

#include <QList>
#include <QString>

#include <optional>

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

} // namespace FuzzyMatcher

} // namespace quillora
