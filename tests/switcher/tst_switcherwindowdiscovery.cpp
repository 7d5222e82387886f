/*
 * Tests how RecentWindowsStore finds windows, in four parts. The first is the refresh cycle: reads
 * run on a work queue, and their results are applied on a later main-thread turn. The second is
 * how discoverWindows builds records from the running applications, the simulated accessibility
 * service and the window server. The third is the frontToBack ordering of ranked windows, and the
 * fourth is which window prepare records as active. The simulated scheduler and discovery queue
 * let each test run the read and the main-thread turn one at a time, checking the in-flight and
 * pending flags between them.
 */
#include "support/RecentWindowsStoreFixture.h"

#include <QTest>

using namespace quillora;

namespace {

using LoadState = RecentWindowsStore::LoadState;
using StoreFixture = test::RecentWindowsStoreFixture;

// Lists the process of each record in order, so a test can see which applications contributed
// windows and how many each.
QList<platform::ProcessID> processesOf(const QList<RecentWindow>& windows)
{
    QList<platform::ProcessID> pids;
    for (const RecentWindow& window : windows)
        pids << window.runningApplication.processID;
    return pids;
}

QList<quint32> idsOf(const QList<RecentWindow>& windows)
{
    QList<quint32> ids;
    for (const RecentWindow& window : windows)
        ids << window.id;
    return ids;
}

// "7:Mail:Inbox" is window 7 of Mail titled Inbox at rank 0 of the window server's list;
// "7:-:Mail:Inbox" the same window unlisted.
QList<RecentWindowsStore::RankedWindow> rankedWindows(const QStringList& specs)
{
    QList<RecentWindowsStore::RankedWindow> windows;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(u':');
        RecentWindowsStore::RankedWindow ranked;
        ranked.window.id = parts[0].toUInt();
        // A dash leaves the rank unset, which frontToBack treats as not listed by the window
        // server. Otherwise the field is the rank, so "2:5:Zulu:Z" is window 2 at rank 5.
        if (parts[1] != u"-")
            ranked.rank = parts[1].toLongLong();
        ranked.window.app.name = parts[2];
        ranked.window.title = parts[3];
        windows << ranked;
    }
    return windows;
}

} // namespace

