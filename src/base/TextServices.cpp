#include "base/TextServices.h"

#include <QVarLengthArray>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace quillora {

namespace {

// Read-only ICU view of a QString's UTF-16 buffer; valid while s is alive and unmodified.
icu::UnicodeString icuView(const QString& s)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int32_t>(s.size()));
}

icu::UnicodeString icuCopy(const QString& s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString toQString(const icu::UnicodeString& u)
{
    return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

// OR-reducing the code units lets the compiler vectorise the scan; this runs on every name.
bool isAscii(const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    char16_t bits = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        bits |= p[i];
    return bits < 0x80;
}

QString asciiLower(const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    qsizetype first = 0;
    while (first < n && !(p[first] >= u'A' && p[first] <= u'Z'))
        ++first;
    if (first == n)
        return s; // shares the data, no allocation
    QString out = s;
    QChar* q = out.data();
    for (qsizetype i = first; i < n; ++i) {
        if (p[i] >= u'A' && p[i] <= u'Z')
            q[i] = QChar(char16_t(p[i] + (u'a' - u'A')));
    }
    return out;
}

const icu::Normalizer2* nfdNormalizer()
{
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return normalizer;
}

const icu::Normalizer2* nfcNormalizer()
{
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return normalizer;
}

icu::UnicodeString normalized(const icu::Normalizer2* normalizer, const icu::UnicodeString& u)
{
    if (!normalizer)
        return u;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer->normalize(u, status);
    return U_SUCCESS(status) ? out : u;
}

// Drops the code points rejected by keep() after canonical decomposition, then recomposes.
template <typename Keep>
icu::UnicodeString withoutMarks(const icu::UnicodeString& u, Keep keep)
{
    const icu::UnicodeString decomposed = normalized(nfdNormalizer(), u);
    icu::UnicodeString kept;
    kept.getBuffer(decomposed.length()); // reserve
    kept.releaseBuffer(0);
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (keep(c))
            kept.append(c);
        i += U16_LENGTH(c);
    }
    return normalized(nfcNormalizer(), kept);
}

// Width folding turns voiced katakana into a half-width letter followed by U+FF9E or U+FF9F.
// Those two stand for the combining sound marks, so diacritic folding removes them as well;
// otherwise "ガ" and "カ" would still differ after folding both ways.
bool isDiacritic(UChar32 c)
{
    return u_charType(c) == U_NON_SPACING_MARK || c == 0xFF9E || c == 0xFF9F;
}

// A transliterator created on first use in this thread; ICU transliterators keep per-call
// state and must not be shared.
class ThreadTransliterator {
public:
    explicit ThreadTransliterator(const char* id)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            m_transliterator.reset();
        if (m_transliterator) {
            m_transliterator->getSourceSet(m_sourceSet);
            m_sourceSet.freeze();
        }
    }

    // False if this ICU build lacks the transform.
    bool isValid() const { return m_transliterator != nullptr; }

    void apply(icu::UnicodeString& u) const
    {
        if (m_transliterator)
            m_transliterator->transliterate(u);
    }

    // Most text has nothing to convert; skipping it avoids the transform's rule matching.
    // Only for transforms whose source set ICU reports in full (Han-Latin's is not).
    void applyWhereNeeded(icu::UnicodeString& u) const
    {
        if (m_sourceSet.span(u, 0, USET_SPAN_NOT_CONTAINED) < u.length())
            apply(u);
    }

private:
    std::unique_ptr<icu::Transliterator> m_transliterator;
    icu::UnicodeSet m_sourceSet; // code points the transform may change
};

const ThreadTransliterator& widthTransliterator()
{
    thread_local const ThreadTransliterator t("Fullwidth-Halfwidth");
    return t;
}

const ThreadTransliterator& hanTransliterator()
{
    thread_local const ThreadTransliterator t("Han-Latin");
    return t;
}

icu::Locale toIcuLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale::getRoot();
    QString tag = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript)
        tag += u'-' + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(tag.toStdString(), status);
    return U_SUCCESS(status) && !result.isBogus() ? result : icu::Locale::getRoot();
}

