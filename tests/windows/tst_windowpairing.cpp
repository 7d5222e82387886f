/*
 * Table-driven checks of WindowPairing::matchWindowServerCandidates. It pairs Accessibility window
 * descriptors with window server candidates and returns a map from descriptor index to the chosen
 * candidate. Each row lists descriptors with an optional frame and reported number, the
 * candidates, and the expected index-to-id pairs. The rows pin down the order of passes: reported
 * numbers first, then title and frame scoring, then whatever is left in order.
 */
#include "windows/WindowPairing.h"

#include <QTest>

using namespace quillora;
using Descriptor = AccessibilityWindowDescriptor;

namespace {

// Every candidate shares one owner pid, so only id, title, frame and on-screen state vary.
DiscoveredWindow candidate(quint32 id, const QString& title, const QRectF& frame = QRectF(0, 0, 800, 600),
                           bool onscreen = true)
{
    return DiscoveredWindow{id, 700, title, frame, onscreen};
}

Descriptor descriptor(int index, const QString& title, std::optional<QRectF> frame = std::nullopt,
                      std::optional<quint32> number = std::nullopt)
{
    Descriptor d;
    d.index = index;
    d.title = title;
    d.frame = frame;
    d.windowServerID = number;
    return d;
}

} // namespace

using Matches = QHash<int, quint32>;
Q_DECLARE_METATYPE(QList<quillora::DiscoveredWindow>)
Q_DECLARE_METATYPE(QList<Descriptor>)

class TestWindowPairing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchWindowServerCandidates_data()
    {
        QTest::addColumn<QList<Descriptor>>("descriptors");
        QTest::addColumn<QList<DiscoveredWindow>>("candidates");
        // Maps descriptor index to the expected candidate id; an index left out must stay
        // unpaired.
        QTest::addColumn<Matches>("expected");

        const QRectF left(0, 0, 800, 600);
        const QRectF right(900, 0, 800, 600);
        QTest::newRow("by number, the second claim stays unmatched")
            << QList<Descriptor>{descriptor(0, "A", left, 7), descriptor(1, "A", left, 7)}
            << QList<DiscoveredWindow>{candidate(7, "A", left)} << Matches{{0, 7}};
        QTest::newRow("a number not in the list takes no further part")
            << QList<Descriptor>{descriptor(0, "A", left, 99)} << QList<DiscoveredWindow>{candidate(7, "A", left)}
            << Matches{};
        // Descriptor 0 sits on the right and 1 on the left, so frame alone sends them to
        // candidates 2 and 1.
        QTest::newRow("by frame when titles tie")
            << QList<Descriptor>{descriptor(0, "Untitled", right), descriptor(1, "Untitled", left)}
            << QList<DiscoveredWindow>{candidate(1, "Untitled", left), candidate(2, "Untitled", right)}
            << Matches{{0, 2}, {1, 1}};
        // The exact frame of Holiday loses to a frame 30 points off whose shortened title still
        // resembles the descriptor's.
        QTest::newRow("title penalty outweighs a small frame distance")
            << QList<Descriptor>{descriptor(0, "Quarterly report for the board", left)}
            << QList<DiscoveredWindow>{candidate(1, "Holiday", left),
                                       candidate(2, QString::fromUtf8("Quarterly report…the board"),
                                                 left.translated(30, 0))}
            << Matches{{0, 2}};
        QTest::newRow("equal scores go to the earlier candidate")
            << QList<Descriptor>{descriptor(0, "Same", left)}
            << QList<DiscoveredWindow>{candidate(1, "Same", left), candidate(2, "Same", left)} << Matches{{0, 1}};
        QTest::newRow("numbered descriptors take their windows first")
            << QList<Descriptor>{descriptor(0, "Doc", left), descriptor(1, "Doc", left, 1)}
            << QList<DiscoveredWindow>{candidate(1, "Doc", left), candidate(2, "Doc", right)}
            << Matches{{0, 2}, {1, 1}};
        QTest::newRow("title match without a frame")
            << QList<Descriptor>{descriptor(0, "Inbox")}
            << QList<DiscoveredWindow>{candidate(1, "Drafts"), candidate(2, "Inbox")} << Matches{{0, 2}};
        // Descriptors without a title match take the remaining candidates in turn, and Two finds
        // none left.
        QTest::newRow("the rest pair in order")
            << QList<Descriptor>{descriptor(0, "One"), descriptor(1, ""), descriptor(2, "Two")}
            << QList<DiscoveredWindow>{candidate(1, "x1"), candidate(2, "x2")} << Matches{{0, 1}, {1, 2}};
        // Descriptor 1's title matches only the Inbox window already taken by number, yet it still
        // pairs with Other, leaving index 2 with nothing.
        QTest::newRow("a title matching only a taken window still takes the best one left")
            << QList<Descriptor>{descriptor(0, "Inbox", std::nullopt, 1), descriptor(1, "Inbox"), descriptor(2, "")}
            << QList<DiscoveredWindow>{candidate(1, "Inbox"), candidate(2, "Other")} << Matches{{0, 1}, {1, 2}};
        // Index 0 takes the only candidate even though index 1's frame equals it exactly.
        QTest::newRow("more descriptors than candidates")
            << QList<Descriptor>{descriptor(0, "", left), descriptor(1, "", right), descriptor(2, "")}
            << QList<DiscoveredWindow>{candidate(1, "A", right)} << Matches{{0, 1}};
    }

    void matchWindowServerCandidates()
    {
        QFETCH(QList<Descriptor>, descriptors);
        QFETCH(QList<DiscoveredWindow>, candidates);
        QFETCH(Matches, expected);
        const auto matches = WindowPairing::matchWindowServerCandidates(descriptors, candidates);
        Matches actual;
        // Only candidate ids are compared, not whole windows.
        for (auto it = matches.begin(); it != matches.end(); ++it)
            actual.insert(it.key(), it->id);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowPairing)
#include "tst_windowpairing.moc"
