/*
 * Data-driven tests of TextServices and formatPrintf: folding, collation order, substring search,
 * normalization, Mandarin romanization, Han syllable splitting, grapheme clusters, locale
 * upper-casing, case equality, character classes and trimming. Each test slot has a _data partner
 * that adds named rows; QTest runs the test once per row, and QFETCH pulls the row's columns.
 * Locale columns hold names that localeNamed turns into QLocale objects. One test calls the same
 * services from eight threads and checks that they agree with a single-threaded run.
 */
#include "base/LocalizedFormat.h"
#include "base/TextServices.h"

#include <QtTest>

#include <limits>
#include <thread>
#include <vector>

using quillora::TextServices;
using namespace Qt::StringLiterals;

namespace {

// Lets rows name the C locale by the text "C", giving QLocale::c(); any other name is passed to
// the QLocale constructor.
QLocale localeNamed(const QString& name)
{
    return name == u"C" ? QLocale::c() : QLocale(name);
}

// Flattens syllables into plain lists so they can be compared with the QStringList and QList<bool>
// data columns.
QStringList syllableTexts(const QList<TextServices::Syllable>& syllables)
{
    QStringList texts;
    for (const TextServices::Syllable& s : syllables)
        texts.append(s.text);
    return texts;
}

QList<bool> syllableHanFlags(const QList<TextServices::Syllable>& syllables)
{
    QList<bool> flags;
    for (const TextServices::Syllable& s : syllables)
        flags.append(s.isHan);
    return flags;
}

// Short aliases for the fold option bits. Rows store their OR-ed combination in an int column, and
// the test turns it back into FoldOptions.
constexpr int Case = TextServices::CaseInsensitive;
constexpr int Diacritic = TextServices::DiacriticInsensitive;
constexpr int Width = TextServices::WidthInsensitive;
// All three insensitivities together; the fold rows label this "All".
constexpr int All = Case | Diacritic | Width;

} // namespace

class TestTextServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fold_data();
    void fold();
    void foldFastPathsAgreeWithIcu_data();
    void foldFastPathsAgreeWithIcu();
    void compare_data();
    void compare();
    void contains_data();
    void contains();
    void normalization_data();
    void normalization();
    void mandarinToLatin_data();
    void mandarinToLatin();
    void hanSyllables_data();
    void hanSyllables();
    void graphemeClusters_data();
    void graphemeClusters();
    void upper_data();
    void upper();
    void equalsIgnoringCase_data();
    void equalsIgnoringCase();
    void characterClasses_data();
    void characterClasses();
    void trimmed_data();
    void trimmed();
    void concurrentCallsAgreeWithSingleThread();
    void formatPrintf_data();
    void formatPrintf();
};

void TestTextServices::fold_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("accent removed, case kept") << u"Café"_s << Diacritic << u"C"_s << u"Cafe"_s;
    QTest::newRow("accent and case") << u"Café"_s << (Case | Diacritic) << u"C"_s << u"cafe"_s;
    QTest::newRow("case only keeps accent") << u"CAFÉ"_s << Case << u"C"_s << u"café"_s;
    // A base letter followed by a combining acute must come out as the single precomposed
    // character.
    QTest::newRow("decomposed input comes out composed") << u"Cafe\u0301"_s << Case << u"C"_s << u"café"_s;
    QTest::newRow("full-width letters") << u"ＡＢＣ"_s << (Case | Width) << u"C"_s << u"abc"_s;
    QTest::newRow("full-width kept without width option") << u"ＡＢＣ"_s << Case << u"C"_s << u"ａｂｃ"_s;
    QTest::newRow("ideographic space") << u"a\u3000b"_s << Width << u"C"_s << u"a b"_s;
    // Full case folding turns ß into two letters, so the output can be longer than the input.
    QTest::newRow("sharp s folds fully") << u"Straße"_s << Case << u"C"_s << u"strasse"_s;
    // Final sigma folds to the ordinary sigma, so both words give the same folded text.
    QTest::newRow("final sigma") << u"ΟΔΟΣ οδος"_s << Case << u"C"_s << u"οδοσ οδοσ"_s;
    // Width folding gives the half-width form and diacritic folding removes the voicing mark, so
    // the full-width voiced and the half-width voiced-plus-mark spellings both reach the same
    // plain half-width letter.
    QTest::newRow("voiced katakana") << u"ガ"_s << All << u"C"_s << u"ｶ"_s;
    QTest::newRow("half-width voiced katakana") << u"ｶﾞ"_s << All << u"C"_s << u"ｶ"_s;
    QTest::newRow("hiragana dakuten") << u"が"_s << Diacritic << u"C"_s << u"か"_s;
    QTest::newRow("Han untouched") << u"微信"_s << All << u"C"_s << u"微信"_s;
    QTest::newRow("dotted capital I in Turkish") << u"İstanbul"_s << All << u"tr_TR"_s << u"istanbul"_s;
    QTest::newRow("ASCII I in Turkish matches English") << u"Internet"_s << All << u"tr_TR"_s << u"internet"_s;
    QTest::newRow("ASCII without options") << u"Visual Studio"_s << 0 << u"C"_s << u"Visual Studio"_s;
    // An empty input must give an empty result with every option set.
    QTest::newRow("empty") << QString() << All << u"C"_s << QString();
}

