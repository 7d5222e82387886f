/*
 * Fills a printf-style format string from a list of variant arguments, written in the given
 * locale. `formatPrintf` scans for '%' and hands each one to `parsePlaceholder`, which reads the
 * position, flags, width, precision, length modifiers and conversion into a `Placeholder`.
 * `formatArgument` then sends it to the string, character, floating or integer formatter, and each
 * formatter ends in `padded`. An unrecognised placeholder is copied literally, and a placeholder
 * whose argument is past the end of the list prints nothing.
 */
#include "base/LocalizedFormat.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// Keeps a mistyped width such as "%99999999d" from allocating gigabytes.
constexpr int MaxFieldWidth = 1000;

// One parsed placeholder. The flags follow printf's '-', '+', space, '0' and '#', and '\'' asks
// for the locale's group separators.
struct Placeholder {
    int position = 0; // 1-based; 0 when the placeholder takes the next argument
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool zeroPad = false;
    bool alternate = false;
    bool grouping = false;
    int width = 0;
    int precision = -1; // -1 when not given
    char16_t conversion = 0;
};

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a decimal number at i, saturating at MaxFieldWidth.
int readNumber(QStringView s, qsizetype& i)
{
    int value = 0;
    while (i < s.size() && isDigit(s[i])) {
        // Since value never exceeds 1000 before the multiply, this cannot overflow. For "99999"
        // the value runs 9, 99, 999, then 1000, and stays at 1000.
        value = std::min(MaxFieldWidth, value * 10 + (s[i].unicode() - u'0'));
        ++i;
    }
    return value;
}

bool isKnownConversion(QChar c)
{
    switch (c.unicode()) {
    case u'@':
    case u's':
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'c':
    case u'C':
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'%':
        return true;
    default:
        return false;
    }
}

// Parses the placeholder starting at the '%' at index start. Returns the index after it, or -1
// if it is not a conversion we know; the caller then copies the text literally.
qsizetype parsePlaceholder(QStringView s, qsizetype start, Placeholder& p)
{
    qsizetype i = start + 1;

    // "%2$" -- digits followed by '$'; otherwise the digits are flags or a width.
    {
        qsizetype j = i;
        // A leading '0' is the zero-pad flag, never a position. When the digits are not followed
        // by '$', i stays just past the '%', so "%12d" rereads 12 as the width, while "%2$s" takes
        // argument 2.
        if (j < s.size() && isDigit(s[j]) && s[j] != u'0') {
            const int position = readNumber(s, j);
            if (j < s.size() && s[j] == u'$') {
                p.position = position;
                i = j + 1;
            }
        }
    }

    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'-')
            p.leftAlign = true;
        else if (c == u'+')
            p.plusSign = true;
        else if (c == u' ')
            p.spaceSign = true;
        else if (c == u'0')
            p.zeroPad = true;
        else if (c == u'#')
            p.alternate = true;
        else if (c == u'\'')
            p.grouping = true;
        else
            break;
    }

    p.width = readNumber(s, i);
    if (i < s.size() && s[i] == u'.') {
        ++i;
        p.precision = readNumber(s, i);
    }

    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        // Length modifiers are skipped; the variant's own value decides the size, so "%lld"
        // formats exactly like "%d".
        if (c == u'h' || c == u'l' || c == u'q' || c == u'L' || c == u'z' || c == u't' || c == u'j')
            ++i;
        else
            break;
    }

    // A string that ends after '%' (as in "100%") or an unknown letter (as in "%y") gives -1.
    if (i >= s.size() || !isKnownConversion(s[i]))
        return -1;
    p.conversion = s[i].unicode();
    return i + 1;
}

QString repeated(const QString& unit, qsizetype count)
{
    return count > 0 ? unit.repeated(count) : QString();
}

// Applies width and padding; zero padding goes between the sign and the digits.
QString padded(const Placeholder& p, const QString& sign, const QString& body, bool numeric, const QLocale& locale)
{
    // For width 6, sign "-" and body "42", three characters are missing: zero padding gives
    // "-00042", right alignment "   -42" and left alignment "-42   ".
    const qsizetype missing = p.width - sign.size() - body.size();
    if (missing <= 0)
        return sign + body;
    if (p.leftAlign)
        return sign + body + repeated(QStringLiteral(" "), missing);
    if (numeric && p.zeroPad)
        return sign + repeated(locale.zeroDigit(), missing) + body;
    return repeated(QStringLiteral(" "), missing) + sign + body;
}

QString signFor(const Placeholder& p, bool negative, const QLocale& locale)
{
    if (negative)
        return locale.negativeSign();
    if (p.plusSign)
        return locale.positiveSign();
    if (p.spaceSign)
        return QStringLiteral(" ");
    return QString();
}

