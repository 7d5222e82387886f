#pragma once

#include <QString>

namespace quillora::WindowTitleMatcher {

/// The two sources of window titles spell the same title differently (elided with an ellipsis,
/// speaker symbols appended while a window plays sound, other case or width forms); these
/// functions decide how well two titles name the same window.

inline constexpr int ExactPenalty = 0;
inline constexpr int ContainmentPenalty = 250;
inline constexpr int ElidedPenalty = 500;
inline constexpr int NoMatchPenalty = 10000;

/// Trimmed of whitespace and newlines, then folded (case, diacritics, width) in the current
/// locale: the form in which titles are compared as words (menu entries, error windows).
QString foldedKey(const QString& title);

/// Whether `c` is one of the speaker symbols that may trail a title (U+1F507 to U+1F50A).
bool isTrailingPlaybackIndicator(char32_t c);

/// Folded (case, diacritics, width), "..." as "…", runs of whitespace as one space, speaker
/// symbols trimmed from both ends.
QString normalized(const QString& title);

/// Whether `elided` (normalised) is an elided form of `fullTitle` (normalised): its pieces
/// between ellipses that are longer than three characters, at least two of them, occur in
/// `fullTitle` in order.
bool matchesElided(const QString& elided, const QString& fullTitle);

/// 0 for equal titles, 250 when the shorter (at least 8 characters) is contained in the other,
/// 500 for an elided match either way, 10000 for none (also when either title is empty).
int matchPenalty(const QString& accessibilityTitle, const QString& windowServerTitle);

/// `matchPenalty` of titles that are normalised already, for callers that compare one title with
/// many.
int matchPenaltyOfNormalized(const QString& accessibilityTitle, const QString& windowServerTitle);

} // namespace quillora::WindowTitleMatcher
