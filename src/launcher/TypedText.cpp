/*
 * Character-class tests over Unicode code points. isPrintable and hasControlCharacter convert to
 * UCS-4, so a surrogate pair is judged as one character.
 */
#include "launcher/TypedText.h"

#include <QList>

namespace quillora::TypedText {

bool isNewline(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isPrivateUse(char32_t c)
{
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

bool isPrintable(const QString& text)
{
    // An empty string counts as printable.
    for (const char32_t c : text.toUcs4())
        if (isPrivateUse(c) || isControl(c) || isNewline(c))
            return false;
    return true;
}

bool hasControlCharacter(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        if (isControl(c))
            return true;
    return false;
}

// Works on UTF-16 units; each newline character lies in the BMP. Example: "\n\nab\r" gives "ab".
QString trimmedOfNewlines(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isNewline(text[start].unicode()))
        ++start;
    while (end > start && isNewline(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

} // namespace quillora::TypedText