// Sorting calls this for every comparison with the same locale, so the last lookup is
// remembered to skip building the locale tag.
icu::Collator* collatorFor(const QLocale& locale)
{
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::Collator>> collators;
    thread_local std::optional<QLocale> lastLocale;
    thread_local icu::Collator* lastCollator = nullptr;
    if (lastLocale && *lastLocale == locale)
        return lastCollator;

    const icu::Locale icuLocale = toIcuLocale(locale);
    std::unique_ptr<icu::Collator>& slot = collators[icuLocale.getName()];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Collator::createInstance(icuLocale, status));
        if (U_FAILURE(status))
            slot.reset();
        if (slot)
            slot->setStrength(icu::Collator::SECONDARY);
    }
    lastLocale = locale;
    lastCollator = slot.get();
    return lastCollator;
}

icu::BreakIterator* characterBreaker()
{
    thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            b.reset();
        return b;
    }();
    return breaker.get();
}

// Calls onCluster(start, length) for each grapheme cluster of s.
template <typename OnCluster>
void forEachCluster(const QString& s, OnCluster onCluster)
{
    const qsizetype n = s.size();
    if (isAscii(s)) {
        // In ASCII only CR LF forms a cluster longer than one unit.
        const QChar* p = s.constData();
        for (qsizetype i = 0; i < n;) {
            const qsizetype len = (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n') ? 2 : 1;
            onCluster(i, len);
            i += len;
        }
        return;
    }
    icu::BreakIterator* breaker = characterBreaker();
    if (!breaker) {
        for (qsizetype i = 0; i < n;) {
            const qsizetype len = (s.at(i).isHighSurrogate() && i + 1 < n) ? 2 : 1;
            onCluster(i, len);
            i += len;
        }
        return;
    }
    const icu::UnicodeString view = icuView(s);
    breaker->setText(view);
    int32_t start = breaker->first();
    for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; end = breaker->next()) {
        onCluster(start, end - start);
        start = end;
    }
    // Do not leave the iterator pointing into s.
    static const icu::UnicodeString empty;
    breaker->setText(empty);
}

bool isHanCharacter(char32_t c)
{
    // No Han code point lies below U+2E80; Latin text skips the script lookup.
    if (c < 0x2E80)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// Han-Latin reports a useless source set, so its input is screened by script instead.
bool containsHan(const QString& s)
{
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        const QChar ch = s.at(i);
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(ch, s.at(++i));
        if (isHanCharacter(c))
            return true;
    }
    return false;
}

std::optional<QString> readingOf(char32_t c)
{
    const ThreadTransliterator& han = hanTransliterator();
    if (!han.isValid())
        return std::nullopt;
    icu::UnicodeString u(static_cast<UChar32>(c));
    han.apply(u);
    if (u.char32At(0) == static_cast<UChar32>(c))
        return std::nullopt; // ICU has no reading for it
    u.trim();
    u.toLower(icu::Locale::getRoot());
    // Tone marks go; the diaeresis of ü stays because it tells lü from lu.
    u = withoutMarks(u, [](UChar32 ch) { return ch == 0x0308 || u_charType(ch) != U_NON_SPACING_MARK; });
    return toQString(u);
}

std::optional<QString> cachedReadingOf(char32_t c)
{
    static std::shared_mutex mutex;
    static std::unordered_map<char32_t, std::optional<QString>> cache;
    {
        std::shared_lock lock(mutex);
        const auto it = cache.find(c);
        if (it != cache.end())
            return it->second;
    }
    std::optional<QString> reading = readingOf(c);
    std::unique_lock lock(mutex);
    cache.emplace(c, reading);
    return reading;
}

