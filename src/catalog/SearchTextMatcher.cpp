#include "catalog/SearchTextMatcher.h"

#include "base/TextServices.h"
#include "catalog/PinyinKey.h"

#include "base/LruCache.h"

#include <QVarLengthArray>

#include <string_view>

namespace quillora::SearchTextMatcher {

namespace {

using Buffer = QVarLengthArray<char16_t, 128>;

bool isAscii(QStringView s)
{
    char16_t bits = 0;
    for (const QChar c : s)
        bits |= c.unicode();
    return bits < 0x80;
}

bool isAsciiAlphanumeric(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Appends the normalized form of `text` to `out`. ASCII names (most of them) are done in one
// pass without folding tables or allocation.
void normalizeInto(const QString& text, Buffer& out)
{
    if (isAscii(text)) {
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (isAsciiAlphanumeric(c))
                out.append(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
        }
        return;
    }
    const QString folded = TextServices::fold(text, TextServices::CaseInsensitive | TextServices::DiacriticInsensitive);
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = folded.at(i);
        const bool pair = ch.isHighSurrogate() && i + 1 < n && folded.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(ch, folded.at(i + 1)) : ch.unicode();
        const qsizetype length = pair ? 2 : 1;
        if (c < 0x80 ? isAsciiAlphanumeric(char16_t(c)) : TextServices::isAlphanumeric(c))
            out.append(reinterpret_cast<const char16_t*>(folded.constData() + i), length);
        i += length;
    }
}

// Code units that are a whole grapheme cluster whatever surrounds them in a text made only of
// such units: Latin below the combining marks (CR aside, which pairs with LF), the unified
// Han ideographs (main block and extension A) and Hangul syllables. None of them extends or is
// extended by another of them.
bool isStandaloneUnit(char16_t c)
{
    return (c < 0x300 && c != u'\r') || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7A3);
}

bool allStandalone(QStringView s)
{
    for (const QChar c : s)
        if (!isStandaloneUnit(c.unicode()))
            return false;
    return true;
}

// Per keystroke most names are short and most needles one to eight characters long, where a
// scan for the first character and a compare of the rest beats a general string search.
bool containsView(QStringView haystack, QStringView needle)
{
    const std::u16string_view h(reinterpret_cast<const char16_t*>(haystack.utf16()), size_t(haystack.size()));
    const std::u16string_view n(reinterpret_cast<const char16_t*>(needle.utf16()), size_t(needle.size()));
    return h.find(n) != std::u16string_view::npos;
}

// `simple`: both texts are known to consist of standalone units only.
bool subsequenceOf(QStringView needle, QStringView haystack, bool simple)
{
    if (needle.isEmpty())
        return true;
    if (simple) {
        qsizetype k = 0;
        for (const QChar c : haystack)
            if (c == needle[k] && ++k == needle.size())
                return true;
        return false;
    }
    const QStringList wanted = TextServices::graphemeClusters(needle.toString());
    if (wanted.isEmpty())
        return true;
    qsizetype k = 0;
    for (const QString& cluster : TextServices::graphemeClusters(haystack.toString()))
        if (cluster == wanted[k] && ++k == wanted.size())
            return true;
    return false;
}

bool isHanCodePoint(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x2EBEF);
}

// The letters and digits the pinyin test reads, or nothing when the term is not made of ASCII
// letters and digits (spaces and apostrophes aside).
QString pinyinQuery(const QString& term)
{
    const QString lower = term.toLower();
    QString q;
    q.reserve(lower.size());
    for (const QChar ch : lower) {
        const char16_t c = ch.unicode();
        if (c == u'\'' || TextServices::isWhitespace(c))
            continue;
        if (!isAsciiAlphanumeric(c))
            return {};
        q.append(ch);
    }
    return q;
}

