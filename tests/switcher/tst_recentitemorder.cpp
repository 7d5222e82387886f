/*
 * Tests RecentItemOrder<quint32> through three operations. record puts an item first and appends
 * the preserving items it does not yet hold. orderedItemIDs sorts a given list by the remembered
 * order, puts the active item first and leaves itemIDs untouched. prune drops items missing from
 * the available set once their unavailableSince mark is as old as the grace period. Data rows are
 * comma-separated strings that the helpers turn into lists and back, so each case reads as one
 * line.
 */
#include "switcher/RecentItemOrder.h"

#include <QTest>

using namespace quillora;

namespace {

using Order = RecentItemOrder<quint32>;

// Parses "3, 1" into {3, 1}; empty parts are skipped, so "" and a missing word both give an empty
// list.
QList<quint32> ids(const QString& text)
{
    QList<quint32> list;
    for (const QString& word : text.split(u',', Qt::SkipEmptyParts))
        list.append(word.trimmed().toUInt());
    return list;
}

// "5@1000,3@1010": the marks, by identifier.
QString marks(const Order& order)
{
    // Sorted so the text does not depend on the container's iteration order.
    QList<quint32> keys = order.unavailableSince.keys();
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (quint32 key : keys)
        out.append(QStringLiteral("%1@%2").arg(key).arg(order.unavailableSince.value(key)));
    return out.join(u',');
}

QString text(const QList<quint32>& list)
{
    QStringList out;
    for (quint32 id : list)
        out.append(QString::number(id));
    return out.join(u',');
}

} // namespace

class TestRecentItemOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void record_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<quint32>("item");
        QTest::addColumn<QString>("preserving");
        QTest::addColumn<QString>("expected");

        // Nothing is remembered, so 4 leads and the preserving items 1 and 2 follow; 4 is not
        // added a second time.
        QTest::newRow("new item on an empty order, the others behind it") << "" << 4u << "1,2,4"
                                                                          << "4,1,2";
        QTest::newRow("a remembered item moves to the front") << "1,2,3" << 2u << ""
                                                              << "2,1,3";
        // 5 leads, then the remembered 3,1; of the preserving items only 7 is new, so it comes
        // last and 1 and 3 keep their remembered places.
        QTest::newRow("new items go behind the remembered ones") << "3,1" << 5u << "1,5,7,3"
                                                                 << "5,3,1,7";
        // The duplicate 2 in the preserving list is appended only once.
        QTest::newRow("an item listed twice is added once") << "" << 1u << "2,2,3"
                                                            << "1,2,3";
    }

    void record()
    {
        QFETCH(QString, order);
        QFETCH(quint32, item);
        QFETCH(QString, preserving);
        QFETCH(QString, expected);
        // Each row starts without unavailability marks.
        Order value{ids(order), {}};
        value.record(item, ids(preserving));
        QCOMPARE(text(value.itemIDs), expected);
    }

    void orderedItemIDs_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("active"); // -1: none
        QTest::addColumn<QString>("expected");

        QTest::newRow("the active item goes first") << "3,1"
                                                    << "3,8" << 8 << "8,3";
        // 5 is remembered but not given, so it is left out; 3 and 9 come in remembered order, then
        // 7, which is not remembered.
        QTest::newRow("remembered first, then new ones in the given order") << "5,3,9"
                                                                            << "9,7,3" << -1 << "3,9,7";
        // 9 is not among the given items, so the result is the same as with no active item.
        QTest::newRow("an active item that is not given changes nothing") << "3,1"
                                                                          << "3,8" << 9 << "3,8";
        QTest::newRow("nothing remembered: the given order") << ""
                                                             << "4,2,6" << -1 << "4,2,6";
        // The duplicate 7 is dropped and the active 2 still leads.
        QTest::newRow("an item given twice comes once") << ""
                                                        << "7,7,2" << 2 << "2,7";
    }

    void orderedItemIDs()
    {
        QFETCH(QString, order);
        QFETCH(QString, given);
        QFETCH(int, active);
        QFETCH(QString, expected);
        const Order value{ids(order), {}};
        // The int column uses -1 for "no active item", because a row cannot carry a std::optional
        // here.
        const auto activeID = active < 0 ? std::nullopt : std::optional<quint32>(quint32(active));
        QCOMPARE(text(value.orderedItemIDs(ids(given), activeID)), expected);
        // orderedItemIDs is const, so the remembered order must come out as it went in.
        QCOMPARE(value.itemIDs, ids(order)); // unchanged
    }

    // Steps on the order 5,3,9, separated by ";": "prune <available> @<now> [grace]" (grace 30
    // unless given) and "record <item>".
    void prune_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("expectedMarks");

        // 5 is missing from both prunes; 1029 - 1000 = 29 is under the grace of 30, so 5 stays and
        // keeps its first mark.
        QTest::newRow("missing for 29 s: keeps its place") << "prune 3,9 @1000; prune 3,9 @1029"
                                                           << "5,3,9"
                                                           << "5@1000";
        // 1030 - 1000 = 30 reaches the grace period exactly, so the boundary counts as expired and
        // the mark goes with the item.
        QTest::newRow("missing for 30 s: dropped") << "prune 3,9 @1000; prune 3,9 @1030"
                                                   << "3,9"
                                                   << "";
        QTest::newRow("missing for longer: dropped") << "prune 3,9 @1000; prune 3,9 @1100"
                                                     << "3,9"
                                                     << "";
        // Available again at 1020, so the mark from 1000 is cleared.
        QTest::newRow("back in time: loses its mark") << "prune 3,9 @1000; prune 5,3,9 @1020"
                                                      << "5,3,9"
                                                      << "";
        // The mark cleared at 1020 restarts at 1040; 1069 - 1040 = 29 keeps 5, though 69 s have
        // passed since the first mark.
        QTest::newRow("back, then missing again: the period starts anew")
            << "prune 3,9 @1000; prune 5,3,9 @1020; prune 3,9 @1040; prune 3,9 @1069"
            << "5,3,9"
            << "5@1040";
        // record clears 5's mark, so the prune at 1040 marks it anew instead of finding it missing
        // since 1000.
        QTest::newRow("recorded while missing: loses its mark") << "prune 3,9 @1000; record 5; prune 3,9 @1040"
                                                                << "5,3,9"
                                                                << "5@1040";
        QTest::newRow("several missing at once") << "prune 9 @1000; prune 9 @1015; prune 9 @1030"
                                                 << "9"
                                                 << "";
        // With a negative grace, the first prune that finds 5 and 3 missing drops them.
        QTest::newRow("a negative grace period counts as none") << "prune 3,9 @1000 -5"
                                                                << "3,9"
                                                                << "";
        // The double space gives an empty second word, so the available set is empty; with grace 0
        // every item goes on the first prune.
        QTest::newRow("nothing available, no grace: all go") << "prune  @1000 0"
                                                             << ""
                                                             << "";
    }

    void prune()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        QFETCH(QString, expectedMarks);
        Order order{ids(QStringLiteral("5,3,9")), {}};
        // Steps run in order against the same RecentItemOrder, so marks carry from one step to the
        // next.
        for (const QString& step : steps.split(u';')) {
            const QStringList words = step.trimmed().split(u' ');
            if (words.first() == QLatin1String("record")) {
                // Records with an empty preserving list, so only the item's place and its mark
                // change.
                order.record(words.at(1).toUInt(), {});
                continue;
            }
            // "prune", the available items (possibly empty), "@now", the grace period.
            const QList<quint32> available = ids(words.at(1));
            // mid(1) strips the leading "@" from the time word.
            const double now = words.at(2).mid(1).toDouble();
            const double grace = words.size() > 3 ? words.at(3).toDouble() : 30;
            // prune takes a set, so any duplicate in the available list counts once.
            order.prune(QSet<quint32>(available.cbegin(), available.cend()), now, grace);
        }
        QCOMPARE(text(order.itemIDs), expected);
        QCOMPARE(marks(order), expectedMarks);
    }
};

QTEST_GUILESS_MAIN(TestRecentItemOrder)
#include "tst_recentitemorder.moc"
