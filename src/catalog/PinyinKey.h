#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace quillora {

/// The pinyin (Mandarin romanization) of one name, so that a Latin query finds a Chinese name by
/// whole syllables, by their initial letters, or any mix: "wx", "weix" and "xin" all find a
/// name read wei xin.
///
/// Keys are built once per name and kept in a process-wide cache of 4000 names that any thread
/// may use; an evicted key is simply built again.
class PinyinKey {
public:
    /// One entry per syllable, in the name's order; each holds the syllable's forms, lower case
    /// and without tone marks: one form, or two for a syllable with ü (first written with u,
    /// then with v: lü gives "lu" and "lv"). A form's characters are its grapheme clusters. Every
    /// run of letters or digits of the romanized name is a syllable, and each Han character is
    /// one syllable of its own.
    const QList<QStringList>& syllables() const { return m_syllables; }

    bool operator==(const PinyinKey& other) const { return m_syllables == other.m_syllables; }

    /// The name's key, from the cache or built and cached.
    static PinyinKey make(const QString& name);
    /// Whether the name's key is in the cache at the moment (a warm-up's effect).
    static bool isCached(const QString& name);

    /// Whether the query characters run through consecutive syllables, starting at any one,
    /// each syllable giving either its whole form or only its first letter; the query may end
    /// inside a syllable. An empty query matches; a key without syllables matches nothing.
    bool matches(const QStringList& queryCharacters) const;
    /// The same for a query whose characters are single UTF-16 units (ASCII queries).
    bool matches(QStringView query) const;

private:
    // The forms again, each character as one code: its code point, or an id of its own for a
    // cluster of several code points. Shared between copies of the key.
    using Codes = std::u32string;
    struct Compiled {
        std::vector<std::vector<Codes>> syllables;
        size_t longestReach = 0; // the most characters any query could consume
    };

    static PinyinKey build(const QString& name);
    void compile();
    bool matchCodes(const Codes& query) const;
    bool match(const Codes& query, size_t position, size_t syllable, std::vector<bool>& failed) const;

    QList<QStringList> m_syllables;
    std::shared_ptr<const Compiled> m_compiled; // always made from m_syllables by build()
};

} // namespace quillora
