/*
 * Checks how RecentWindowsStore merges each window list handed to applyMonitorSnapshot. It covers
 * how recency, the front application's active window and temporarily unlisted windows combine into
 * the shown order. It also covers when a merge emits signals, and how a presentation opened with
 * prepare keeps its cards until finishPresentation. Each test sets recency with remember and can
 * name a focused window with focus. It then merges a front-to-back list and inspects shownIDs,
 * recentOrder and the store's signals.
 */
#include "support/RecentWindowsStoreFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

using LoadState = RecentWindowsStore::LoadState;

// The store with Mail's windows and lists made of their records; monitoring stays off, so each
// list is merged when the test says so.
struct MergeFixture : test::RecentWindowsStoreFixture {
    /// Makes `mostRecentFirst` the recency order by switching to each window in turn, then leaves
    /// the desktop without a front application, so that merging records no active window.
    void remember(const QList<quint32>& mostRecentFirst)
    {
        // Activates the windows from least to most recent, so the first number in mostRecentFirst
        // is activated last and heads the recency order. The final comparison checks exactly that.
        for (auto it = mostRecentFirst.crbegin(); it != mostRecentFirst.crend(); ++it)
            QVERIFY(store->activate(window(*it)));
        s.f.scheduler.advance(1);
        s.f.desktop.workspace().setFrontmost(0);
        QCOMPARE(store->recentOrder().itemIDs, mostRecentFirst);
    }
    // Turns the numbers into the fixture's records and hands them to the store, in the order
    // given, as one front-to-back list.
    void merge(const QList<quint32>& frontToBack) { store->applyMonitorSnapshot(windows(frontToBack)); }
    // Makes Mail the front application and sets the window with this number as its focused one, so
    // the next merge has an active window to record.
    void focus(quint32 number)
    {
        s.scenario.activate(mail);
        s.scenario.ax().setFocusedWindow(mail.pid(), s.scenario.ax().windowWithNumber(number));
    }
};

} // namespace

