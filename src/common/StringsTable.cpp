/*
 * Parses .strings text into a key-to-value hash with a single-pass scanner, and decodes and loads
 * table files for it. parse(bytes) chooses the encoding and hands the text to parse(text), which
 * runs one Parser over it; load wraps that with existence, size and open checks. The Parser keeps
 * one cursor over the text: run alternates skipping blanks and comments with reading one entry. On
 * a failed entry it counts a skip and moves the cursor past the bad line.
 */
#include "common/StringsTable.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>

namespace quillora {

Q_LOGGING_CATEGORY(lcStringsTable, "Quillora.Localization")

namespace {

class Parser {
public:
    explicit Parser(QStringView text)
        : m_s(text)
    { }

    // entries and skipped are the table's own members, filled in place; insert makes a later
    // duplicate key replace the earlier value.
    void run(QHash<QString, QString>& entries, int& skipped)
    {
        while (skipSpaceAndComments()) {
            // Remembered so that recovery is measured from where the bad entry began, not from
            // where reading failed.
            const qsizetype start = m_i;
            QString key;
            QString value;
            if (readEntry(key, value)) {
                entries.insert(key, value);
            } else {
                ++skipped;
                // Resume on the line after the one the bad entry started on: a stray quote then
                // costs that line, not the rest of the file. A comment the entry ran into is
                // comment to its end, though, and is not read again: that keeps comment text out
                // of the entries, and reading linear when a comment spans many lines.
                const qsizetype newline = m_s.indexOf(u'\n', start);
                m_i = std::max(newline < 0 ? m_s.size() : newline + 1, m_commentEnd);
            }
        }
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    char16_t peek(qsizetype ahead = 0) const
    {
        // Gives 0 past the end, which passes no quote, escape, token or punctuation test, so
        // callers need no bounds checks.
        return m_i + ahead < m_s.size() ? m_s[m_i + ahead].unicode() : char16_t(0);
    }

    // Skips white space and comments; false at the end of the text.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = m_s[m_i];
            // A byte-order mark in the text is skipped like white space.
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++m_i;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = m_s.indexOf(u"*/", m_i + 2);
                m_i = end < 0 ? m_s.size() : end + 2; // an open comment runs to the end
                // Recorded for the recovery in run, so that a comment already skipped is never
                // read again as entries.
                m_commentEnd = m_i;
            } else if (c == u'/' && peek(1) == u'/') {
                const qsizetype end = m_s.indexOf(u'\n', m_i + 2);
                // A line comment consumes its newline; with no newline after it, it runs to the
                // end of the text.
                m_i = end < 0 ? m_s.size() : end + 1;
                m_commentEnd = m_i;
            } else {
                return true;
            }
        }
        return false;
    }

    bool readEntry(QString& key, QString& value)
    {
        if (!readString(key))
            return false;
        // Comments may sit between the parts of an entry, and each one moves the recovery point.
        skipSpaceAndComments();
        if (peek() == u';') {
            ++m_i;
            value = key;
            return true;
        }
        // Anything else after the key, end of text included, fails the entry.
        if (peek() != u'=')
            return false;
        ++m_i;
        skipSpaceAndComments();
        if (!readString(value))
            return false;
        skipSpaceAndComments();
        if (peek() != u';')
            return false;
        ++m_i;
        return true;
    }

    static bool isTokenCharacter(char16_t c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'$' || c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
    }

    bool readString(QString& out)
    {
        out.clear();
        if (peek() == u'"')
            return readQuoted(out);
        const qsizetype start = m_i;
        while (!atEnd() && isTokenCharacter(peek()))
            ++m_i;
        // Nothing read means punctuation or the end of text; the entry fails with the cursor left
        // where it was.
        if (m_i == start)
            return false;
        out = m_s.mid(start, m_i - start).toString();
        return true;
    }

    static int hexValue(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    bool readQuoted(QString& out)
    {
        ++m_i; // opening quote
        while (!atEnd()) {
            const char16_t c = peek();
            // Advanced before the checks, so the closing quote is consumed when this returns true.
            ++m_i;
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out += QChar(c);
                continue;
            }
            // A backslash as the last character leaves the string unterminated.
            if (atEnd())
                return false;
            const char16_t e = peek();
            ++m_i;
            switch (e) {
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'a':
                out += QChar(0x07);
                break;
            case u'b':
                out += QChar(0x08);
                break;
            case u'f':
                out += QChar(0x0C);
                break;
            case u'v':
                out += QChar(0x0B);
                break;
            case u'u':
            case u'U': {
                // Up to four hex digits, one UTF-16 unit; a surrogate pair is written as two.
                char16_t unit = 0;
                int digits = 0;
                for (; digits < 4 && hexValue(peek()) >= 0; ++digits, ++m_i)
                    unit = char16_t(unit * 16 + hexValue(peek()));
                if (digits == 0)
                    out += QChar(e);
                else
                    out += QChar(unit);
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    int code = e - u'0';
                    // At most three octal digits in all: \101 gives 65, and \18 gives 1 followed
                    // by a literal 8.
                    for (int n = 1; n < 3 && peek() >= u'0' && peek() <= u'7'; ++n, ++m_i)
                        code = code * 8 + (peek() - u'0');
                    out += QChar(char16_t(code));
                } else {
                    out += QChar(e); // \" \\ \' and anything unknown stand for themselves
                }
                break;
            }
        }
        // Running out of text inside the quotes fails the entry.
        return false; // no closing quote
    }

    QStringView m_s;
    qsizetype m_i = 0;
    qsizetype m_commentEnd = 0; // where the last comment skipped ended
};

} // namespace

StringsTable StringsTable::parse(QStringView text)
{
    StringsTable table;
    Parser(text).run(table.m_entries, table.m_skipped);
    return table;
}

StringsTable StringsTable::parse(const QByteArray& bytes)
{
    // When the data yields no encoding, UTF-8 is used.
    const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding);
    const QString text = decode(bytes);
    return parse(QStringView(text));
}

StringsTable StringsTable::load(const QString& path)
{
    QFile file(path);
    // A missing file gives an empty table without a warning.
    if (!file.exists())
        return {};
    // Checked before opening, so an oversized file is never read.
    if (file.size() > MaximumFileSize) {
        qCWarning(lcStringsTable, "Ignoring the oversized string table %s", qPrintable(path));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStringsTable, "Cannot read the string table %s: %s", qPrintable(path),
                  qPrintable(file.errorString()));
        return {};
    }
    // The read is capped too, so a file that grew after the size check is still read only up to
    // the limit.
    StringsTable table = parse(file.read(MaximumFileSize));
    if (table.m_skipped > 0)
        qCWarning(lcStringsTable, "Skipped %d unreadable entries in %s", table.m_skipped, qPrintable(path));
    return table;
}

std::optional<QString> StringsTable::value(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    // An absent key gives none, which differs from a key whose value is empty.
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

} // namespace quillora