void TestTextServices::fold()
{
    QFETCH(QString, input);
    QFETCH(int, options);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(TextServices::fold(input, TextServices::FoldOptions(options), localeNamed(locale)), expected);
}

// ASCII, Latin, Han and Hangul text is folded without ICU. Appending a kana forces the ICU path
// over the same text, which must give the same answer for every code point those paths cover.
void TestTextServices::foldFastPathsAgreeWithIcu_data()
{
    QTest::addColumn<int>("options");

    QTest::newRow("none") << 0;
    QTest::newRow("case") << Case;
    QTest::newRow("diacritic") << Diacritic;
    QTest::newRow("width") << Width;
    QTest::newRow("case and diacritic") << (Case | Diacritic);
    QTest::newRow("case and width") << (Case | Width);
    QTest::newRow("diacritic and width") << (Diacritic | Width);
    QTest::newRow("all") << All;
}

// A kana sends the whole string down the ICU path, so folding sample + kana and chopping the kana
// again must equal folding the sample alone.
void TestTextServices::foldFastPathsAgreeWithIcu()
{
    QFETCH(int, options);
    const auto opts = TextServices::FoldOptions(options);
    const QString kana = u"あ"_s;

    QStringList samples{u"Straße Café ÅNGSTRÖM Œuvre ǅ ŉ İ µ"_s, u"微信 한국어"_s};
    // Every code unit below U+0300, one per sample; the range ends right before the combining
    // marks block.
    for (char16_t c = 0; c < 0x300; ++c)
        samples.append(QString(QChar(c)));

    for (const QString& sample : samples) {
        const QString viaIcu = TextServices::fold(sample + kana, opts);
        // This check guards the chop below: if the kana itself were changed, cutting kana.size()
        // units off the end would no longer leave the sample's part.
        QVERIFY2(viaIcu.endsWith(kana), qPrintable(sample));
        QCOMPARE(viaIcu.chopped(kana.size()), TextServices::fold(sample, opts));
    }
}

void TestTextServices::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("expected");

    // Comparison ignores case, so "apple" sorts before "Banana" even though 'B' comes before 'a'
    // in code units.
    QTest::newRow("lower before capital") << u"apple"_s << u"Banana"_s << u"en_US"_s << -1;
    QTest::newRow("capital after lower") << u"Banana"_s << u"apple"_s << u"en_US"_s << 1;
    QTest::newRow("case ignored") << u"Safari"_s << u"SAFARI"_s << u"en_US"_s << 0;
    // Only case is ignored here; an accent still makes the strings differ, and the accented form
    // sorts after the plain one.
    QTest::newRow("accent distinguishes") << u"é"_s << u"e"_s << u"en_US"_s << 1;
    QTest::newRow("decomposed accent is the same letter") << u"Cafe\u0301"_s << u"CAFÉ"_s << u"en_US"_s << 0;
    QTest::newRow("digits before letters") << u"1Password"_s << u"Affinity"_s << u"en_US"_s << -1;
    QTest::newRow("o-umlaut near o in English") << u"öl"_s << u"zebra"_s << u"en_US"_s << -1;
    // The same pair flips order with the locale: Swedish sorts ö after z.
    QTest::newRow("o-umlaut after z in Swedish") << u"öl"_s << u"zebra"_s << u"sv_SE"_s << 1;
    QTest::newRow("C locale uses root order") << u"apple"_s << u"Banana"_s << u"C"_s << -1;
}

