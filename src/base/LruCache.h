#pragma once

#include <QHash>
#include <QtGlobal>

#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace quillora {

/// A small in-memory cache with a count limit and an optional total-cost limit; the least
/// recently used entries leave first. Safe to use from several threads (one lock around each
/// call; values are copied out, so keep them cheap to copy: implicitly shared Qt values or
/// shared pointers).
template <typename Key, typename Value>
class LruCache {
public:
    /// `costLimit` 0: no cost limit.
    explicit LruCache(qsizetype countLimit, qint64 costLimit = 0)
        : m_countLimit(std::max<qsizetype>(1, countLimit)),
          m_costLimit(costLimit)
    { }

    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    /// The value, which becomes the most recently used; nothing on a miss.
    std::optional<Value> value(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return std::nullopt;
        m_entries.splice(m_entries.begin(), m_entries, *it);
        return (*it)->value;
    }

    bool contains(const Key& key) const
    {
        std::lock_guard lock(m_mutex);
        return m_index.contains(key);
    }

    /// Stores `value` (replacing an older one), then evicts until both limits hold. An entry
    /// costlier than the whole cost limit is not kept.
    void insert(const Key& key, Value value, qint64 cost = 1)
    {
        std::lock_guard lock(m_mutex);
        removeLocked(key);
        // Checked before anything is evicted: making room for it would empty the cache, and it
        // would then go too.
        if (m_costLimit > 0 && cost > m_costLimit)
            return;
        m_entries.push_front(Entry{key, std::move(value), cost});
        m_index.insert(key, m_entries.begin());
        m_totalCost += cost;
        while (!m_entries.empty()
               && (qsizetype(m_entries.size()) > m_countLimit || (m_costLimit > 0 && m_totalCost > m_costLimit))) {
            const Key victim = m_entries.back().key;
            removeLocked(victim);
        }
    }

    void remove(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        removeLocked(key);
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_index.clear();
        m_totalCost = 0;
    }

    qsizetype count() const
    {
        std::lock_guard lock(m_mutex);
        return qsizetype(m_entries.size());
    }

    qint64 totalCost() const
    {
        std::lock_guard lock(m_mutex);
        return m_totalCost;
    }

    qsizetype countLimit() const { return m_countLimit; }
    qint64 costLimit() const { return m_costLimit; }

private:
    struct Entry {
        Key key;
        Value value;
        qint64 cost = 1;
    };

    void removeLocked(const Key& key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        m_totalCost -= (*it)->cost;
        m_entries.erase(*it);
        m_index.erase(it);
    }

    const qsizetype m_countLimit;
    const qint64 m_costLimit;
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    QHash<Key, typename std::list<Entry>::iterator> m_index;
    qint64 m_totalCost = 0;
};

} // namespace quillora
