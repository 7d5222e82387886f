#pragma once

#include <QFlags>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace quillora {

/// Unicode-aware text operations backed by ICU.
///
/// Every function is safe to call from any thread. ICU objects that are costly to create or not
/// safe to share (transliterators, collators, break iterators) are kept one per thread, so the
/// first call on a thread pays their set-up and later calls do not.
///
/// fold() and localizedStandardContains() run per keystroke over every indexed name, so text
/// made of ASCII, Latin letters, Han ideographs and Hangul syllables is handled without ICU.
class TextServices {
public:
    TextServices() = delete;

    enum FoldOption {
        CaseInsensitive = 1,
        DiacriticInsensitive = 2,
        WidthInsensitive = 4,
    };
    Q_DECLARE_FLAGS(FoldOptions, FoldOption)

    /// One code point of a string read as Mandarin.
    struct Syllable {
        /// For Han characters: the pinyin reading, lower case, tone marks removed, ü kept.
        /// Otherwise the code point itself.
        QString text;
        /// True when the code point is a Han character that has a reading.
        bool isHan = false;

        friend bool operator==(const Syllable&, const Syllable&) = default;
    };

    /// Folds s so that strings equal under opts become identical. Width folding maps full-width
    /// forms to half-width ones (katakana included, following ICU's Fullwidth-Halfwidth); case
    /// folding is Unicode full case folding (ß -> ss); diacritic folding drops nonspacing marks
    /// after canonical decomposition. The result is in NFC.
    ///
    /// Folding ignores the locale on purpose: a query typed in ASCII must find English names in
    /// every locale, which Turkish dotless-i folding would break ("internet" vs "Internet").
    static QString fold(const QString& s, FoldOptions opts, const QLocale& locale = QLocale());

    /// Collation order for the locale at secondary strength: case is ignored, accents are not.
    /// Returns -1, 0 or 1.
    static int localizedCaseInsensitiveCompare(const QString& a, const QString& b, const QLocale& locale = QLocale());

    /// Whether needle occurs in haystack ignoring case, diacritics and width. An empty needle is
    /// never contained.
    static bool localizedStandardContains(const QString& haystack, const QString& needle,
                                          const QLocale& locale = QLocale());

    /// Whether needle occurs in haystack ignoring case only (full case folding; canonically
    /// equivalent forms equal): "inbox" is in "INBOX – Mail", "inbox" is not in "Înbox". An empty
    /// needle is never contained.
    static bool localizedCaseInsensitiveContains(const QString& haystack, const QString& needle,
                                                 const QLocale& locale = QLocale());

    static QString nfd(const QString& s);
    static QString nfc(const QString& s);
    /// Removes nonspacing marks after canonical decomposition: "Café" -> "Cafe". The half-width
    /// katakana sound marks go too, since they are what width folding makes of such marks.
    static QString stripDiacritics(const QString& s);

    /// Pinyin with tone marks for the Han characters of s ("微信" -> "wēi xìn"). ICU may
    /// join the syllables of a word it knows ("zhōngguó"); use hanSyllables() for one
    /// syllable per character.
    static QString mandarinToLatin(const QString& s);
    /// One entry per code point of s. Readings are cached process-wide.
    static QList<Syllable> hanSyllables(const QString& s);

    /// User-perceived characters (extended grapheme clusters).
    static QStringList graphemeClusters(const QString& s);
    static int graphemeCount(const QString& s);

    /// Full upper-case mapping for the locale ("straße" -> "STRASSE").
    static QString upper(const QString& s, const QLocale& locale = QLocale());

    /// Whether a and b are the same text when case is ignored (full case folding, canonically
    /// equivalent forms equal; no locale, no other folding): "é" equals "É", "ß" equals "SS".
    static bool equalsIgnoringCase(const QString& a, const QString& b);

    /// Unicode White_Space.
    static bool isWhitespace(char32_t c);
    /// Letters, marks and numbers (general categories L*, M*, N*).
    static bool isAlphanumeric(char32_t c);
    /// Letters as the system's letter set counts them: general categories L* and M* (marks
    /// included, digits not).
    static bool isLetter(char32_t c);
    /// General category Cc.
    static bool isControl(char32_t c);
    /// General category Co.
    static bool isPrivateUse(char32_t c);

    /// s without Unicode White_Space (line and paragraph separators included) at either end.
    static QString trimmed(const QString& s);
    /// s without control and format characters (general categories Cc and Cf, the system's
    /// control-character set) at either end.
    static QString trimmedControlCharacters(const QString& s);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TextServices::FoldOptions)

} // namespace quillora
