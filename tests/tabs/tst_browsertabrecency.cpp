/*
 * Checks how BrowserTabRecency ranks browser tabs by their last use. Small helpers build Safari
 * tabs, whose id embeds the window, URL and title, and Chrome tabs, whose id embeds the window and
 * scripting id. Uses are recorded under a process id. The tests then read back the sequence
 * counter, each tab's rank, the order that `ordered` gives for a bundle-to-process map, and what
 * `reconcile` and `remove` forget. A rank is the sequence number of the tab's latest counted use,
 * and 0 means never used.
 */
#include "tabs/BrowserTabRecency.h"

#include <QTest>

using namespace quillora;

using ProcessIDs = QHash<QString, platform::ProcessID>;
// Registers the hash with the meta-type system so that QTest::addColumn and QFETCH can carry it as
// a data-row column.
Q_DECLARE_METATYPE(ProcessIDs)

namespace {

const QString Safari = QStringLiteral("com.apple.Safari");
const QString Chrome = QStringLiteral("com.google.Chrome");
const QString Edge = QStringLiteral("com.microsoft.edgemac");
constexpr platform::ProcessID SafariProcess = 501;
constexpr platform::ProcessID ChromeProcess = 777;

BrowserTab safariTab(const QString& title, const QString& windowID = QStringLiteral("1"))
{
    BrowserTab tab;
    tab.bundleIdentifier = Safari;
    tab.windowID = windowID;
    tab.title = title;
    tab.url = "https://example.com/" + title;
    // The title is part of the id, so a retitled Safari tab gets a new id and counts as another
    // tab for recency.
    tab.id = Safari + '|' + windowID + "|url:" + *tab.url + '|' + title;
    return tab;
}

BrowserTab chromiumTab(const QString& bundle, const QString& scriptingID, const QString& windowID = QStringLiteral("1"))
{
    BrowserTab tab;
    tab.bundleIdentifier = bundle;
    tab.windowID = windowID;
    tab.title = "Tab " + scriptingID;
    tab.scriptingID = scriptingID;
    // The window id is part of this id, but the recency key leaves it out, so a tab moved to
    // another window keeps its rank.
    tab.id = bundle + '|' + windowID + "|id:" + scriptingID;
    return tab;
}

/// Safari's A to D and Chrome's X, by name.
BrowserTab named(const QString& name)
{
    return name == QLatin1String("X") ? chromiumTab(Chrome, QStringLiteral("5")) : safariTab(name);
}

platform::ProcessID processOf(const BrowserTab& tab)
{
    return tab.bundleIdentifier == Safari ? SafariProcess : ChromeProcess;
}

QList<BrowserTab> tabs(const QStringList& names)
{
    QList<BrowserTab> result;
    for (const QString& name : names)
        result.append(named(name));
    return result;
}

QStringList names(const QList<BrowserTab>& tabs)
{
    QStringList result;
    for (const BrowserTab& tab : tabs)
        result.append(tab.scriptingID ? QStringLiteral("X") : tab.title);
    return result;
}

} // namespace

