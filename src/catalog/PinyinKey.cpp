#include "catalog/PinyinKey.h"

#include "base/LruCache.h"
#include "base/TextServices.h"

#include <QHash>

#include <algorithm>
#include <mutex>

namespace quillora {

namespace {

constexpr qsizetype CacheCountLimit = 4000;

// Never the code of any character: a query character that no key has seen.
constexpr char32_t UnknownCharacter = 0xFFFFFFFF;
constexpr char32_t FirstClusterID = 0x110000;

LruCache<QString, PinyinKey>& keyCache()
{
    static LruCache<QString, PinyinKey> cache(CacheCountLimit);
    return cache;
}

// Characters made of several code points (rare in names: some scripts' conjuncts) get ids
// beyond Unicode, the same id for the same cluster, so keys compare them in one step.
class ClusterIDs {
public:
    char32_t idFor(const QString& cluster, bool create)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_ids.constFind(cluster);
        if (it != m_ids.cend())
            return *it;
        if (!create)
            return UnknownCharacter;
        const char32_t id = FirstClusterID + char32_t(m_ids.size());
        m_ids.insert(cluster, id);
        return id;
    }

private:
    std::mutex m_mutex;
    QHash<QString, char32_t> m_ids;
};

ClusterIDs& clusterIDs()
{
    static ClusterIDs ids;
    return ids;
}

char32_t codeOf(const QString& cluster, bool create)
{
    if (cluster.size() == 1)
        return cluster.at(0).unicode();
    if (cluster.size() == 2 && cluster.at(0).isHighSurrogate() && cluster.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(cluster.at(0), cluster.at(1));
    if (cluster.isEmpty())
        return UnknownCharacter;
    return clusterIDs().idFor(cluster, create);
}

std::u32string codesOf(const QString& form)
{
    std::u32string codes;
    for (const QString& cluster : TextServices::graphemeClusters(form))
        codes.push_back(codeOf(cluster, true));
    return codes;
}

// Syllables of one form each, plus the v form where the syllable has ü.
QStringList formsOf(const QString& syllable)
{
    const QString decomposed = TextServices::nfd(syllable);
    const QString plain = TextServices::nfc(TextServices::stripDiacritics(decomposed));
    QString withV = decomposed;
    withV.replace(QStringLiteral("u\u0308"), QStringLiteral("v"));
    const QString vForm = TextServices::nfc(TextServices::stripDiacritics(withV));
    return vForm == plain ? QStringList{plain} : QStringList{plain, vForm};
}

} // namespace

PinyinKey PinyinKey::make(const QString& name)
{
    if (std::optional<PinyinKey> cached = keyCache().value(name))
        return *cached;
    PinyinKey key = build(name);
    keyCache().insert(name, key);
    return key;
}

bool PinyinKey::isCached(const QString& name)
{
    return keyCache().contains(name);
}

PinyinKey PinyinKey::build(const QString& name)
{
    // The transliterator joins the syllables of words it knows ("zhongguo"); a query may stop
    // after any character's syllable, so every Han character is read on its own.
    QString romanized;
    romanized.reserve(name.size() * 4);
    for (const TextServices::Syllable& syllable : TextServices::hanSyllables(name)) {
        if (syllable.isHan) {
            romanized += u' ';
            romanized += syllable.text;
            romanized += u' ';
        } else {
            romanized += syllable.text;
        }
    }
    romanized = romanized.toLower();

    PinyinKey key;
    QString piece;
    auto endPiece = [&] {
        if (!piece.isEmpty())
            key.m_syllables.append(formsOf(piece));
        piece.clear();
    };
    for (qsizetype i = 0, n = romanized.size(); i < n;) {
        const QChar ch = romanized.at(i);
        const bool pair = ch.isHighSurrogate() && i + 1 < n && romanized.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(ch, romanized.at(i + 1)) : ch.unicode();
        const qsizetype length = pair ? 2 : 1;
        // Marks stay with their letter, so a decomposed accent does not split a word.
        if (TextServices::isAlphanumeric(c))
            piece += QStringView(romanized).sliced(i, length);
        else
            endPiece();
        i += length;
    }
    endPiece();
    key.compile();
    return key;
}

void PinyinKey::compile()
{
    auto compiled = std::make_shared<Compiled>();
    compiled->syllables.reserve(size_t(m_syllables.size()));
    for (const QStringList& forms : std::as_const(m_syllables)) {
        std::vector<Codes> codes;
        size_t longest = 0;
        for (const QString& form : forms) {
            codes.push_back(codesOf(form));
            longest = std::max(longest, codes.back().size());
        }
        compiled->syllables.push_back(std::move(codes));
        compiled->longestReach += longest;
    }
    m_compiled = std::move(compiled);
}

bool PinyinKey::matches(const QStringList& queryCharacters) const
{
    Codes query;
    query.reserve(size_t(queryCharacters.size()));
    for (const QString& character : queryCharacters)
        query.push_back(codeOf(character, false));
    return matchCodes(query);
}

bool PinyinKey::matches(QStringView query) const
{
    Codes codes(size_t(query.size()), U'\0');
    for (qsizetype i = 0; i < query.size(); ++i)
        codes[size_t(i)] = query.at(i).unicode();
    return matchCodes(codes);
}

bool PinyinKey::matchCodes(const Codes& query) const
{
    if (query.empty())
        return true;
    const size_t syllableCount = m_compiled ? m_compiled->syllables.size() : 0;
    if (syllableCount == 0)
        return false;
    // Every step consumes at most one form of its syllable, so a longer query cannot match.
    if (query.size() > m_compiled->longestReach)
        return false;
    // Whether (position, syllable) can finish the query does not depend on where the walk
    // started, so the failed states are shared by all start syllables: each pair is explored
    // once per query, O(n × S) in all.
    std::vector<bool> failed((query.size() + 1) * (syllableCount + 1), false);
    for (size_t start = 0; start < syllableCount; ++start)
        if (match(query, 0, start, failed))
            return true;
    return false;
}

bool PinyinKey::match(const Codes& query, size_t position, size_t syllable, std::vector<bool>& failed) const
{
    const size_t n = query.size();
    if (position == n)
        return true;
    const size_t syllableCount = m_compiled->syllables.size();
    if (syllable >= syllableCount)
        return false;
    const size_t state = position * (syllableCount + 1) + syllable;
    if (failed[state])
        return false;

    const size_t remaining = n - position;
    const std::vector<Codes>& forms = m_compiled->syllables[syllable];
    for (const Codes& form : forms) {
        if (form.empty())
            continue;
        if (form.size() < remaining) {
            // The whole syllable, then on to the next.
            if (query.compare(position, form.size(), form) == 0
                && match(query, position + form.size(), syllable + 1, failed))
                return true;
        } else if (form.compare(0, remaining, query, position, remaining) == 0) {
            return true; // the query ends inside this syllable
        }
    }
    // Only the syllable's initial letter.
    if (!forms.empty() && !forms.front().empty() && forms.front().front() == query[position]
        && match(query, position + 1, syllable + 1, failed))
        return true;

    failed[state] = true;
    return false;
}

} // namespace quillora
