#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// One parsed ".strings" table: `"key" = "value";` entries, with /* */ and // comments, the
/// escapes \" \\ \n \t \r \uXXXX (also \UXXXX) and octal, unquoted simple tokens, and `"key";`
/// (the key is its own value). Files are UTF-8, or UTF-16 when they start with a byte-order mark.
///
/// The tables are data shipped with the program, but a damaged one must never take the
/// interface down: an entry that cannot be read is skipped up to the end of the line it started
/// on, or of a comment it ran into when that ends later, and reading goes on from there. A later
/// entry for the same key replaces an earlier one. Reading takes time linear in the text.
class StringsTable {
public:
    /// Files larger than this are not read at all (no real table comes near it).
    static constexpr qint64 MaximumFileSize = 8 * 1024 * 1024;

    StringsTable() = default;

    static StringsTable parse(QStringView text);
    /// Decodes the bytes (byte-order mark or UTF-8), then parses them.
    static StringsTable parse(const QByteArray& bytes);
    /// Reads and parses the file; a missing, unreadable or oversized file gives an empty table.
    static StringsTable load(const QString& path);

    std::optional<QString> value(const QString& key) const;
    const QHash<QString, QString>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    /// How many entries were skipped because they could not be read.
    int skippedEntries() const { return m_skipped; }

private:
    QHash<QString, QString> m_entries;
    int m_skipped = 0;
};

} // namespace quillora