QString foldWithIcu(const QString& s, TextServices::FoldOptions opts)
{
    icu::UnicodeString u = icuCopy(s);
    if (opts.testFlag(TextServices::WidthInsensitive))
        widthTransliterator().applyWhereNeeded(u);
    if (opts.testFlag(TextServices::CaseInsensitive))
        u.foldCase(U_FOLD_CASE_DEFAULT);
    if (opts.testFlag(TextServices::DiacriticInsensitive))
        u = withoutMarks(u, [](UChar32 c) { return !isDiacritic(c); });
    else
        u = normalized(nfcNormalizer(), u);
    return toQString(u);
}

// Code points below U+0300 fold the same one at a time as within a string: none is a combining
// mark, none composes with a neighbour under NFC and width folding leaves them alone. So Latin
// names fold by table lookup; tst_textservices checks the tables against the ICU path.
constexpr char16_t FoldTableSize = 0x300;

struct FoldedUnit {
    char16_t units[3] = {};
    quint8 length = 0;
};
using FoldTable = std::array<FoldedUnit, FoldTableSize>;

const FoldTable& foldTable(TextServices::FoldOptions opts)
{
    constexpr int Combinations = 8;
    static std::array<FoldTable, Combinations> tables;
    static std::array<std::once_flag, Combinations> built;
    const int index = opts.toInt() & (Combinations - 1);
    std::call_once(built[index], [&] {
        for (char16_t c = 0; c < FoldTableSize; ++c) {
            const QString folded = foldWithIcu(QString(QChar(c)), opts);
            FoldedUnit& entry = tables[index][c];
            entry.length = quint8(std::min<qsizetype>(folded.size(), std::size(entry.units)));
            std::copy_n(reinterpret_cast<const char16_t*>(folded.utf16()), entry.length, entry.units);
        }
    });
    return tables[index];
}

// Blocks that every folding leaves unchanged and that never compose with what follows them
// in the text this fast path accepts.
bool foldsToItself(char16_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) // CJK unified ideographs
        || (c >= 0xAC00 && c <= 0xD7A3); // Hangul syllables
}

// Folds s by table when every code unit is covered; nullopt otherwise.
std::optional<QString> foldByTable(const QString& s, TextServices::FoldOptions opts)
{
    const FoldTable& table = foldTable(opts);
    QVarLengthArray<char16_t, 256> out;
    out.reserve(s.size());
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        const char16_t c = p[i];
        if (c < FoldTableSize) {
            const FoldedUnit& entry = table[c];
            out.append(entry.units, entry.length);
        } else if (foldsToItself(c)) {
            out.append(c);
        } else {
            return std::nullopt;
        }
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size());
}

} // namespace

QString TextServices::fold(const QString& s, FoldOptions opts, const QLocale& locale)
{
    Q_UNUSED(locale)
    if (isAscii(s))
        return opts.testFlag(CaseInsensitive) ? asciiLower(s) : s;
    if (std::optional<QString> folded = foldByTable(s, opts))
        return *folded;
    return foldWithIcu(s, opts);
}