void TestTextServices::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, locale);
    QFETCH(int, expected);
    QCOMPARE(TextServices::localizedCaseInsensitiveCompare(a, b, localeNamed(locale)), expected);
    // Swapping the arguments must give the negated value; expected is exactly -1, 0 or 1, so the
    // results must be those exact values.
    QCOMPARE(TextServices::localizedCaseInsensitiveCompare(b, a, localeNamed(locale)), -expected);
}

void TestTextServices::contains_data()
{
    // Each row is asked of the standard search (case, diacritics and width ignored) and of the
    // case-only one.
    QTest::addColumn<QString>("haystack");
    // For each row, standard is the expected result of the search that ignores case, diacritics
    // and width, and caseOnly the result of the search that ignores only case.
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<bool>("caseOnly");

    QTest::newRow("word in name") << u"Visual Studio Code"_s << u"studio"_s << true << true;
    QTest::newRow("upper-case needle") << u"Visual Studio Code"_s << u"CODE"_s << true << true;
    QTest::newRow("upper-case haystack, dash") << u"INBOX – Mail"_s << u"Inbox"_s << true << true;
    // The case-only search still tells accented letters from plain ones, hence false.
    QTest::newRow("accent in haystack") << u"Café"_s << u"cafe"_s << true << false;
    QTest::newRow("accent in needle") << u"Cafe"_s << u"café"_s << true << false;
    QTest::newRow("accented capital") << u"Înbox"_s << u"Inbox"_s << true << false;
    // A decomposed haystack and a precomposed needle match in both searches, so both compare the
    // text in one normalized form.
    QTest::newRow("decomposed haystack, other case") << u"Cafe\u0301 Noir"_s << u"CAFÉ"_s << true << true;
    QTest::newRow("full-width needle") << u"Xcode"_s << u"ｃｏｄｅ"_s << true << false;
    // The case-only search also uses full folding, so ß matches "ss".
    QTest::newRow("sharp s") << u"Straße"_s << u"strasse"_s << true << true;
    QTest::newRow("unvoiced kana finds voiced") << u"ガイド"_s << u"カイ"_s << true << false;
    QTest::newRow("Han") << u"微信"_s << u"信"_s << true << true;
    QTest::newRow("absent") << u"Safari"_s << u"chrome"_s << false << false;
    QTest::newRow("needle longer than haystack") << u"Mail"_s << u"Mailbox"_s << false << false;
    // An empty needle is reported as not found, not as trivially present.
    QTest::newRow("empty needle") << u"Safari"_s << QString() << false << false;
    // A needle made only of a combining mark is not found, even though the haystack's é carries
    // that mark.
    QTest::newRow("needle of marks only") << u"Café"_s << u"\u0301"_s << false << false;
}

void TestTextServices::contains()
{
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(bool, standard);
    QFETCH(bool, caseOnly);
    QCOMPARE(TextServices::localizedStandardContains(haystack, needle), standard);
    QCOMPARE(TextServices::localizedCaseInsensitiveContains(haystack, needle), caseOnly);
}

