/*
 * Scores a typed query against application names and bundle identifiers, then ranks the matches.
 * Both texts become lists of grapheme clusters: case, diacritics and width are folded, and only
 * alphanumeric clusters are kept. The free `sortedMatches` builds a temporary `PreparedApps`. That
 * constructor normalizes every name and identifier once and gives each name a locale-aware rank,
 * so each later query only scores and sorts.
 */
#include "catalog/FuzzyMatcher.h"

#include "base/TextServices.h"

#include <QStringList>

#include <QLocale>

#include <algorithm>
#include <vector>

namespace quillora::FuzzyMatcher {

namespace {

// Classifies a cluster by its first code point, joining a surrogate pair; an empty cluster gives
// 0, which is not alphanumeric and is dropped.
char32_t firstCodePoint(const QString& cluster)
{
    if (cluster.size() >= 2 && cluster.at(0).isHighSurrogate() && cluster.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(cluster.at(0), cluster.at(1));
    return cluster.isEmpty() ? 0 : cluster.at(0).unicode();
}

// The normalized text as characters: folded (case, diacritics, width), lower case, letters and
// numbers only.
QStringList normalizedCharacters(const QString& text)
{
    const QString folded =
        TextServices::fold(
            text, TextServices::CaseInsensitive | TextServices::DiacriticInsensitive | TextServices::WidthInsensitive)
            .toLower();
    QStringList characters = TextServices::graphemeClusters(folded);
    characters.removeIf([](const QString& c) { return !TextServices::isAlphanumeric(firstCodePoint(c)); });
    return characters;
}

// The score of normalized query characters against normalized candidate characters.
std::optional<int> scoreCharacters(const QStringList& q, const QStringList& c)
{
    if (q.isEmpty())
        return 0;
    int total = 0;
    qsizetype next = 0; // the next query character to match
    qsizetype previous = -1;
    // Greedy: each query character takes its earliest remaining occurrence, so a later adjacent
    // occurrence that might score higher is never tried.
    for (qsizetype k = 0; k < c.size() && next < q.size(); ++k) {
        if (c[k] != q[next])
            continue;
        // Each hit earns 10. The first hit adds up to 8 for starting early; later hits lose the
        // gap (at most 6) and gain 8 when adjacent. Example: "ab" in "xab" gives 10+7, then 10+8,
        // so 35.
        total += 10;
        if (previous < 0) {
            total += std::max<int>(8 - int(k), 0);
        } else {
            const int gap = int(k - previous - 1);
            total -= std::min(gap, 6);
            if (gap == 0)
                total += 8;
        }
        previous = k;
        ++next;
    }
    if (next < q.size())
        return std::nullopt;
    // One point lost per four extra candidate characters, by integer division: 10 extra characters
    // cost 2.
    total -= int(std::max<qsizetype>(c.size() - q.size(), 0) / 4);
    return total;
}

} // namespace

std::optional<int> score(const QString& query, const QString& candidate)
{
    const QStringList q = normalizedCharacters(query);
    // A query with no alphanumeric characters scores 0 against any candidate, even an empty one.
    if (q.isEmpty())
        return 0;
    return scoreCharacters(q, normalizedCharacters(candidate));
}

QList<ApplicationItem> sortedMatches(const QString& query, const QList<ApplicationItem>& apps)
{
    if (TextServices::trimmed(query).isEmpty())
        return apps;
    return PreparedApps(apps).sortedMatches(query);
}

PreparedApps::PreparedApps(const QList<ApplicationItem>& apps)
    : m_apps(apps)
{
    m_entries.resize(size_t(apps.size()));
    for (qsizetype i = 0; i < apps.size(); ++i) {
        m_entries[size_t(i)].name = normalizedCharacters(apps[i].name);
        if (apps[i].bundleIdentifier)
            m_entries[size_t(i)].identifier = normalizedCharacters(*apps[i].bundleIdentifier);
    }
    // The name order once, as ranks: a query's ties then compare two integers.
    std::vector<qsizetype> order(size_t(apps.size()));
    for (qsizetype i = 0; i < apps.size(); ++i)
        order[size_t(i)] = i;
    const QLocale locale;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return TextServices::localizedCaseInsensitiveCompare(apps[a].name, apps[b].name, locale) < 0;
    });
    int rank = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // Names that compare equal sit next to each other after the sort and share a rank, so
        // their ties fall back to the input order.
        if (k > 0
            && TextServices::localizedCaseInsensitiveCompare(apps[order[k - 1]].name, apps[order[k]].name, locale) != 0)
            ++rank;
        m_entries[size_t(order[k])].nameRank = rank;
    }
}

QList<ApplicationItem> PreparedApps::sortedMatches(const QString& query) const
{
    const QString t = TextServices::trimmed(query);
    if (t.isEmpty())
        return m_apps;
    // Trimmed text may still normalize to nothing; every entry then scores 0 and all apps come
    // back in name order.
    const QStringList q = normalizedCharacters(t);

    struct Scored {
        qsizetype index;
        int score;
    };
    std::vector<Scored> kept;
    kept.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        std::optional<int> best = scoreCharacters(q, entry.name);
        // The identifier's score replaces the name's only when it is strictly higher.
        if (m_apps[qsizetype(i)].bundleIdentifier) {
            const std::optional<int> identifier = scoreCharacters(q, entry.identifier);
            if (identifier && (!best || *identifier > *best))
                best = identifier;
        }
        if (best)
            kept.push_back(Scored{qsizetype(i), *best});
    }
    // Higher score first, then lower name rank; the stable sort keeps the input order for equal
    // ranks.
    std::stable_sort(kept.begin(), kept.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return m_entries[size_t(a.index)].nameRank < m_entries[size_t(b.index)].nameRank;
    });
    QList<ApplicationItem> out;
    out.reserve(qsizetype(kept.size()));
    for (const Scored& s : kept)
        out.append(m_apps[s.index]);
    return out;
}

} // namespace quillora::FuzzyMatcher
