#include "catalog/FuzzyMatcher.h"

#include "base/TextServices.h"

#include <QStringList>

#include <algorithm>

namespace quillora::FuzzyMatcher {

namespace {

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

} // namespace

std::optional<int> score(const QString& query, const QString& candidate)
{
    const QStringList q = normalizedCharacters(query);
    if (q.isEmpty())
        return 0;
    const QStringList c = normalizedCharacters(candidate);

    int total = 0;
    qsizetype next = 0; // the next query character to match
    qsizetype previous = -1;
    for (qsizetype k = 0; k < c.size() && next < q.size(); ++k) {
        if (c[k] != q[next])
            continue;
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
    total -= int(std::max<qsizetype>(c.size() - q.size(), 0) / 4);
    return total;
}

QList<ApplicationItem> sortedMatches(const QString& query, const QList<ApplicationItem>& apps)
{
    const QString t = TextServices::trimmed(query);
    if (t.isEmpty())
        return apps;

    struct Scored {
        const ApplicationItem* app;
        int score;
    };
    std::vector<Scored> kept;
    kept.reserve(size_t(apps.size()));
    for (const ApplicationItem& app : apps) {
        std::optional<int> best = score(t, app.name);
        if (app.bundleIdentifier) {
            const std::optional<int> identifier = score(t, *app.bundleIdentifier);
            if (identifier && (!best || *identifier > *best))
                best = identifier;
        }
        if (best)
            kept.push_back(Scored{&app, *best});
    }
    const QLocale locale;
    std::stable_sort(kept.begin(), kept.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return TextServices::localizedCaseInsensitiveCompare(a.app->name, b.app->name, locale) < 0;
    });
    QList<ApplicationItem> out;
    out.reserve(qsizetype(kept.size()));
    for (const Scored& s : kept)
        out.append(*s.app);
    return out;
}

} // namespace quillora::FuzzyMatcher