void TestTextServices::normalization_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("nfd");
    QTest::addColumn<QString>("nfc");
    QTest::addColumn<QString>("stripped");

    // For each row: the NFD form, the NFC form, and the text after stripDiacritics.
    QTest::newRow("precomposed") << u"é"_s << u"e\u0301"_s << u"é"_s << u"e"_s;
    QTest::newRow("decomposed") << u"e\u0301"_s << u"e\u0301"_s << u"é"_s << u"e"_s;
    QTest::newRow("two marks") << u"Ångström"_s << u"A\u030Angstro\u0308m"_s << u"Ångström"_s << u"Angstrom"_s;
    QTest::newRow("Greek tonos") << u"Ελληνικά"_s << u"Ελληνικα\u0301"_s << u"Ελληνικά"_s << u"Ελληνικα"_s;
    // The ﬁ ligature has only a compatibility decomposition, so NFD, NFC and diacritic stripping
    // all leave it alone.
    QTest::newRow("ligature is compatibility only") << u"ﬁle"_s << u"ﬁle"_s << u"ﬁle"_s << u"ﬁle"_s;
    // The half-width voiced mark is a separate spacing character, so both normal forms keep it,
    // while stripDiacritics still removes it.
    QTest::newRow("half-width voiced katakana") << u"ｶﾞ"_s << u"ｶﾞ"_s << u"ｶﾞ"_s << u"ｶ"_s;
    // NFD splits the Hangul syllable into its three jamo, but stripDiacritics leaves the syllable
    // whole.
    QTest::newRow("Hangul syllable") << u"한"_s << u"\u1112\u1161\u11AB"_s << u"한"_s << u"한"_s;
}

void TestTextServices::normalization()
{
    QFETCH(QString, input);
    QFETCH(QString, nfd);
    QFETCH(QString, nfc);
    QFETCH(QString, stripped);
    QCOMPARE(TextServices::nfd(input), nfd);
    QCOMPARE(TextServices::nfc(input), nfc);
    QCOMPARE(TextServices::stripDiacritics(input), stripped);
}

void TestTextServices::mandarinToLatin_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Syllables are separated by a space and carry tone marks.
    QTest::newRow("two characters") << u"微信"_s << u"wēi xìn"_s;
    // ü keeps its diaeresis and takes the tone mark as well.
    QTest::newRow("u with diaeresis and tone") << u"绿"_s << u"lǜ"_s;
    QTest::newRow("Latin untouched") << u"Safari"_s << u"Safari"_s;
}

void TestTextServices::mandarinToLatin()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(TextServices::mandarinToLatin(input), expected);
}

void TestTextServices::hanSyllables_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("isHan");

    // Syllable text has no tone marks, unlike mandarinToLatin's output.
    QTest::newRow("two syllables") << u"微信"_s << QStringList{u"wei"_s, u"xin"_s} << QList<bool>{true, true};
    // Each Han character is its own syllable, even where a word splitter would keep the pair as
    // one word.
    QTest::newRow("word ICU would join") << u"中国"_s << QStringList{u"zhong"_s, u"guo"_s} << QList<bool>{true, true};
    QTest::newRow("u with diaeresis kept") << u"绿"_s << QStringList{u"lü"_s} << QList<bool>{true};
    // Non-Han characters become one slot each, with isHan false.
    QTest::newRow("Latin mixed in") << u"QQ音乐"_s << QStringList{u"Q"_s, u"Q"_s, u"yin"_s, u"le"_s}
                                    << QList<bool>{false, false, true, true};
    // A Han character outside the BMP, stored as a surrogate pair, is still one syllable.
    QTest::newRow("supplementary plane") << u"a\U00020000b"_s << QStringList{u"a"_s, u"he"_s, u"b"_s}
                                         << QList<bool>{false, true, false};
    QTest::newRow("emoji is one slot") << u"\U0001F600"_s << QStringList{u"\U0001F600"_s} << QList<bool>{false};
    // A character with no reading is passed through as its own text and marked as not Han.
    QTest::newRow("Han without reading") << u"々"_s << QStringList{u"々"_s} << QList<bool>{false};
    QTest::newRow("empty") << QString() << QStringList() << QList<bool>();
}

void TestTextServices::hanSyllables()
{
    QFETCH(QString, input);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, isHan);
    // Twice: the second call is answered from the cache and must not differ.
    for (int pass = 0; pass < 2; ++pass) {
        const QList<TextServices::Syllable> syllables = TextServices::hanSyllables(input);
        QCOMPARE(syllableTexts(syllables), texts);
        QCOMPARE(syllableHanFlags(syllables), isHan);
    }
}