class TestBrowserTabRecency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Recording the tab that was used last leaves the sequence unchanged. After A, A, B, A the
    // sequence is 3, with A at 3 and B at 2.
    void usingTheSameTabAgainDoesNotCount()
    {
        BrowserTabRecency recency;
        recency.recordUse(named("A"), SafariProcess);
        recency.recordUse(named("A"), SafariProcess);
        QCOMPARE(recency.sequence(), 1u);
        QCOMPARE(recency.rank(named("A"), SafariProcess), 1u);

        recency.recordUse(named("B"), SafariProcess);
        recency.recordUse(named("A"), SafariProcess);
        QCOMPARE(recency.sequence(), 3u);
        QCOMPARE(recency.rank(named("A"), SafariProcess), 3u);
        QCOMPARE(recency.rank(named("B"), SafariProcess), 2u);
    }

    void ordered_data()
    {
        QTest::addColumn<QStringList>("uses");
        QTest::addColumn<ProcessIDs>("processIDs");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        const ProcessIDs both{{Safari, SafariProcess}, {Chrome, ChromeProcess}};

        // Uses A, B, A give A rank 3 and B rank 2. Input C, B, D, A becomes A, B, and then the
        // unranked C and D in their input order.
        QTest::newRow("most recent first, then the rest in input order")
            << QStringList{"A", "B", "A"} << both << QStringList{"C", "B", "D", "A"} << QStringList{"A", "B", "C", "D"};
        QTest::newRow("browsers interleave by recency")
            << QStringList{"X", "C", "A"} << both << QStringList{"A", "B", "C", "X"} << QStringList{"A", "C", "X", "B"};
        QTest::newRow("an empty process map keeps the input order")
            << QStringList{"A", "B"} << ProcessIDs{} << QStringList{"C", "B", "A"} << QStringList{"C", "B", "A"};
        // Chrome is not in the map, so X is treated as unranked even though it was used, and it
        // keeps its input place after A.
        QTest::newRow("a browser missing from the map sorts as never used")
            << QStringList{"A", "X"} << ProcessIDs{{Safari, SafariProcess}} << QStringList{"X", "B", "A"}
            << QStringList{"A", "X", "B"};
        QTest::newRow("another process of the same browser has no uses")
            << QStringList{"A"} << ProcessIDs{{Safari, 502}} << QStringList{"B", "A"} << QStringList{"B", "A"};
        QTest::newRow("nothing used") << QStringList{} << both << QStringList{"D", "X", "A"}
                                      << QStringList{"D", "X", "A"};
    }

    void ordered()
    {
        QFETCH(QStringList, uses);
        QFETCH(ProcessIDs, processIDs);
        QFETCH(QStringList, input);
        BrowserTabRecency recency;
        for (const QString& name : uses)
            recency.recordUse(named(name), processOf(named(name)));
        QTEST(names(recency.ordered(tabs(input), processIDs)), "expected");
    }

    void recencyKeyFollowsTheScriptingID()
    {
        BrowserTabRecency recency;
        recency.recordUse(chromiumTab(Chrome, "5", "1"), ChromeProcess);
        // Dragged to another window: a new id, the same tab.
        const BrowserTab moved = chromiumTab(Chrome, "5", "2");
        QCOMPARE(recency.rank(moved, ChromeProcess), 1u);
        QCOMPARE(BrowserTabRecency::recencyKey(moved), Chrome + "|id:5");

        // The same scripting id in another browser is another tab, even under one process id.
        const BrowserTab edgeTab = chromiumTab(Edge, "5", "1");
        // The recency key carries the bundle, so Edge's tab "5" has no rank even under Chrome's
        // process id.
        QCOMPARE(recency.rank(edgeTab, ChromeProcess), 0u);
        recency.recordUse(edgeTab, ChromeProcess);
        QCOMPARE(recency.rank(edgeTab, ChromeProcess), 2u);
        QCOMPARE(recency.rank(moved, ChromeProcess), 1u);

        // A Safari tab is known by its id, so a new title makes it a new tab.
        recency.recordUse(safariTab("A"), SafariProcess);
        QCOMPARE(BrowserTabRecency::recencyKey(safariTab("A")), safariTab("A").id);
        BrowserTab retitled = safariTab("A");
        retitled.id += "-retitled";
        QCOMPARE(recency.rank(retitled, SafariProcess), 0u);
    }

    void reconcileKeepsOnlyTheCurrentTabsOfThatBrowser()
    {
        BrowserTabRecency recency;
        recency.recordUse(named("X"), ChromeProcess);
        recency.recordUse(named("B"), SafariProcess);
        recency.recordUse(named("A"), SafariProcess);

        // Reconciling Safari with A and C drops B's rank and leaves A's rank and Chrome's X
        // untouched.
        recency.reconcile(tabs({"A", "C"}), SafariProcess);
        QCOMPARE(recency.rank(named("A"), SafariProcess), 3u);
        QCOMPARE(recency.rank(named("B"), SafariProcess), 0u);
        QCOMPARE(recency.rank(named("X"), ChromeProcess), 1u);
        recency.recordUse(named("A"), SafariProcess); // still the last use
        // A was still the last use, so recording it again does not advance the sequence past 3.
        QCOMPARE(recency.sequence(), 3u);

        recency.reconcile({}, SafariProcess);
        QCOMPARE(recency.rank(named("A"), SafariProcess), 0u);
        QCOMPARE(recency.rank(named("X"), ChromeProcess), 1u);
        // Forgetting tabs never lowers the sequence, so later uses keep counting up from 3.
        QCOMPARE(recency.sequence(), 3u);
        recency.recordUse(named("A"), SafariProcess); // the last use was forgotten with it
        QCOMPARE(recency.sequence(), 4u);
        QCOMPARE(recency.rank(named("A"), SafariProcess), 4u);

        recency.recordUse(named("X"), ChromeProcess);
        // Only Safari's last use is cleared, so X remains the last use and recording X again
        // leaves the sequence at 5.
        recency.reconcile({}, SafariProcess); // another browser's last use stays
        recency.recordUse(named("X"), ChromeProcess);
        QCOMPARE(recency.sequence(), 5u);
    }

    void removeForgetsAQuitBrowser()
    {
        BrowserTabRecency recency;
        recency.recordUse(named("X"), ChromeProcess);
        recency.recordUse(named("A"), SafariProcess);
        recency.recordUse(named("B"), SafariProcess);

        recency.remove(SafariProcess);
        QCOMPARE(recency.rank(named("A"), SafariProcess), 0u);
        QCOMPARE(recency.rank(named("B"), SafariProcess), 0u);
        QCOMPARE(recency.rank(named("X"), ChromeProcess), 1u);

        const ProcessIDs relaunched{{Safari, 502}, {Chrome, ChromeProcess}};
        // Safari relaunched as 502 has no ranks, so X comes first and B and A follow in input
        // order.
        QCOMPARE(names(recency.ordered(tabs({"B", "A", "X"}), relaunched)), (QStringList{"X", "B", "A"}));

        recency.recordUse(named("B"), SafariProcess); // its last use went with it
        // The remove also cleared B as the last use, so recording B again advances the sequence to
        // 4.
        QCOMPARE(recency.sequence(), 4u);
    }
};

QTEST_MAIN(TestBrowserTabRecency)
#include "tst_browsertabrecency.moc"