int TextServices::localizedCaseInsensitiveCompare(const QString& a, const QString& b, const QLocale& locale)
{
    icu::Collator* collator = collatorFor(locale);
    if (!collator) {
        const int r = QString::compare(a, b, Qt::CaseInsensitive);
        return (r > 0) - (r < 0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compare(icuView(a), icuView(b), status);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

namespace {

bool foldedContains(const QString& haystack, const QString& needle, TextServices::FoldOptions options,
                    const QLocale& locale)
{
    if (needle.isEmpty())
        return false;
    if (isAscii(needle) && isAscii(haystack))
        return haystack.contains(needle, Qt::CaseInsensitive);
    const QString foldedNeedle = TextServices::fold(needle, options, locale);
    // A needle made only of marks folds to nothing; it should not match everything.
    if (foldedNeedle.isEmpty())
        return false;
    return TextServices::fold(haystack, options, locale).contains(foldedNeedle);
}

} // namespace

bool TextServices::localizedStandardContains(const QString& haystack, const QString& needle, const QLocale& locale)
{
    return foldedContains(haystack, needle, CaseInsensitive | DiacriticInsensitive | WidthInsensitive, locale);
}

bool TextServices::localizedCaseInsensitiveContains(const QString& haystack, const QString& needle,
                                                    const QLocale& locale)
{
    return foldedContains(haystack, needle, CaseInsensitive, locale);
}

QString TextServices::nfd(const QString& s)
{
    if (isAscii(s))
        return s;
    return toQString(normalized(nfdNormalizer(), icuView(s)));
}

QString TextServices::nfc(const QString& s)
{
    if (isAscii(s))
        return s;
    return toQString(normalized(nfcNormalizer(), icuView(s)));
}

QString TextServices::stripDiacritics(const QString& s)
{
    if (isAscii(s))
        return s;
    return toQString(withoutMarks(icuView(s), [](UChar32 c) { return !isDiacritic(c); }));
}

QString TextServices::mandarinToLatin(const QString& s)
{
    if (isAscii(s))
        return s;
    const ThreadTransliterator& han = hanTransliterator();
    if (!han.isValid() || !containsHan(s))
        return s;
    icu::UnicodeString u = icuCopy(s);
    han.apply(u);
    return toQString(u);
}

QList<TextServices::Syllable> TextServices::hanSyllables(const QString& s)
{
    QList<Syllable> out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const bool pair = s.at(i).isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate();
        const qsizetype len = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode();
        std::optional<QString> reading;
        if (isHanCharacter(c))
            reading = cachedReadingOf(c);
        if (reading)
            out.append(Syllable{*reading, true});
        else
            out.append(Syllable{s.mid(i, len), false});
        i += len;
    }
    return out;
}

QStringList TextServices::graphemeClusters(const QString& s)
{
    QStringList out;
    forEachCluster(s, [&](qsizetype start, qsizetype length) { out.append(s.mid(start, length)); });
    return out;
}

int TextServices::graphemeCount(const QString& s)
{
    int count = 0;
    forEachCluster(s, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

QString TextServices::upper(const QString& s, const QLocale& locale)
{
    icu::UnicodeString u = icuCopy(s);
    u.toUpper(toIcuLocale(locale));
    return toQString(u);
}

bool TextServices::equalsIgnoringCase(const QString& a, const QString& b)
{
    return a == b || fold(a, CaseInsensitive) == fold(b, CaseInsensitive);
}

bool TextServices::isWhitespace(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool TextServices::isAlphanumeric(char32_t c)
{
    constexpr uint32_t categories = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & categories) != 0;
}

bool TextServices::isLetter(char32_t c)
{
    constexpr uint32_t categories = U_GC_L_MASK | U_GC_M_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & categories) != 0;
}

bool TextServices::isControl(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

bool TextServices::isPrivateUse(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_PRIVATE_USE_CHAR;
}

QString TextServices::trimmed(const QString& s)
{
    // Every White_Space code point is in the BMP, so testing UTF-16 units one by one is exact.
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isWhitespace(s.at(start).unicode()))
        ++start;
    while (end > start && isWhitespace(s.at(end - 1).unicode()))
        --end;
    if (start == 0 && end == s.size())
        return s;
    return s.mid(start, end - start);
}

QString TextServices::trimmedControlCharacters(const QString& s)
{
    // Format characters reach beyond the BMP (tags, musical formatting), so whole code points are
    // tested, not UTF-16 units.
    const auto isControlOrFormat = [](char32_t c) {
        return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
    };
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end) {
        const bool pair = start + 1 < end && s.at(start).isHighSurrogate() && s.at(start + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(s.at(start), s.at(start + 1)) : s.at(start).unicode();
        if (!isControlOrFormat(c))
            break;
        start += pair ? 2 : 1;
    }
    while (end > start) {
        const bool pair = end - 2 >= start && s.at(end - 1).isLowSurrogate() && s.at(end - 2).isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(s.at(end - 2), s.at(end - 1)) : s.at(end - 1).unicode();
        if (!isControlOrFormat(c))
            break;
        end -= pair ? 2 : 1;
    }
    if (start == 0 && end == s.size())
        return s;
    return s.mid(start, end - start);
}

} // namespace quillora