void TestTextServices::graphemeClusters_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("clusters");

    // A base letter and its combining accent form one cluster.
    QTest::newRow("combining accent") << u"e\u0301x"_s << QStringList{u"e\u0301"_s, u"x"_s};
    // Emoji joined by zero-width joiners form a single cluster.
    QTest::newRow("emoji family") << u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s
                                  << QStringList{u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s};
    // A pair of regional indicators forms one cluster.
    QTest::newRow("flag") << u"\U0001F1EF\U0001F1F5"_s << QStringList{u"\U0001F1EF\U0001F1F5"_s};
    QTest::newRow("Han") << u"微信"_s << QStringList{u"微"_s, u"信"_s};
    QTest::newRow("conjoining jamo") << u"\u1112\u1161\u11ABa"_s << QStringList{u"\u1112\u1161\u11AB"_s, u"a"_s};
    // CR LF is one cluster, both among plain ASCII and next to non-ASCII text.
    QTest::newRow("CR LF in ASCII") << u"a\r\nb"_s << QStringList{u"a"_s, u"\r\n"_s, u"b"_s};
    QTest::newRow("CR LF next to non-ASCII") << u"é\r\n"_s << QStringList{u"é"_s, u"\r\n"_s};
    QTest::newRow("empty") << QString() << QStringList();
}

void TestTextServices::graphemeClusters()
{
    QFETCH(QString, input);
    QFETCH(QStringList, clusters);
    QCOMPARE(TextServices::graphemeClusters(input), clusters);
    // The count must match the number of clusters the splitter returns.
    QCOMPARE(TextServices::graphemeCount(input), clusters.size());
}

void TestTextServices::upper_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    // ß upper-cases to two letters, so the length grows.
    QTest::newRow("sharp s expands") << u"straße"_s << u"en_US"_s << u"STRASSE"_s;
    QTest::newRow("i in English") << u"istanbul"_s << u"en_US"_s << u"ISTANBUL"_s;
    // The Turkish locale upper-cases i to the dotted capital.
    QTest::newRow("i in Turkish") << u"istanbul"_s << u"tr_TR"_s << u"İSTANBUL"_s;
    // The Greek locale drops the tonos when upper-casing.
    QTest::newRow("Greek drops tonos") << u"άλφα"_s << u"el_GR"_s << u"ΑΛΦΑ"_s;
}

void TestTextServices::upper()
{
    QFETCH(QString, input);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(TextServices::upper(input, localeNamed(locale)), expected);
}

void TestTextServices::equalsIgnoringCase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");

    // Equality uses full case folding over normalized text, so ß equals SS and é equals E plus a
    // combining acute.
    QTest::newRow("ASCII letter") << u"a"_s << u"A"_s << true;
    QTest::newRow("accented letter") << u"ü"_s << u"Ü"_s << true;
    QTest::newRow("decomposed form") << u"é"_s << u"E\u0301"_s << true;
    QTest::newRow("sharp s folds fully") << u"ß"_s << u"SS"_s << true;
    // A ring above is not a case difference, so these stay unequal.
    QTest::newRow("accent is not case") << u"a"_s << u"å"_s << false;
    // A digit and the symbol on its shifted key are different characters, not case pairs.
    QTest::newRow("digit and its shifted symbol") << u"1"_s << u"!"_s << false;
    QTest::newRow("empty and letter") << QString() << u"a"_s << false;
}

void TestTextServices::equalsIgnoringCase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    QCOMPARE(TextServices::equalsIgnoringCase(a, b), equal);
    // Each pair is checked in both argument orders.
    QCOMPARE(TextServices::equalsIgnoringCase(b, a), equal);
}

