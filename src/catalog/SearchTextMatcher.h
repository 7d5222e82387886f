#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillora {

/// Whether, and how well, a typed search text matches a name (the launcher's search, the tab
/// switcher's filter). Forgiving in four ways at once: case, accents and punctuation are ignored;
/// a word may occur anywhere in the name; its letters may be scattered through the name in order;
/// and a Latin query finds a Chinese name through its pinyin, by whole syllables or initials.
///
/// Per word of the query and candidate: 3 equal, 2 contained, 1 in order or by pinyin, 0 no
/// match. A query's score is the sum of its words' best scores, or 0 as soon as one word matches
/// no candidate. Pure functions, safe on any thread (the pinyin cache is shared and locked).
namespace SearchTextMatcher {

/// 0 when the query does not match (or has no words), else the sum of its words' best scores
/// over the candidates.
int matchScore(const QString& query, const QStringList& candidates);

/// Folded for comparison: case and diacritics folded, then only letters, marks and digits of
/// any script kept ("Café-Bar 2" -> "cafebar2").
QString normalized(const QString& text);

/// The needle's characters (grapheme clusters) occur in the haystack in order. An empty needle
/// always does.
bool isSubsequence(const QString& needle, const QString& haystack);

/// At least one Han ideograph (the unified ideographs, extension A, the compatibility
/// ideographs and extensions B to F).
bool containsHan(const QString& text);

/// Whether the query term spells the candidate's pinyin. Only queries of ASCII letters and
/// digits (spaces and apostrophes ignored) and only candidates with Han characters take part.
bool pinyinMatches(const QString& query, const QString& candidate);

/// A name prepared for matching: the folding every keystroke would otherwise redo. Lists that
/// are filtered per keystroke (the launcher's applications, the tab switcher's titles) keep
/// these beside their items and rebuild them when the items change.
struct Candidate {
    QString text;
    /// `normalized(text)`.
    QString normalized;
    /// Case, diacritics and width folded: the form the standard containment test compares.
    QString folded;
    bool hasHan = false;
    /// Every character of `normalized` is a single UTF-16 unit (the usual case): the
    /// subsequence test may then compare units instead of grapheme clusters.
    bool isSimple = true;

    bool operator==(const Candidate&) const = default;

    static Candidate make(const QString& text);
};

/// A query split into words and prepared once, for scoring many names per keystroke: equal in
/// result to `matchScore` with the same text.
class Query {
public:
    explicit Query(const QString& query);

    bool isEmpty() const { return m_terms.isEmpty(); }
    int score(const QList<Candidate>& candidates) const;
    int score(const Candidate& candidate) const;

private:
    struct Term {
        QString text; // trimmed
        QString normalized; // may be empty (punctuation only)
        QString folded; // for the standard containment test
        QString pinyin; // the ASCII letters and digits for the pinyin test; empty: no test
        bool isSimple = true;
    };
    static int termScore(const Term& term, const Candidate& candidate);

    QList<Term> m_terms;
};

} // namespace SearchTextMatcher

} // namespace quillora