QString formatInteger(const Placeholder& p, const QVariant& arg, const QLocale& locale)
{
    // Only 'd' and 'i' read the argument as signed; 'u', 'x', 'X' and 'o' read it as unsigned.
    bool negative = false;
    quint64 magnitude = 0;
    if (p.conversion == u'd' || p.conversion == u'i') {
        const qint64 v = arg.toLongLong();
        negative = v < 0;
        // Negating in unsigned arithmetic keeps the minimum value representable.
        magnitude = negative ? quint64(0) - quint64(v) : quint64(v);
    } else {
        magnitude = arg.toULongLong();
    }

    QString digits;
    if (p.conversion == u'x' || p.conversion == u'X' || p.conversion == u'o') {
        // Hexadecimal and octal stay ASCII, as in every locale's printf.
        digits = QString::number(magnitude, p.conversion == u'o' ? 8 : 16);
        if (p.conversion == u'X')
            digits = digits.toUpper();
    } else {
        digits = locale.toString(magnitude);
    }

    // Precision on an integer is a minimum digit count; "%.0d" prints nothing for zero.
    if (p.precision == 0 && magnitude == 0)
        digits.clear();
    else if (p.precision > digits.size())
        digits.prepend(repeated(p.conversion == u'x' || p.conversion == u'X' || p.conversion == u'o'
                                    ? QStringLiteral("0")
                                    : locale.zeroDigit(),
                                p.precision - digits.size()));

    // The '#' prefix goes in the sign so that zero padding lands after it. For example, "%#06x" of
    // 255 gives "0x" + "00" + "ff" = "0x00ff". A zero value gets no prefix.
    QString sign;
    if (p.conversion == u'd' || p.conversion == u'i')
        sign = signFor(p, negative, locale);
    else if (p.alternate && magnitude != 0 && p.conversion != u'u')
        sign = p.conversion == u'x' ? QStringLiteral("0x")
            : p.conversion == u'X'  ? QStringLiteral("0X")
                                    : QStringLiteral("0");

    Placeholder padding = p;
    padding.zeroPad = p.zeroPad && p.precision < 0; // printf ignores 0 when a precision is given
    return padded(padding, sign, digits, true, locale);
}

QString formatFloating(const Placeholder& p, const QVariant& arg, QLocale locale)
{
    const double v = arg.toDouble();
    // Without a precision, six digits follow the point, as in printf.
    const int precision = p.precision < 0 ? 6 : p.precision;
    char format = 'f';
    switch (p.conversion) {
    case u'e':
        format = 'e';
        break;
    case u'E':
        format = 'E';
        break;
    case u'g':
        format = 'g';
        break;
    case u'G':
        format = 'G';
        break;
    default:
        format = 'f';
        break;
    }
    // With '#', trailing zeros are kept, which matters for 'g' and 'G'.
    if (p.alternate)
        locale.setNumberOptions(locale.numberOptions() | QLocale::IncludeTrailingZeroesAfterDot);
    // Using signbit gives -0.0 its minus sign, while NaN never gets one. The body is formatted
    // from the magnitude so that `padded` can place the sign before any zero padding.
    const bool negative = std::signbit(v) && !std::isnan(v);
    const QString body = locale.toString(std::fabs(v), format, precision);
    // Infinity and NaN count as non-numeric, so a '0' flag pads them with spaces instead of zeros.
    return padded(p, signFor(p, negative, locale), body, std::isfinite(v), locale);
}

QString formatCharacter(const Placeholder& p, const QVariant& arg, const QLocale& locale)
{
    QString body;
    // A string argument gives its first character, and a leading surrogate pair is kept whole. Any
    // other argument is read as a Unicode code point.
    if (arg.metaType().id() == QMetaType::QString) {
        const QString s = arg.toString();
        if (!s.isEmpty())
            body = s.left(s.at(0).isHighSurrogate() ? 2 : 1);
    } else {
        const char32_t c = char32_t(arg.toUInt());
        body = QString::fromUcs4(&c, 1);
    }
    return padded(p, QString(), body, false, locale);
}

QString formatArgument(const Placeholder& p, const QVariant& arg, const QLocale& plain, const QLocale& grouped)
{
    // Group separators appear only with the '\'' flag; without it the plain locale omits them.
    const QLocale& locale = p.grouping ? grouped : plain;
    switch (p.conversion) {
    case u'@':
    case u's': {
        QString text = arg.toString();
        // Precision cuts the text to that many UTF-16 units, so "%.3s" of "abcdef" gives "abc".
        if (p.precision >= 0)
            text.truncate(p.precision);
        return padded(p, QString(), text, false, locale);
    }
    case u'c':
    case u'C':
        return formatCharacter(p, arg, locale);
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
        return formatFloating(p, arg, locale);
    default:
        return formatInteger(p, arg, locale);
    }
}

} // namespace

QString formatPrintf(const QString& format, const QVariantList& args, const QLocale& locale)
{
    // Two copies of the locale differ only in grouping. "%d" of 1234 gives "1234", while "%'d"
    // writes it with the locale's own group separator.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale grouped = locale;
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);

    const QStringView s(format);
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype nextArgument = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype percent = s.indexOf(u'%', i);
        if (percent < 0) {
            out += s.mid(i);
            break;
        }
        out += s.mid(i, percent - i);

        Placeholder p;
        const qsizetype end = parsePlaceholder(s, percent, p);
        if (end < 0) {
            // Only the '%' is emitted and scanning resumes right after it, so the rest of an
            // unknown placeholder is copied as ordinary text.
            out += u'%';
            i = percent + 1;
            continue;
        }
        i = end;
        // "%%" prints a single '%' and uses no argument.
        if (p.conversion == u'%') {
            out += u'%';
            continue;
        }
        // A positional placeholder leaves the running counter alone. So in "%2$s %s" the first
        // takes argument 2 and the second takes argument 1. An index past the list leaves the
        // placeholder out of the result.
        const qsizetype index = p.position > 0 ? p.position - 1 : nextArgument++;
        if (index < args.size())
            out += formatArgument(p, args.at(index), plain, grouped);
    }
    return out;
}

} // namespace quillora