void TestTextServices::characterClasses_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<bool>("whitespace");
    QTest::addColumn<bool>("alphanumeric");
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("privateUse");
    QTest::addColumn<bool>("letter");

    // For each code point: whitespace, alphanumeric, control, private use, letter.
    QTest::newRow("space") << 0x20u << true << false << false << false << false;
    // Tab is both whitespace and a control character.
    QTest::newRow("tab") << 0x09u << true << false << true << false << false;
    QTest::newRow("no-break space") << 0xA0u << true << false << false << false << false;
    QTest::newRow("ideographic space") << 0x3000u << true << false << false << false << false;
    QTest::newRow("line separator") << 0x2028u << true << false << false << false << false;
    // Zero-width space and zero-width joiner are neither whitespace nor control characters in this
    // API.
    QTest::newRow("zero-width space") << 0x200Bu << false << false << false << false << false;
    QTest::newRow("zero-width joiner (format)") << 0x200Du << false << false << false << false << false;
    QTest::newRow("delete") << 0x7Fu << false << false << true << false << false;
    QTest::newRow("latin letter") << uint('a') << false << true << false << false << true;
    // A combining mark counts as both letter and alphanumeric here.
    QTest::newRow("combining mark") << 0x0301u << false << true << false << false << true;
    // Digits and number forms from other scripts are alphanumeric but not letters.
    QTest::newRow("Arabic-Indic digit") << 0x0663u << false << true << false << false << false;
    QTest::newRow("Roman numeral") << 0x216Bu << false << true << false << false << false;
    QTest::newRow("Han") << 0x5FAEu << false << true << false << false << true;
    QTest::newRow("underscore") << uint('_') << false << false << false << false << false;
    QTest::newRow("emoji") << 0x1F600u << false << false << false << false << false;
    QTest::newRow("private use") << 0xE000u << false << false << false << true << false;
    // Private use is recognized both in the BMP and in the supplementary planes.
    QTest::newRow("supplementary private use") << 0xF0000u << false << false << false << true << false;
}

void TestTextServices::characterClasses()
{
    QFETCH(uint, codePoint);
    QFETCH(bool, whitespace);
    QFETCH(bool, alphanumeric);
    QFETCH(bool, control);
    QFETCH(bool, privateUse);
    QFETCH(bool, letter);
    // The data column is uint; the value is narrowed to char32_t to match the class functions.
    const char32_t c = codePoint;
    QCOMPARE(TextServices::isWhitespace(c), whitespace);
    QCOMPARE(TextServices::isAlphanumeric(c), alphanumeric);
    QCOMPARE(TextServices::isControl(c), control);
    QCOMPARE(TextServices::isPrivateUse(c), privateUse);
    QCOMPARE(TextServices::isLetter(c), letter);
}

void TestTextServices::trimmed_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("withoutControls");

    // For each input: the result of trimmed, and the result of trimmedControlCharacters.
    QTest::newRow("spaces") << u"  a b  "_s << u"a b"_s << u"  a b  "_s;
    // \r, \n and \t are both whitespace and controls, so both functions strip them from the ends.
    QTest::newRow("tabs and newlines") << u"\n\tx\r\n"_s << u"x"_s << u"x"_s;
    // Ideographic and no-break spaces are whitespace but not controls, so only trimmed removes
    // them.
    QTest::newRow("ideographic and no-break space") << u"\u3000名前\u00A0"_s << u"名前"_s << u"\u3000名前\u00A0"_s;
    QTest::newRow("line and paragraph separators") << u"\u2028x\u2029"_s << u"x"_s << u"\u2028x\u2029"_s;
    QTest::newRow("zero-width space is a format character") << u"\u200Bx"_s << u"\u200Bx"_s << u"x"_s;
    // Only the trailing newline is a control character; the space and ideographic space before it
    // stay, since stripping works from the ends and stops at the first kept character.
    QTest::newRow("only whitespace") << u" \u3000\n"_s << QString() << u" \u3000"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
    // Format characters at the ends go under trimmedControlCharacters, while the joiner between x
    // and y stays; trimmed keeps them all.
    QTest::newRow("format characters at both ends, kept inside")
        << u"\u200Ex\u200Dy\uFEFF"_s << u"\u200Ex\u200Dy\uFEFF"_s << u"x\u200Dy"_s;
    QTest::newRow("supplementary format character (tag)")
        << u"\U000E0041a\U000E007F"_s << u"\U000E0041a\U000E007F"_s << u"a"_s;
    // trimmed drops only \r; ESC and DEL are controls but not whitespace, so they stay.
    QTest::newRow("only controls") << u"\r\x1b\x7f"_s << u"\x1b\x7f"_s << QString();
}