class TestSwitcherSnapshotMerge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recencyOrder_data()
    {
        QTest::addColumn<bool>("nineActive");
        QTest::addColumn<QList<int>>("expected");
        // The symbols stand for windows: 5 is Inbox, 3 is Drafts, and 9 and 7 are two new
        // messages. Recency is 5 3 9 and the list is 9 7 3, so 5 is not listed. With no active
        // window, the remembered 3 and 9 come first and the new 7 last. An active 9 moves ahead of
        // 3.
        QTest::newRow("no active window in the list: remembered first, then new") << false << QList<int>{3, 9, 7};
        QTest::newRow("the front application's active window first") << true << QList<int>{9, 3, 7};
    }

    void recencyOrder()
    {
        QFETCH(bool, nineActive);
        QFETCH(QList<int>, expected);
        MergeFixture t;
        const QList<quint32> messages = t.openMessages(2);
        const QHash<int, quint32> n{{5, t.inbox.number}, {3, t.drafts.number}, {9, messages[0]}, {7, messages[1]}};
        t.remember({n[5], n[3], n[9]});
        if (nineActive)
            t.focus(n[9]);

        t.merge({n[9], n[7], n[3]});
        QList<quint32> order;
        for (const int symbol : expected)
            order << n[symbol];
        QCOMPARE(t.shownIDs(), order);
        QVERIFY(t.store->recentOrder().unavailableSince.contains(n[5])); // missing, not forgotten yet
        QCOMPARE(t.store->loadState(), LoadState::ready);
    }

    void missingWindowsKeepTheirPlaceForTheGracePeriod_data()
    {
        QTest::addColumn<double>("missing");
        QTest::addColumn<bool>("kept");
        // The grace period ends at 30 s of absence. At 29 s the window keeps its slot in the
        // recency order; from 30 s on it is dropped from it.
        QTest::newRow("29 s: keeps its place") << 29.0 << true;
        QTest::newRow("30 s: forgotten") << 30.0 << false;
        QTest::newRow("45 s: forgotten") << 45.0 << false;
    }

    void missingWindowsKeepTheirPlaceForTheGracePeriod()
    {
        QFETCH(double, missing);
        QFETCH(bool, kept);
        MergeFixture t;
        const quint32 a = t.inbox.number;
        const quint32 b = t.drafts.number;
        t.remember({a, b});

        t.merge({b});
        t.s.f.scheduler.advance(missing);
        t.merge({b});
        QCOMPARE(t.store->recentOrder().itemIDs.contains(a), kept);
        // Back again: in its old place, or behind the remembered windows as a new one.
        t.merge({a, b});
        QCOMPARE(t.shownIDs(), kept ? (QList<quint32>{a, b}) : (QList<quint32>{b, a}));
        // The window's return clears its absence record in both cases.
        QVERIFY(t.store->recentOrder().unavailableSince.isEmpty());
    }

    void anUnchangedListPublishesNothing()
    {
        MergeFixture t;
        RecentWindowsStore& store = *t.store;
        t.merge({t.inbox.number, t.drafts.number});
        // Meanwhile a refresh without Accessibility said so.
        t.s.f.desktop.permissions().setAccessibility(false);
        // Starting monitoring without trust sets missingAccessibility. The merge below must set
        // the state back to ready, even though it publishes nothing.
        store.startMonitoring();
        t.s.f.scheduler.runPending();
        QCOMPARE(store.loadState(), LoadState::missingAccessibility);
        t.s.f.desktop.permissions().setAccessibility(true);

        QSignalSpy windows(&store, &RecentWindowsStore::windowsChanged);
        QSignalSpy previews(&store, &RecentWindowsStore::previewImagesChanged);
        QSignalSpy selections(&store, &RecentWindowsStore::selectedWindowIDChanged);
        // Fresh records that differ only where the switcher shows nothing.
        QList<RecentWindow> again = t.windows({t.inbox.number, t.drafts.number});
        // isHidden and the accessibility element are fields the switcher does not show. Changing
        // only them must emit none of the three watched signals.
        again[0].runningApplication.isHidden = true;
        again[1].keymapWindow.accessibilityElement.reset();
        store.applyMonitorSnapshot(again);
        QCOMPARE(windows.size(), 0);
        QCOMPARE(previews.size(), 0);
        QCOMPARE(selections.size(), 0);
        QCOMPARE(store.loadState(), LoadState::ready);
    }

    void aChangedShownFieldPublishes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << "title";
        QTest::newRow("frame") << "frame";
        QTest::newRow("on-screen flag") << "onscreen";
        QTest::newRow("application") << "app";
        QTest::newRow("window service identity (preview key)") << "key";
    }

    void aChangedShownFieldPublishes()
    {
        QFETCH(QString, field);
        MergeFixture t;
        RecentWindowsStore& store = *t.store;
        t.merge({t.inbox.number, t.drafts.number});
        QList<RecentWindow> changed = store.windows();
        RecentWindow& drafts = changed[1];
        // Exactly one shown field of Drafts is altered per row. Every one of them must count as a
        // change, emitting one windowsChanged and one selectedWindowIDChanged, and must be stored
        // exactly as given.
        if (field == u"title")
            drafts.title = QStringLiteral("Drafts (3)");
        else if (field == u"frame")
            drafts.frame.translate(10, 0);
        else if (field == u"onscreen")
            drafts.isOnscreen = !drafts.isOnscreen;
        else if (field == u"app")
            drafts.app.id = QStringLiteral("com.example.other");
        else
            drafts.keymapWindow.id = QStringLiteral("Drafts#1");

        QSignalSpy windows(&store, &RecentWindowsStore::windowsChanged);
        QSignalSpy selections(&store, &RecentWindowsStore::selectedWindowIDChanged);
        store.applyMonitorSnapshot(changed);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(selections.size(), 1);
        QCOMPARE(store.windows(), changed);
    }

    void aRepeatedNumberKeepsItsFirstWindow()
    {
        MergeFixture t;
        // Inbox's number appears twice. The third record, with its different title, is dropped and
        // the first one kept.
        QList<RecentWindow> listed = t.windows({t.inbox.number, t.drafts.number, t.inbox.number});
        listed[2].title = QStringLiteral("Inbox, again");
        t.store->applyMonitorSnapshot(listed);
        QCOMPARE(t.store->windows(), listed.first(2));
    }

    void aPresentationKeepsItsCards()
    {
        MergeFixture t;
        RecentWindowsStore& store = *t.store;
        const quint32 inbox = t.inbox.number;
        const quint32 drafts = t.drafts.number;
        const quint32 message = t.openMessages(1).first();
        t.focus(inbox);
        // Inbox is active, so it moves ahead of the message that lies in front of it. The cards
        // become Inbox, Message, Drafts.
        t.merge({message, inbox, drafts});
        const QList<quint32> cards{inbox, message, drafts};
        QCOMPARE(t.shownIDs(), cards);

        // prepare(1) records Inbox as the active window at once and then waits for the
        // presentation's first list. When that list arrives, offset 1 from Inbox selects Message.
        store.prepare(1);
        QCOMPARE(store.activeWindowIDForPresentation(), inbox);
        t.merge({message, inbox, drafts}); // the presentation's first list
        QVERIFY(!store.isAwaitingPresentationSnapshot());
        QCOMPARE(store.selectedWindowID(), message);
        // An explicit select is kept over what the offset would give, even through later merges
        // during the presentation.
        store.select(drafts);
        const QList<quint32> recency = store.recentOrder().itemIDs;

        // A window opens and comes forward, another is renamed: no new card, no new order.
        const quint32 later = t.openMessages(1).first();
        t.focus(later);
        QList<RecentWindow> renamed = t.windows({later, message, inbox, drafts});
        renamed[3].title = QStringLiteral("Drafts (1)");
        // While the presentation is open, a merge updates fields of existing cards, such as the
        // new title. It adds no card for the newly opened window, leaves recency alone and keeps
        // the active window recorded at prepare.
        store.applyMonitorSnapshot(renamed);
        QCOMPARE(t.shownIDs(), cards);
        QCOMPARE(store.windows().constLast().title, QStringLiteral("Drafts (1)"));
        QCOMPARE(store.recentOrder().itemIDs, recency);
        QCOMPARE(store.selectedWindowID(), drafts); // not the card the offset gives
        QCOMPARE(store.activeWindowIDForPresentation(), inbox);

        // A window closes: its card stays until the switcher closes.
        t.merge({later, inbox, drafts});
        QCOMPARE(t.shownIDs(), cards);

        // Only after finishPresentation does a merge rebuild the cards. The closed Message is
        // dropped and the later window comes first.
        store.finishPresentation();
        t.merge({later, inbox, drafts});
        QCOMPARE(t.shownIDs(), (QList<quint32>{later, inbox, drafts}));
    }

    void theFirstListAfterPrepare_data()
    {
        QTest::addColumn<bool>("otherApplication");
        QTest::newRow("another window of the front application came forward") << false;
        QTest::newRow("another application came forward: nothing recorded") << true;
    }

    void theFirstListAfterPrepare()
    {
        QFETCH(bool, otherApplication);
        MergeFixture t;
        RecentWindowsStore& store = *t.store;
        const test::ScenarioApp notes = t.launch(QStringLiteral("Notes"));
        const quint32 shopping = t.s.scenario.open(notes, QStringLiteral("Shopping")).number;
        t.focus(t.inbox.number);
        t.merge({t.inbox.number, t.drafts.number, shopping});
        // prepare(1) records Inbox. The first list merged after it decides whether that record
        // changes.
        store.prepare(1);
        QCOMPARE(store.activeWindowIDForPresentation(), t.inbox.number);
        const QList<quint32> recency = store.recentOrder().itemIDs;

        if (otherApplication)
            t.s.scenario.activate(notes);
        else
            t.focus(t.drafts.number);
        t.merge({shopping, t.drafts.number, t.inbox.number});

        // If another application came forward, nothing is recorded: the active window and recency
        // stay as they were at prepare. If Drafts, another window of the same front application,
        // got the focus, it replaces Inbox as the active window and heads the recency order.
        if (otherApplication) {
            QCOMPARE(store.activeWindowIDForPresentation(), t.inbox.number);
            QCOMPARE(store.recentOrder().itemIDs, recency);
        } else {
            QCOMPARE(store.activeWindowIDForPresentation(), t.drafts.number);
            QCOMPARE(store.recentOrder().itemIDs.first(), t.drafts.number);
        }
        QVERIFY(!store.isAwaitingPresentationSnapshot());
        // The cards keep the order they showed with at prepare.
        QCOMPARE(t.shownIDs(), (QList<quint32>{t.inbox.number, t.drafts.number, shopping}));
    }
};

QTEST_GUILESS_MAIN(TestSwitcherSnapshotMerge)
#include "tst_switchersnapshotmerge.moc"
