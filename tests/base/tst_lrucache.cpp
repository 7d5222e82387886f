#include "base/LruCache.h"

#include <QString>
#include <QStringList>
#include <QTest>

using namespace quillora;

namespace {

/// The keys the cache holds, found by asking for each candidate without disturbing the order
/// that matters to the test (contains does not count as a use).
QStringList heldKeys(const LruCache<QString, int>& cache, const QStringList& candidates)
{
    QStringList held;
    for (const QString& key : candidates)
        if (cache.contains(key))
            held << key;
    return held;
}

} // namespace

class TestLruCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void leastRecentlyUsedLeavesFirst()
    {
        LruCache<QString, int> cache(3);
        cache.insert(QStringLiteral("a"), 1);
        cache.insert(QStringLiteral("b"), 2);
        cache.insert(QStringLiteral("c"), 3);
        QCOMPARE(cache.value(QStringLiteral("a")), std::optional<int>(1)); // a is now the most recent
        cache.insert(QStringLiteral("d"), 4);
        QCOMPARE(heldKeys(cache, {"a", "b", "c", "d"}), (QStringList{"a", "c", "d"}));
        QCOMPARE(cache.value(QStringLiteral("b")), std::optional<int>());
    }

    void costLimitEvictsUntilItHolds()
    {
        LruCache<QString, int> cache(10, 10);
        cache.insert(QStringLiteral("a"), 1, 4);
        cache.insert(QStringLiteral("b"), 2, 4);
        cache.insert(QStringLiteral("c"), 3, 4);
        QCOMPARE(heldKeys(cache, {"a", "b", "c"}), (QStringList{"b", "c"}));
        QCOMPARE(cache.totalCost(), 8);

        // Replacing a value replaces its cost too.
        cache.insert(QStringLiteral("c"), 30, 1);
        QCOMPARE(cache.totalCost(), 5);
        QCOMPARE(cache.value(QStringLiteral("c")), std::optional<int>(30));
    }

    void anEntryCostlierThanTheLimitLeavesTheOthersAlone()
    {
        LruCache<QString, int> cache(10, 10);
        cache.insert(QStringLiteral("a"), 1, 3);
        cache.insert(QStringLiteral("b"), 2, 3);
        cache.insert(QStringLiteral("huge"), 3, 11);
        QCOMPARE(heldKeys(cache, {"a", "b", "huge"}), (QStringList{"a", "b"}));
        QCOMPARE(cache.totalCost(), 6);

        // A key that grows past the limit is dropped rather than kept with its old value.
        cache.insert(QStringLiteral("a"), 10, 20);
        QCOMPARE(heldKeys(cache, {"a", "b"}), QStringList{"b"});
        QCOMPARE(cache.totalCost(), 3);
    }
};

QTEST_GUILESS_MAIN(TestLruCache)
#include "tst_lrucache.moc"