QStringList terms(const QString& query)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0, n = query.size(); i <= n; ++i) {
        // Every White_Space character is in the basic plane.
        const bool space = i == n || TextServices::isWhitespace(query.at(i).unicode());
        if (space && start >= 0) {
            out.append(query.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return out;
}

// The full fold is what localized standard containment compares (case, diacritics and width
// ignored); folding each side once lets every keystroke compare plain strings.
QString foldedForContainment(const QString& text)
{
    return TextServices::fold(
        text, TextServices::CaseInsensitive | TextServices::DiacriticInsensitive | TextServices::WidthInsensitive);
}

// Callers that filter through matchScore name by name, per keystroke, find their names here
// instead of folding them again: large enough for a launcher's applications and a tab
// switcher's titles together.
LruCache<QString, Candidate>& candidateCache()
{
    static LruCache<QString, Candidate> cache(16384);
    return cache;
}

Candidate cachedCandidate(const QString& text)
{
    if (std::optional<Candidate> cached = candidateCache().value(text))
        return *cached;
    Candidate candidate = Candidate::make(text);
    candidateCache().insert(text, candidate);
    return candidate;
}

} // namespace

QString normalized(const QString& text)
{
    Buffer buffer;
    normalizeInto(text, buffer);
    return QString(reinterpret_cast<const QChar*>(buffer.constData()), buffer.size());
}

bool isSubsequence(const QString& needle, const QString& haystack)
{
    return subsequenceOf(needle, haystack, allStandalone(needle) && allStandalone(haystack));
}

bool containsHan(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch.unicode() < 0x3400)
            continue;
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(ch, text.at(++i));
        if (isHanCodePoint(c))
            return true;
    }
    return false;
}

bool pinyinMatches(const QString& query, const QString& candidate)
{
    const QString q = pinyinQuery(query);
    if (q.isEmpty() || !containsHan(candidate))
        return false;
    return PinyinKey::make(candidate).matches(QStringView(q));
}

int matchScore(const QString& query, const QStringList& candidates)
{
    // A keystroke scores one query against every name: prepare it once per thread.
    thread_local QString lastQuery;
    thread_local std::optional<Query> lastPrepared;
    if (!lastPrepared || lastQuery != query) {
        lastPrepared.emplace(query);
        lastQuery = query;
    }
    const Query& prepared = *lastPrepared;
    if (prepared.isEmpty() || candidates.isEmpty())
        return 0;
    if (candidates.size() == 1)
        return prepared.score(cachedCandidate(candidates.first()));
    QList<Candidate> made;
    made.reserve(candidates.size());
    for (const QString& candidate : candidates)
        made.append(cachedCandidate(candidate));
    return prepared.score(made);
}

Candidate Candidate::make(const QString& text)
{
    Candidate candidate;
    candidate.text = text;
    candidate.normalized = SearchTextMatcher::normalized(text);
    candidate.folded = foldedForContainment(text);
    candidate.hasHan = containsHan(text);
    candidate.isSimple = allStandalone(candidate.normalized);
    return candidate;
}

Query::Query(const QString& query)
{
    for (const QString& word : terms(query)) {
        Term term;
        term.text = TextServices::trimmed(word);
        if (term.text.isEmpty())
            continue;
        term.normalized = normalized(term.text);
        term.folded = foldedForContainment(term.text);
        term.pinyin = pinyinQuery(term.text);
        term.isSimple = allStandalone(term.normalized);
        m_terms.append(term);
    }
}

int Query::termScore(const Term& term, const Candidate& candidate)
{
    const QString& nt = term.normalized;
    const QString& nc = candidate.normalized;
    if (!nt.isEmpty() && nc == nt)
        return 3;
    // Localized standard containment: a needle that folds to nothing is never contained.
    if (!term.folded.isEmpty() && containsView(candidate.folded, term.folded))
        return 2;
    if (nt.isEmpty())
        return 0; // punctuation only: no pinyin test can hold for it
    // A text contained in the name is also a subsequence of it, so the cheaper walk goes first.
    if (subsequenceOf(nt, nc, term.isSimple && candidate.isSimple))
        return containsView(nc, nt) ? 2 : 1;
    if (!term.pinyin.isEmpty() && candidate.hasHan && PinyinKey::make(candidate.text).matches(QStringView(term.pinyin)))
        return 1;
    return 0;
}

int Query::score(const QList<Candidate>& candidates) const
{
    if (m_terms.isEmpty() || candidates.isEmpty())
        return 0;
    int sum = 0;
    for (const Term& term : m_terms) {
        int best = 0;
        for (qsizetype i = 0; i < candidates.size() && best < 3; ++i)
            best = std::max(best, termScore(term, candidates[i]));
        if (best == 0)
            return 0;
        sum += best;
    }
    return sum;
}

int Query::score(const Candidate& candidate) const
{
    if (m_terms.isEmpty())
        return 0;
    int sum = 0;
    for (const Term& term : m_terms) {
        const int best = termScore(term, candidate);
        if (best == 0)
            return 0;
        sum += best;
    }
    return sum;
}

} // namespace quillora::SearchTextMatcher