void TestTextServices::trimmed()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QString, withoutControls);
    QCOMPARE(TextServices::trimmed(input), expected);
    QCOMPARE(TextServices::trimmedControlCharacters(input), withoutControls);
}

// The per-thread ICU objects and the shared syllable cache must give every thread the answers a
// single thread gets.
void TestTextServices::concurrentCallsAgreeWithSingleThread()
{
    // The names mix Han, accented Latin, full-width, kana and plain ASCII text so that each
    // folding and syllable path gets used.
    const QStringList names{u"微信"_s,   u"Café Crème"_s, u"ＡＢＣ"_s, u"QQ音乐"_s,
                            u"Straße"_s, u"中国银行"_s,   u"ガイド"_s, u"Visual Studio"_s};
    struct Result {
        QStringList folded;
        QList<QStringList> syllables;
        QList<int> order;
    };
    const auto compute = [&names] {
        Result r;
        for (const QString& name : names) {
            r.folded.append(TextServices::fold(name, TextServices::FoldOptions(All)));
            r.syllables.append(syllableTexts(TextServices::hanSyllables(name)));
            // Each name is ordered against the first one under en_US.
            r.order.append(TextServices::localizedCaseInsensitiveCompare(name, names.first(), QLocale(u"en_US"_s)));
        }
        return r;
    };
    // The reference result is computed on this thread before any worker starts.
    const Result expected = compute();

    // Eight threads each run the whole computation 50 times; a slot keeps only its thread's last
    // round, which is what gets compared after join.
    std::vector<Result> results(8);
    std::vector<std::thread> threads;
    for (Result& slot : results)
        threads.emplace_back([&slot, &compute] {
            for (int i = 0; i < 50; ++i)
                slot = compute();
        });
    for (std::thread& t : threads)
        t.join();

    for (const Result& r : results) {
        QCOMPARE(r.folded, expected.folded);
        QCOMPARE(r.syllables, expected.syllables);
        QCOMPARE(r.order, expected.order);
    }
}

