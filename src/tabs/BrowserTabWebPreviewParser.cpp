#include "tabs/BrowserTabWebPreviewParser.h"

#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QStringView>

#include <array>

namespace quillora::BrowserTabWebPreviewParser {

namespace {

// Character classes as the expressions' engine reads them without Unicode properties: ASCII only.

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isSpaceCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':';
}

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

bool isUnquotedValueCharacter(QChar c)
{
    return !isSpaceCharacter(c) && c != QLatin1Char('"') && c != QLatin1Char('\'') && c != QLatin1Char('>');
}

/// The first number of a sizes attribute ("48x48 96x96" reads 48), capped at 256; 32 when it
/// names none ("any", "32X32"). A number is an optional sign and decimal digits, nothing else.
qint64 iconScore(const QString& sizes)
{
    constexpr qint64 unsized = 32;
    const QStringList pieces = sizes.split(QLatin1Char('x'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return unsized;
    const QString& first = pieces.first();
    qsizetype i = 0;
    bool negative = false;
    if (first[0] == QLatin1Char('+') || first[0] == QLatin1Char('-')) {
        negative = first[0] == QLatin1Char('-');
        ++i;
    }
    if (i == first.size())
        return unsized;
    // A 64-bit integer: a longer run of digits is no readable size.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 magnitude = 0;
    for (; i < first.size(); ++i) {
        const char16_t u = first[i].unicode();
        if (u < '0' || u > '9')
            return unsized;
        const unsigned digit = u - '0';
        if (magnitude > (limit - digit) / 10)
            return unsized;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == 0 ? 0 : -qint64(magnitude - 1) - 1;
    return std::min<qint64>(qint64(magnitude), 256);
}

constexpr std::array<const char*, 6> imagePreferenceOrder{
    "og:image:secure_url", "og:image:url", "og:image", "twitter:image", "twitter:image:src", "image_src",
};

} // namespace

QStringList tags(const QString& name, const QString& html)
{
    QStringList found;
    const qsizetype length = html.size();
    const qsizetype nameLength = name.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), from);
        if (open < 0)
            break;
        const qsizetype afterName = open + 1 + nameLength;
        const bool nameMatches = afterName <= length
            && QStringView(html).sliced(open + 1, nameLength).compare(name, Qt::CaseInsensitive) == 0;
        // A word boundary right after the name: "<meta " and "<meta>" are meta tags, "<metadata" is not.
        const bool boundary = nameMatches
            && isWordCharacter(html[afterName - 1]) != (afterName < length && isWordCharacter(html[afterName]));
        if (!boundary) {
            from = open + 1;
            continue;
        }
        const qsizetype close = html.indexOf(QLatin1Char('>'), afterName);
        // Every later tag would need a ">" after it too.
        if (close < 0)
            break;
        found.append(html.mid(open, close - open + 1));
        from = close + 1;
    }
    return found;
}

QHash<QString, QString> attributes(const QString& tagText)
{
    // A left-to-right scan that finds what the expression finds. Where a match fails, it fails
    // for every start inside the same name too (they share its end and all that follows), so the
    // scan moves on past the name. A successful value is passed over; a quote with no closing one
    // is the last of its kind in the text, so at most two searches run to the end. Each character
    // is visited a bounded number of times, whatever the text.
    QHash<QString, QString> found;
    const QString& text = tagText;
    const qsizetype length = text.size();

    qsizetype start = 0;
    while (start < length) {
        if (!isNameStart(text[start])) {
            ++start;
            continue;
        }
        qsizetype nameEnd = start + 1;
        while (nameEnd < length && isNameCharacter(text[nameEnd]))
            ++nameEnd;
        qsizetype i = nameEnd;
        while (i < length && isSpaceCharacter(text[i]))
            ++i;
        if (i == length || text[i] != QLatin1Char('=')) {
            start = nameEnd;
            continue;
        }
        ++i;
        while (i < length && isSpaceCharacter(text[i]))
            ++i;

        qsizetype valueBegin = -1;
        qsizetype valueEnd = -1;
        qsizetype matchEnd = -1;
        if (i < length && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
            const qsizetype close = text.indexOf(text[i], i + 1);
            if (close >= 0) {
                valueBegin = i + 1;
                valueEnd = close;
                matchEnd = close + 1;
            }
        } else if (i < length && isUnquotedValueCharacter(text[i])) {
            valueBegin = i;
            valueEnd = i + 1;
            while (valueEnd < length && isUnquotedValueCharacter(text[valueEnd]))
                ++valueEnd;
            matchEnd = valueEnd;
        }
        if (matchEnd < 0) {
            start = nameEnd;
            continue;
        }

        const QString attributeName = text.mid(start, nameEnd - start).toLower();
        if (!found.contains(attributeName))
            found.insert(attributeName, decodeEntities(text.mid(valueBegin, valueEnd - valueBegin)));
        start = matchEnd;
    }
    return found;
}