class TestSwitcherWindowDiscovery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the refresh machine ----

    void requestsDuringAReadCollapseIntoOne()
    {
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        WorkQueue& reads = store.discoveryQueue();
        store.startMonitoring();
        t.s.f.scheduler.runPending(); // the monitor's first turn asks for a read
        QVERIFY(store.isMonitorRefreshInFlight());
        QCOMPARE(reads.pendingCount(), 1);

        // Three notifications arrive while the first read is still queued. They only set the
        // pending flag, so the queue still holds just one read.
        for (int i = 0; i < 3; ++i) {
            t.s.scenario.ax().postNotification(t.mail.pid(), QStringLiteral("AXWindowCreated"));
            t.s.f.scheduler.runPending();
        }
        QVERIFY(store.isMonitorRefreshPending());
        QCOMPARE(reads.pendingCount(), 1);

        // The read's result is applied on the main thread, then exactly one more read starts.
        QCOMPARE(reads.runAll(), 1);
        QVERIFY(store.windows().isEmpty());
        t.s.f.scheduler.runPending();
        QCOMPARE(store.windows().size(), 2);
        QCOMPARE(store.loadState(), LoadState::ready);
        QVERIFY(store.isMonitorRefreshInFlight());
        QVERIFY(!store.isMonitorRefreshPending());
        // refresh is expected to run that single follow-up read, after which no read is in flight.
        QCOMPARE(t.refresh(), 1);
        QVERIFY(!store.isMonitorRefreshInFlight());
    }

    void requestWithoutAccessibility()
    {
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        t.s.f.desktop.permissions().setAccessibility(false);
        // Without trust the store sets missingAccessibility and neither queues a read nor
        // schedules another turn. The scheduler is left with nothing pending.
        store.startMonitoring();
        t.s.f.scheduler.runPending();
        QCOMPARE(store.loadState(), LoadState::missingAccessibility);
        QVERIFY(!store.isMonitorRefreshInFlight());
        QVERIFY(!store.isMonitorRefreshPending());
        QCOMPARE(store.discoveryQueue().pendingCount(), 0);
        QCOMPARE(t.s.f.scheduler.pendingCount(), 0);

        // Trusted again, the next request reads.
        t.s.f.desktop.permissions().setAccessibility(true);
        // Once trust returns, prepare(1) alone is enough to request a read.
        store.prepare(1);
        QCOMPARE(t.refresh(), 1);
        QCOMPARE(store.windows().size(), 2);
    }

    void stoppingDropsTheRead_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<bool>("startAgain");
        // Rows stop monitoring at different points: before the read runs, after it ran but before
        // its result reached the main thread, or just before starting monitoring again.
        QTest::newRow("stopped before the read runs") << false << false;
        QTest::newRow("stopped while its result waits for the main thread") << true << false;
        QTest::newRow("stopped and started again before the result arrives") << true << true;
    }

    void stoppingDropsTheRead()
    {
        QFETCH(bool, readFirst);
        QFETCH(bool, startAgain);
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        store.startMonitoring();
        t.refresh();
        const QList<quint32> before = t.shownIDs();
        QCOMPARE(before.size(), 2);

        const QList<quint32> opened = t.openMessages(1);
        t.s.scenario.ax().postNotification(t.mail.pid(), QStringLiteral("AXWindowCreated"));
        t.s.f.scheduler.runPending();
        QVERIFY(store.isMonitorRefreshInFlight());
        if (readFirst)
            QCOMPARE(store.discoveryQueue().runAll(), 1);
        // Stopping clears the in-flight flag at once. The old read's result must then be discarded
        // on the main thread, even if monitoring has started again meanwhile.
        store.stopMonitoring();
        QVERIFY(!store.isMonitorRefreshInFlight());
        if (startAgain)
            store.startMonitoring();
        t.s.f.scheduler.runPending();
        QCOMPARE(t.shownIDs(), before); // the old read's result is dropped
        t.refresh();

        // Only a read of the new monitoring counts.
        QCOMPARE(t.shownIDs().size(), startAgain ? 3 : 2);
        QCOMPARE(t.shownIDs().contains(opened.first()), startAgain);
        QVERIFY(!store.isMonitorRefreshInFlight());
    }

    // ---- reading a list ----

    void onlyRegularRunningApplicationsContribute_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("quit");
        // Windows of accessory and background-only applications are left out, and so are those of
        // a regular application that has terminated. Only Mail's two windows remain, although the
        // palette was brought to the front.
        QTest::newRow("accessory") << int(platform::ActivationPolicy::Accessory) << false;
        QTest::newRow("background (prohibited)") << int(platform::ActivationPolicy::Prohibited) << false;
        QTest::newRow("regular, quit but still listed") << int(platform::ActivationPolicy::Regular) << true;
    }

    void onlyRegularRunningApplicationsContribute()
    {
        QFETCH(int, policy);
        QFETCH(bool, quit);
        StoreFixture t;
        platform::RunningApplication helper;
        helper.localizedName = QStringLiteral("Helper");
        helper.bundleIdentifier = QStringLiteral("com.example.helper");
        helper.bundlePath = QStringLiteral("/Applications/Helper.app");
        helper.activationPolicy = platform::ActivationPolicy(policy);
        const platform::ProcessID pid = t.s.f.desktop.workspace().launch(helper);
        sim::SimAccessibility::WindowSpec spec;
        spec.title = QStringLiteral("Palette");
        const auto palette = t.s.scenario.ax().openWindow(pid, spec);
        t.s.scenario.windowServer().bringToFront(palette.number);
        if (quit)
            t.s.f.desktop.workspace().markTerminated(pid);

        const QList<RecentWindow> windows = t.store->discoverWindows(t.appStore.apps());
        QCOMPARE(processesOf(windows), (QList<platform::ProcessID>{t.mail.pid(), t.mail.pid()}));
    }

    void windowsSortFrontToBackAcrossApplications()
    {
        StoreFixture t;
        const test::ScenarioApp notes = t.launch(QStringLiteral("Notes")); // behind Mail in the workspace
        const auto shopping = t.s.scenario.open(notes, QStringLiteral("Shopping"), QRectF(40, 40, 500, 400));
        auto& server = t.s.scenario.windowServer();
        // After these calls the window server's order is Inbox, Shopping, Drafts. Drafts is also
        // minimised, which keeps it in the list but with isOnscreen false.
        server.bringToFront(shopping.number);
        server.bringToFront(t.inbox.number);
        t.s.scenario.ax().setMinimized(t.drafts.element, true);

        const QList<RecentWindow> windows = t.store->discoverWindows(t.appStore.apps());
        // Drafts lies behind Notes' window, so it follows it although Mail runs first.
        QCOMPARE(idsOf(windows), (QList<quint32>{t.inbox.number, shopping.number, t.drafts.number}));
        const RecentWindow& inbox = windows[0];
        QCOMPARE(inbox.title, QStringLiteral("Inbox"));
        QCOMPARE(inbox.app.name, QStringLiteral("Mail"));
        QCOMPARE(inbox.frame, QRectF(100, 100, 800, 600));
        QVERIFY(inbox.isOnscreen);
        // The keymap window carries the window server's number as its windowID.
        QCOMPARE(inbox.keymapWindow.windowID, t.inbox.number);
        QCOMPARE(inbox.runningApplication.processID, t.mail.pid());
        QVERIFY(!windows[2].isOnscreen); // minimised
        QCOMPARE(windows[1].app.name, QStringLiteral("Notes"));
    }

    void windowsOnlyTheWindowServerKnows_data()
    {
        QTest::addColumn<bool>("capturable");
        QTest::newRow("capturable: listed") << true;
        QTest::newRow("not capturable: left out") << false;
    }

    void windowsOnlyTheWindowServerKnows()
    {
        QFETCH(bool, capturable);
        StoreFixture t;
        sim::SimWindowServer::Window archive;
        archive.ownerPID = t.mail.pid();
        archive.ownerName = QStringLiteral("Mail");
        archive.bounds = QRectF(10, 20, 500, 400);
        archive.name = QStringLiteral("Archive");
        archive.isOnscreen = false;
        archive.capturable = capturable;
        // This window exists only in the window server. It is listed only when capturable, with a
        // keymap id built from its number, and here it comes last.
        const quint32 number = t.s.scenario.windowServer().addWindow(archive);

        const QList<RecentWindow> windows = t.store->discoverWindows(t.appStore.apps());
        QCOMPARE(idsOf(windows).contains(number), capturable);
        QCOMPARE(windows.size(), capturable ? 3 : 2);
        if (capturable) {
            const RecentWindow& listed = windows.last();
            QCOMPARE(listed.title, QStringLiteral("Archive"));
            QCOMPARE(listed.keymapWindow.id, QStringLiteral("window-server-%1").arg(number));
            QCOMPARE(listed.frame, QRectF(10, 20, 500, 400));
            QVERIFY(!listed.isOnscreen);
        }
    }

    void frontToBack_data()
    {
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QList<quint32>>("order");
        // Unranked windows sort by application name ignoring case, so "Alpha" precedes "beta".
        // Within one application they sort by title ignoring case, so "Drafts" precedes "inbox".
        QTest::newRow("unlisted: by application name, ignoring case")
            << QStringList{"1:-:beta:A", "2:-:Alpha:Z"} << QList<quint32>{2, 1};
        QTest::newRow("unlisted, one application: by title, ignoring case")
            << QStringList{"1:-:Mail:inbox", "2:-:Mail:Drafts"} << QList<quint32>{2, 1};
        // Names equal but for case keep their input order, so 3 1 2 stays 3 1 2.
        QTest::newRow("equal but for case: as given")
            << QStringList{"3:-:MAIL:NOTES", "1:-:Mail:Notes", "2:-:mail:notes"} << QList<quint32>{3, 1, 2};
        // Ranked windows come before unranked ones, by ascending rank (0 before 5), whatever their
        // names.
        QTest::newRow("rank before name; listed before unlisted")
            << QStringList{"1:-:Alpha:A", "2:5:Zulu:Z", "3:0:Mail:M"} << QList<quint32>{3, 2, 1};
    }

    void frontToBack()
    {
        QFETCH(QStringList, windows);
        QFETCH(QList<quint32>, order);
        QCOMPARE(idsOf(RecentWindowsStore::frontToBack(rankedWindows(windows))), order);
    }

    // ---- the front window ----

    void frontmostWindowAtPrepare_data()
    {
        QTest::addColumn<bool>("draftsOpen");
        QTest::addColumn<bool>("serviceFinds");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("quit");
        QTest::addColumn<QString>("expected");
        // Inbox is minimised in every row. The focused window named by the accessibility service
        // wins. Without one, a single window the store shows is taken even though it is off
        // screen. Two candidates, no trust or a quit application leave nothing recorded.
        QTest::newRow("the window service's answer") << true << true << true << false << "Drafts";
        QTest::newRow("the only shown window, off screen") << false << false << true << false << "Inbox";
        QTest::newRow("two shown windows") << true << false << true << false << "";
        QTest::newRow("no Accessibility trust") << true << true << false << false << "";
        QTest::newRow("the application has quit") << true << true << true << true << "";
    }

    void frontmostWindowAtPrepare()
    {
        QFETCH(bool, draftsOpen);
        QFETCH(bool, serviceFinds);
        QFETCH(bool, trusted);
        QFETCH(bool, quit);
        QFETCH(QString, expected);
        StoreFixture t;
        auto& ax = t.s.scenario.ax();
        if (!draftsOpen)
            ax.closeWindow(t.drafts.element);
        ax.setMinimized(t.inbox.element, true);
        t.store->startMonitoring();
        t.refresh();
        QCOMPARE(t.store->windows().size(), draftsOpen ? 2 : 1);
        if (!draftsOpen)
            QVERIFY(!t.store->windows().first().isOnscreen);

        if (serviceFinds) {
            ax.setFocusedWindow(t.mail.pid(), t.drafts.element);
        } else {
            // Neither Accessibility nor the window server names a window now.
            ax.setFocusedWindow(t.mail.pid(), 0);
            ax.setMainWindow(t.mail.pid(), 0);
            // With the window server's list unavailable as well, the outcome rests on how many
            // windows the store already shows: one gives Inbox, two give none.
            t.s.scenario.windowServer().setListUnavailable(true);
        }
        t.s.f.desktop.permissions().setAccessibility(trusted);
        if (quit)
            t.s.f.desktop.workspace().markTerminated(t.mail.pid());

        // prepare(1) records the active window at once, before any new list is read.
        t.store->prepare(1);
        const QHash<QString, quint32> numbers{{"Inbox", t.inbox.number}, {"Drafts", t.drafts.number}};
        QCOMPARE(t.store->activeWindowIDForPresentation(),
                 expected.isEmpty() ? std::nullopt : std::optional<quint32>(numbers.value(expected)));
    }
};

QTEST_GUILESS_MAIN(TestSwitcherWindowDiscovery)
#include "tst_switcherwindowdiscovery.moc"