void TestTextServices::formatPrintf_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    // Length modifiers such as ll are accepted and change nothing in the printed value.
    QTest::newRow("long long counters") << u"Step %lld of %lld"_s << QVariantList{2, 6} << u"C"_s << u"Step 2 of 6"_s;
    // n$ picks the argument by its 1-based position, so arguments can appear in a different order
    // from the list.
    QTest::newRow("positional reorders") << u"%2$@ %1$@"_s << QVariantList{u"world"_s, u"hello"_s} << u"C"_s
                                         << u"hello world"_s;
    QTest::newRow("positional with length") << u"%2$lld/%1$lld"_s << QVariantList{3, 9} << u"C"_s << u"9/3"_s;
    QTest::newRow("percent escape") << u"100%% done"_s << QVariantList{} << u"C"_s << u"100% done"_s;
    // Text substituted from an argument is not scanned again, so placeholders inside it stay
    // literal.
    QTest::newRow("argument containing placeholders stays literal")
        << u"Open %@ now"_s << QVariantList{u"%@ and %1$@"_s} << u"C"_s << u"Open %@ and %1$@ now"_s;
    QTest::newRow("positional argument containing placeholder")
        << u"%1$@ / %2$@"_s << QVariantList{u"%2$@"_s, u"x"_s} << u"C"_s << u"%2$@ / x"_s;
    // A missing argument prints nothing, whether the placeholder is sequential or positional.
    QTest::newRow("missing sequential argument") << u"%@ and %@."_s << QVariantList{u"a"_s} << u"C"_s << u"a and ."_s;
    QTest::newRow("missing positional argument") << u"[%3$@]"_s << QVariantList{u"a"_s} << u"C"_s << u"[]"_s;
    // An unknown conversion is copied as written and uses up no argument; the next %@ still gets
    // the first one.
    QTest::newRow("unknown conversion copied") << u"50%y"_s << QVariantList{} << u"C"_s << u"50%y"_s;
    QTest::newRow("unknown conversion takes no argument") << u"%y %@"_s << QVariantList{u"a"_s} << u"C"_s << u"%y a"_s;
    // A lone % at the end is kept as is.
    QTest::newRow("trailing percent") << u"100%"_s << QVariantList{} << u"C"_s << u"100%"_s;
    QTest::newRow("one decimal") << u"%.1f s"_s << QVariantList{3.14159} << u"C"_s << u"3.1 s"_s;
    // Floating-point output uses the locale's decimal separator.
    QTest::newRow("locale decimal comma") << u"%.1f"_s << QVariantList{3.14159} << u"de_DE"_s << u"3,1"_s;
    QTest::newRow("default six decimals") << u"%f"_s << QVariantList{0.5} << u"C"_s << u"0.500000"_s;
    QTest::newRow("general drops trailing zeros") << u"%g"_s << QVariantList{0.5} << u"C"_s << u"0.5"_s;
    QTest::newRow("negative float") << u"%.2f"_s << QVariantList{-1.5} << u"C"_s << u"-1.50"_s;
    // Integers are not grouped unless the ' flag asks for it; floats are not grouped even in
    // de_DE.
    QTest::newRow("no group separators") << u"%d"_s << QVariantList{1234567} << u"en_US"_s << u"1234567"_s;
    QTest::newRow("grouping on request") << u"%'d"_s << QVariantList{1234567} << u"en_US"_s << u"1,234,567"_s;
    QTest::newRow("no grouping in floats") << u"%.1f"_s << QVariantList{12345.4} << u"de_DE"_s << u"12345,4"_s;
    // Digits follow the locale, so ar_EG gives Arabic-Indic digits.
    QTest::newRow("locale digits") << u"%d"_s << QVariantList{42} << u"ar_EG"_s << u"٤٢"_s;
    QTest::newRow("negative integer") << u"%i"_s << QVariantList{-5} << u"C"_s << u"-5"_s;
    // A value beyond 32 bits prints in full under a plain %d.
    QTest::newRow("64-bit value in %d") << u"%d"_s << QVariantList{Q_INT64_C(5000000000)} << u"C"_s << u"5000000000"_s;
    QTest::newRow("minimum 64-bit value")
        << u"%lld"_s << QVariantList{std::numeric_limits<qint64>::min()} << u"C"_s << u"-9223372036854775808"_s;
    QTest::newRow("unsigned") << u"%lu items"_s << QVariantList{42u} << u"C"_s << u"42 items"_s;
    QTest::newRow("zero padding") << u"%03d"_s << QVariantList{7} << u"C"_s << u"007"_s;
    // Zero padding goes after the sign: width 4 gives the minus sign plus three digits.
    QTest::newRow("zero padding after sign") << u"%04d"_s << QVariantList{-7} << u"C"_s << u"-007"_s;
    QTest::newRow("left aligned") << u"%-4d|"_s << QVariantList{7} << u"C"_s << u"7   |"_s;
    QTest::newRow("width on float") << u"%5.1f"_s << QVariantList{2.5} << u"C"_s << u"  2.5"_s;
    QTest::newRow("explicit plus") << u"%+d"_s << QVariantList{3} << u"C"_s << u"+3"_s;
    QTest::newRow("hexadecimal") << u"%x %#X"_s << QVariantList{255, 255} << u"C"_s << u"ff 0XFF"_s;
    // %@ accepts a number and prints it as text.
    QTest::newRow("object is a number") << u"%@"_s << QVariantList{5} << u"C"_s << u"5"_s;
    // Precision on %@ cuts the text to that many characters.
    QTest::newRow("precision truncates text") << u"%.3@"_s << QVariantList{u"abcdef"_s} << u"C"_s << u"abc"_s;
    // %C prints the argument as a Unicode code point.
    QTest::newRow("code point") << u"%C"_s << QVariantList{0x5FAE} << u"C"_s << u"微"_s;
}

void TestTextServices::formatPrintf()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(quillora::formatPrintf(format, args, localeNamed(locale)), expected);
}

// The text tests need no event loop, so a core application object is enough.
QTEST_GUILESS_MAIN(TestTextServices)
#include "tst_textservices.moc"
