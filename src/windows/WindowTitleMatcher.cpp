#include "windows/WindowTitleMatcher.h"

#include "base/TextServices.h"

#include <QStringList>

#include <algorithm>

namespace quillora::WindowTitleMatcher {

namespace {

const QChar Ellipsis(0x2026);

// Code points that always form a user-perceived character of their own: they neither
// combine with what follows nor take anything after them (no marks, joiners, selectors or
// jamo), so text made only of them has one character per code unit.
bool standsAlone(char16_t c)
{
    return c < 0x0300 // Latin and the controls (normalised text has no CR LF)
        || (c >= 0x2010 && c <= 0x2027) // dashes, quotation marks, bullets, ellipsis
        || (c >= 0x2030 && c <= 0x205E) // per mille, primes, other punctuation
        || (c >= 0x3000 && c <= 0x3029) // ideographic space and punctuation
        || (c >= 0x4E00 && c <= 0x9FFF) // CJK unified ideographs
        || (c >= 0xFF01 && c <= 0xFF5E); // full-width forms (folding leaves few)
}

// Whether `s` has at least `count` characters as the user sees them. A character takes at least
// one code unit, and text of code points that stand alone exactly one, so most titles are
// decided without a break iterator.
bool hasAtLeastCharacters(const QString& s, qsizetype count)
{
    if (s.size() < count)
        return false;
    if (std::all_of(s.cbegin(), s.cend(), [](QChar c) { return standsAlone(c.unicode()); }))
        return true;
    return TextServices::graphemeCount(s) >= count;
}

} // namespace

QString foldedKey(const QString& title)
{
    return TextServices::fold(TextServices::trimmed(title),
                              TextServices::CaseInsensitive | TextServices::DiacriticInsensitive
                                  | TextServices::WidthInsensitive);
}

bool isTrailingPlaybackIndicator(char32_t c)
{
    return c >= 0x1F507 && c <= 0x1F50A;
}

QString normalized(const QString& title)
{
    QString text = TextServices::fold(
        title, TextServices::CaseInsensitive | TextServices::DiacriticInsensitive | TextServices::WidthInsensitive);
    text.replace(QStringLiteral("..."), QString(Ellipsis));
    // Splitting at whitespace and newlines and joining the pieces with single spaces: exactly
    // what simplified() does, its whitespace being Unicode's.
    text = text.simplified();

    // Only the symbols go; a space before a trailing symbol stays. The symbols lie outside the
    // basic plane, so each is a surrogate pair.
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto symbolAt = [&text](qsizetype i) {
        return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()
            && isTrailingPlaybackIndicator(QChar::surrogateToUcs4(text[i], text[i + 1]));
    };
    while (begin < end && symbolAt(begin))
        begin += 2;
    while (end - 2 >= begin && symbolAt(end - 2))
        end -= 2;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool matchesElided(const QString& elided, const QString& fullTitle)
{
    QStringList pieces;
    for (const QString& piece : elided.split(Ellipsis, Qt::SkipEmptyParts))
        if (hasAtLeastCharacters(piece, 4))
            pieces.append(piece);
    if (pieces.size() < 2)
        return false;
    qsizetype from = 0;
    for (const QString& piece : pieces) {
        const qsizetype at = fullTitle.indexOf(piece, from, Qt::CaseSensitive);
        if (at < 0)
            return false;
        from = at + piece.size();
    }
    return true;
}

int matchPenaltyOfNormalized(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return NoMatchPenalty;
    if (a == b)
        return ExactPenalty;
    const QString& shorter = a.size() <= b.size() ? a : b;
    if ((a.contains(b) || b.contains(a)) && hasAtLeastCharacters(shorter, 8))
        return ContainmentPenalty;
    if (matchesElided(b, a) || matchesElided(a, b))
        return ElidedPenalty;
    return NoMatchPenalty;
}

int matchPenalty(const QString& accessibilityTitle, const QString& windowServerTitle)
{
    return matchPenaltyOfNormalized(normalized(accessibilityTitle), normalized(windowServerTitle));
}

} // namespace quillora::WindowTitleMatcher
