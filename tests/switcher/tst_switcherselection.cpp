/*
 * Drives two switcher pieces through data tables. The first is WindowSwitcherSelectionState, where
 * cycle and updateWindowCount move a pending offset and derive a selected index from it. The
 * second is WindowSwitcherPresentationCatalog, whose reconcile merges the cards on show with a
 * refreshed list under an optional fixed order of window numbers. The selection test replays a
 * space-separated script against one state and checks the range rules after every step. The
 * catalog tests build lists from short labels, so each result shows which list every card came
 * from.
 */
#include "switcher/WindowSwitcherPresentationCatalog.h"
#include "switcher/WindowSwitcherSelectionState.h"

#include <QTest>

using namespace quillora;

namespace {

// A card's data: the window number and a version letter, so a result shows which list each
// card came from ("7b": window 7 as the refreshed list has it).
struct Item {
    quint32 id = 0;
    QString label;
};

// Splits each label into a number and a version letter: the last character is dropped and the rest
// is read as the id, so "12b" gives id 12. A rest that is not a number gets 0 from toUInt.
QList<Item> items(const QStringList& labels)
{
    QList<Item> list;
    for (const QString& label : labels)
        list.append(Item{label.chopped(1).toUInt(), label});
    return list;
}

QStringList labels(const QList<Item>& list)
{
    QStringList out;
    for (const Item& item : list)
        out.append(item.label);
    return out;
}

// "absent", "" (empty) or the numbers separated by spaces.
std::optional<QList<quint32>> ids(const QString& text)
{
    // "absent" gives nullopt, meaning no kept order at all. It is not the same as an empty string,
    // which gives an empty list: the catalog treats that as a presentation that has begun but has
    // no order yet.
    if (text == QLatin1String("absent"))
        return std::nullopt;
    QList<quint32> list;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append(word.toUInt());
    return list;
}

} // namespace

class TestSwitcherSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A script of steps: "f" and "b" cycle forward and backward, a number sets the window count.
    void selection_data()
    {
        QTest::addColumn<bool>("clamps");
        QTest::addColumn<qint64>("pending");
        QTest::addColumn<qint64>("knownCount"); // windows known, nothing selected yet
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<qint64>("pendingAfter");

        // Keyboard rows wrap in both directions. Offset 1 with three windows selects 1 mod 3 = 1,
        // and offset -1 with four windows selects -1 mod 4 = 3.
        QTest::newRow("keyboard forward, 3 windows: the previous window") << false << 1ll << 0ll << "3" << 1 << 1ll;
        QTest::newRow("keyboard forward, 1 window") << false << 1ll << 0ll << "1" << 0 << 1ll;
        QTest::newRow("keyboard backward, 4 windows: the last") << false << -1ll << 0ll << "4" << 3 << -1ll;
        // Two forward steps raise the offset from 1 to 3, and 3 mod 3 selects 0. The offset itself
        // is kept unreduced, as pendingAfter shows.
        QTest::newRow("keyboard wraps past the last") << false << 1ll << 0ll << "3 f f" << 0 << 3ll;
        QTest::newRow("keyboard wraps before the first") << false << 1ll << 0ll << "3 b b" << 2 << -1ll;
        // Trackpad rows clamp instead of wrapping. A step back from the first window leaves the
        // offset at 0. Steps forward past the last still raise the offset to 3, while the index
        // stays at 2.
        QTest::newRow("trackpad stops at the first") << true << 0ll << 0ll << "3 b" << 0 << 0ll;
        QTest::newRow("trackpad stops at the last, the offset runs on") << true << 0ll << 0ll << "3 f f f" << 2 << 3ll;
        // With no windows nothing is selected, but keyboard steps still add to the offset. When
        // two windows arrive, offset 3 selects 3 mod 2 = 1.
        QTest::newRow("keyboard steps before any window accumulate") << false << 1ll << 0ll << "f f" << -1 << 3ll;
        QTest::newRow("and apply when the windows arrive") << false << 1ll << 0ll << "f f 2" << 1 << 3ll;
        QTest::newRow("trackpad steps back before any window stay at 0") << true << 0ll << 0ll << "b b" << -1 << 0ll;
        QTest::newRow("trackpad back then forward before any window") << true << 0ll << 0ll << "b b f 3" << 1 << 1ll;
        // A count of 0 or below clears the selection but keeps the offset. A later count of 5
        // therefore selects 1 mod 5 = 1 again. A step taken while the count is 0 still counts:
        // offset 2 then selects 2 of 4.
        QTest::newRow("no windows after a list: nothing selected") << false << 1ll << 0ll << "3 0" << -1 << 1ll;
        QTest::newRow("a later count applies the offset again") << false << 1ll << 0ll << "3 0 5" << 1 << 1ll;
        QTest::newRow("a negative count counts as none") << false << 1ll << 0ll << "3 -4" << -1 << 1ll;
        QTest::newRow("steps while the list is empty") << false << 1ll << 0ll << "3 0 f 4" << 2 << 2ll;
        // Wrapping must hold for 64-bit offsets. 1000000000001 mod 7 is 2, and the expected 5 for
        // the negative offset needs a non-negative remainder.
        QTest::newRow("a large offset wraps") << false << 1000000000001ll << 0ll << "7" << 2 << 1000000000001ll;
        QTest::newRow("a large negative offset wraps")
            << false << -1000000000001ll << 0ll << "7" << 5 << -1000000000001ll;

        // Windows known but nothing selected: the first step.
        QTest::newRow("first step backward, trackpad") << true << 5ll << 3ll << "b" << 0 << 0ll;
        // With windows already counted but nothing selected, the first step discards the preset
        // offset 5. Afterwards the offset is 1 forward, -1 backward on the keyboard, or 0 backward
        // on the trackpad. That last case lands on index 0 instead of wrapping to 2.
        QTest::newRow("first step backward, keyboard") << false << 5ll << 3ll << "b" << 2 << -1ll;
        QTest::newRow("first step forward, trackpad") << true << 5ll << 3ll << "f" << 1 << 1ll;
        QTest::newRow("first step forward, trackpad, 1 window") << true << 5ll << 1ll << "f" << 0 << 1ll;
        QTest::newRow("first step forward, keyboard") << false << 5ll << 3ll << "f" << 1 << 1ll;
        QTest::newRow("first step forward, keyboard, 1 window") << false << 5ll << 1ll << "f" << 0 << 1ll;
    }
    void selection()
    {
        QFETCH(bool, clamps);
        QFETCH(qint64, pending);
        QFETCH(qint64, knownCount);
        QFETCH(QString, script);
        QFETCH(int, selected);
        QFETCH(qint64, pendingAfter);

        WindowSwitcherSelectionState state;
        state.clampsToCurrentOrigin = clamps;
        state.pendingOffset = pending;
        state.windowCount = knownCount;
        for (const QString& word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word == QLatin1String("f"))
                state.cycle(WindowSwitcherDirection::forward);
            else if (word == QLatin1String("b"))
                state.cycle(WindowSwitcherDirection::backward);
            else
                state.updateWindowCount(word.toLongLong());
            // These checks run after every step, not only at the end. The count never goes
            // negative, even for input -4. A selection exists exactly when windows do, and it lies
            // in 0..count-1.
            QVERIFY(state.windowCount >= 0);
            QCOMPARE(state.selectedIndex.has_value(), state.windowCount > 0);
            if (state.selectedIndex)
                QVERIFY(*state.selectedIndex >= 0 && *state.selectedIndex < state.windowCount);
        }
        QCOMPARE(state.selectedIndex.value_or(-1), qint64(selected));
        QCOMPARE(state.pendingOffset, pendingAfter);
        QCOMPARE(state.clampsToCurrentOrigin, clamps);
    }

    void catalog_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("refreshed");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("orderAfter");

        QTest::newRow("no order kept: the refreshed list as it is")
            << "absent" << QStringList{"7a", "3a"} << QStringList{"5b", "3b", "7b"} << QStringList{"5b", "3b", "7b"}
            << "absent";
        // For order 7 3 9, windows 7 and 3 take their refreshed copies 7b and 3b. 9 is not in the
        // refreshed list, so its current copy 9a stays. 5 appears only in the refreshed list and
        // gets no card.
        QTest::newRow("fixed order: refreshed copies, else current ones; newcomers wait")
            << "7 3 9" << QStringList{"7a", "3a", "9a"} << QStringList{"3b", "5b", "7b"}
            << QStringList{"7b", "3b", "9a"} << "7 3 9";
        QTest::newRow("fixed order: a window in neither list is skipped")
            << "7 3 9" << QStringList{"9a"} << QStringList{"7b"} << QStringList{"7b", "9a"} << "7 3 9";
        QTest::newRow("fixed order: the first of a duplicate counts")
            << "3 9" << QStringList{"9a", "9x"} << QStringList{"3b", "3y"} << QStringList{"3b", "9a"} << "3 9";
        QTest::newRow("begun, empty refreshed list: still open")
            << "" << QStringList{} << QStringList{} << QStringList{} << "";
        // With an empty order, the first non-empty refreshed list is shown as it is, and its
        // numbers 5 2 become the kept order. The current list plays no part.
        QTest::newRow("begun: the first list fixes the order")
            << "" << QStringList{"1a"} << QStringList{"5b", "2b"} << QStringList{"5b", "2b"} << "5 2";
    }
    void catalog()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, current);
        QFETCH(QStringList, refreshed);
        QFETCH(QStringList, shown);
        QFETCH(QString, orderAfter);

        // The order is given at construction. nullopt keeps no order and passes the refreshed list
        // through unchanged. An empty list waits for the first non-empty refreshed list. A filled
        // list fixes which numbers get cards and in what order.
        WindowSwitcherPresentationCatalog<quint32> catalog{ids(order)};
        const QList<Item> result =
            catalog.reconcile(items(current), items(refreshed), [](const Item& item) { return item.id; });
        QCOMPARE(labels(result), shown);
        QCOMPARE(catalog.itemIDs, ids(orderAfter));
    }

    // Replays one presentation from the start. An empty first list leaves the order open, the
    // first real list fixes it, and later lists only refresh or keep the existing cards.
    void aPresentationKeepsTheOrderItFirstShowed()
    {
        WindowSwitcherPresentationCatalog<quint32> catalog{QList<quint32>{}};
        const auto id = [](const Item& item) { return item.id; };
        QList<Item> shown = catalog.reconcile(QList<Item>{}, QList<Item>{}, id);
        QVERIFY(shown.isEmpty());
        shown = catalog.reconcile(shown, items({"5a", "2a"}), id);
        QCOMPARE(labels(shown), (QStringList{"5a", "2a"}));
        // Window 2 was used meanwhile and window 8 opened: the cards stay put.
        shown = catalog.reconcile(shown, items({"2b", "8b", "5b"}), id);
        QCOMPARE(labels(shown), (QStringList{"5b", "2b"}));
        // Window 5 closed: its card stays while the shown list holds it.
        shown = catalog.reconcile(shown, items({"2c"}), id);
        QCOMPARE(labels(shown), (QStringList{"5b", "2c"}));
    }
};

QTEST_APPLESS_MAIN(TestSwitcherSelection)
#include "tst_switcherselection.moc"
