#include "windows/WindowTitleMatcher.h"

#include "base/TextServices.h"

#include <QStringList>

#include <algorithm>

namespace quillora::WindowTitleMatcher {

namespace {

const QChar Ellipsis(0x2026);

bool isAscii(const QString& s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether `s` has at least `count` characters as the user sees them. A character takes at least
// one code unit, and normalised ASCII text (which carries no CR LF pair) exactly one, so most
// titles are decided without a break iterator.
bool hasAtLeastCharacters(const QString& s, qsizetype count)
{
    if (s.size() < count)
        return false;
    if (isAscii(s))
        return true;
    return TextServices::graphemeCount(s) >= count;
}

} // namespace

bool isTrailingPlaybackIndicator(char32_t c)
{
    return c >= 0x1F507 && c <= 0x1F50A;
}

QString normalized(const QString& title)
{
    QString text = TextServices::fold(title, TextServices::CaseInsensitive | TextServices::DiacriticInsensitive
                                                 | TextServices::WidthInsensitive);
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