QString decodeEntities(const QString& text)
{
    QString decoded = text;
    decoded.replace(QLatin1String("&amp;"), QLatin1String("&"));
    decoded.replace(QLatin1String("&#38;"), QLatin1String("&"));
    decoded.replace(QLatin1String("&quot;"), QLatin1String("\""));
    decoded.replace(QLatin1String("&#39;"), QLatin1String("'"));
    decoded.replace(QLatin1String("&lt;"), QLatin1String("<"));
    decoded.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return decoded.trimmed();
}

std::optional<QUrl> resolve(const QString& value, const QUrl& baseURL)
{
    if (value.isEmpty())
        return std::nullopt;
    const QUrl reference(value, QUrl::StrictMode);
    if (!reference.isValid())
        return std::nullopt;
    const QUrl url = baseURL.resolved(reference);
    if (url.isRelative() || !BrowserTabWebPreviewPolicy::allowsRequest(url))
        return std::nullopt;
    return url;
}

Result parse(const QString& html, const QUrl& baseURL)
{
    QHash<QString, QString> meta;
    for (const QString& tag : tags(QStringLiteral("meta"), html)) {
        const auto attrs = attributes(tag);
        const auto property = attrs.constFind(QStringLiteral("property"));
        const QString key = (property != attrs.constEnd() ? *property : attrs.value(QStringLiteral("name"))).toLower();
        const QString content = attrs.value(QStringLiteral("content"));
        if (!content.isEmpty())
            meta.insert(key, content);
    }

    std::optional<QString> iconHref;
    qint64 bestScore = 0;
    for (const QString& tag : tags(QStringLiteral("link"), html)) {
        const auto attrs = attributes(tag);
        const QString href = attrs.value(QStringLiteral("href"));
        if (href.isEmpty())
            continue;
        const QString rel = attrs.value(QStringLiteral("rel")).toLower();
        const QString type = attrs.value(QStringLiteral("type")).toLower();
        // Vector icons cannot be drawn on the cards; that goes for an image_src link too.
        if (href.toLower().endsWith(QLatin1String(".svg")) || type.contains(QLatin1String("svg")))
            continue;

        qint64 score = 0;
        if (rel.contains(QLatin1String("apple-touch-icon"))) {
            score = 300;
        } else if (rel.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("icon"))) {
            score = iconScore(attrs.value(QStringLiteral("sizes")));
        } else if (rel == QLatin1String("image_src")) {
            if (!meta.contains(QStringLiteral("image_src")))
                meta.insert(QStringLiteral("image_src"), href);
            continue;
        } else {
            continue;
        }
        // Ties keep the earlier link.
        if ((!iconHref && score >= 0) || score > bestScore) {
            iconHref = href;
            bestScore = score;
        }
    }

    Result result;
    for (const char* key : imagePreferenceOrder) {
        const auto value = meta.constFind(QLatin1String(key));
        if (value == meta.constEnd())
            continue;
        // The page's first choice decides: if it cannot be fetched, a lesser one is not tried.
        result.imageURL = resolve(*value, baseURL);
        break;
    }
    if (iconHref)
        result.iconURL = resolve(*iconHref, baseURL);
    return result;
}

} // namespace quillora::BrowserTabWebPreviewParser
