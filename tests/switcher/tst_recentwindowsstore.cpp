#include "catalog/AppStore.h"
#include "support/WindowServiceFixture.h"
#include "switcher/ActiveWindowEventMonitor.h"
#include "switcher/RecentWindowsStore.h"
#include "windows/KeymapWindowProvider.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quillora;

namespace {

using LoadState = RecentWindowsStore::LoadState;

// The store on a simulated desktop with the program's window service, its monitoring off. Mail
// runs in front with two windows, Inbox focused.
struct StoreFixture {
    StoreFixture()
    {
        mail = s.scenario.launch(QStringLiteral("Mail"));
        inbox = s.scenario.open(mail, QStringLiteral("Inbox"), QRectF(100, 100, 800, 600));
        drafts = s.scenario.open(mail, QStringLiteral("Drafts"), QRectF(300, 200, 600, 400));
        s.scenario.activate(mail);
        baselineReceivers = s.f.desktop.workspace().signalReceiverCount();
        store = std::make_unique<RecentWindowsStore>(
            appStore, [this] { return centre; }, s.f.platform(), s.f.scheduler, s.f.scheduler, provider,
            WorkQueue::Mode::Manual);
    }

    /// The switcher's record of one of Mail's windows, as a window list would give it.
    RecentWindow window(quint32 number) const
    {
        for (const KeymapWindow& listed : provider.windows(mail.running, mail.item))
            if (listed.windowID == number)
                return RecentWindow{number, listed.title, mail.item, QRectF(), true, listed, mail.running};
        return {};
    }
    int subscriptions() { return s.f.desktop.workspace().signalReceiverCount() - baselineReceivers; }
    QStringList raises() { return s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("ax-action")); }

    test::WindowServiceFixture s;
    KeymapWindowProvider provider{s.f.platform(), s.f.scheduler, s.f.scheduler, s.profile, s.activation};
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, s.f.scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{s.f.defaults, s.f.platform(), catalogQueue};
    bool centre = false;
    test::ScenarioApp mail;
    sim::SimAccessibility::OpenedWindow inbox;
    sim::SimAccessibility::OpenedWindow drafts;
    int baselineReceivers = 0;
    std::unique_ptr<RecentWindowsStore> store;
};

} // namespace

class TestRecentWindowsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewCacheKey_data()
    {
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("serviceID");
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QString>("key");
        QTest::newRow("a window only the window server lists")
            << 812 << "window-server-4711" << 4711u << "812:window-server-4711:4711";
        QTest::newRow("an Accessibility window") << 97 << "Inbox#0" << 12u << "97:Inbox#0:12";
    }

    void previewCacheKey()
    {
        QFETCH(int, pid);
        QFETCH(QString, serviceID);
        QFETCH(quint32, number);
        QFETCH(QString, key);
        RecentWindow window;
        window.id = number;
        window.keymapWindow.id = serviceID;
        window.runningApplication.processID = pid;
        QCOMPARE(window.previewCacheKey(), key);
    }

    void prepareWithoutCachedWindows_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("screenRecording");
        QTest::addColumn<LoadState>("loadState");
        QTest::addColumn<qint64>("pendingOffset");

        QTest::newRow("forward, trusted: loading") << 1 << true << true << LoadState::loading << 1ll;
        QTest::newRow("backward by 3, trusted, no screen recording")
            << -3 << true << false << LoadState::loading << -1ll;
        QTest::newRow("trackpad, not trusted") << 0 << false << true << LoadState::missingAccessibility << 0ll;
    }

    void prepareWithoutCachedWindows()
    {
        QFETCH(int, offset);
        QFETCH(bool, trusted);
        QFETCH(bool, screenRecording);
        QFETCH(LoadState, loadState);
        QFETCH(qint64, pendingOffset);
        StoreFixture t;
        t.s.f.desktop.permissions().setAccessibility(trusted);
        t.s.f.desktop.permissions().setScreenRecording(screenRecording);
        RecentWindowsStore& store = *t.store;
        QSignalSpy selections(&store, &RecentWindowsStore::selectedWindowIDChanged);

        store.prepare(offset);
        QCOMPARE(store.loadState(), loadState);
        QCOMPARE(store.selectedWindowID(), std::nullopt);
        QCOMPARE(selections.size(), 1);
        QCOMPARE(store.selection(), (WindowSwitcherSelectionState{0, std::nullopt, pendingOffset, offset == 0}));
        QCOMPARE(store.hasScreenCaptureAccess(), screenRecording);
        QCOMPARE(store.presentationCatalog().itemIDs, QList<quint32>());
        QVERIFY(store.isAwaitingPresentationSnapshot());
        QCOMPARE(store.presentationProcessID(), t.mail.pid());
        QCOMPARE(store.activeWindowIDForPresentation(), std::nullopt);
        // Monitoring was off, so the presentation starts it.
        QVERIFY(store.isMonitoring());
        QCOMPARE(t.subscriptions(), 6);
    }

    void presentationLifecycle()
    {
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        auto& permissions = t.s.f.desktop.permissions();
        QCOMPARE(store.loadState(), LoadState::idle);

        // A second prepare without a finish is the same presentation: one generation.
        permissions.setScreenRecording(false);
        store.prepare(1);
        QCOMPARE(store.previewCaptureGeneration(), 1u);
        QVERIFY(!store.hasScreenCaptureAccess());
        permissions.setScreenRecording(true);
        store.prepare(-1);
        QCOMPARE(store.previewCaptureGeneration(), 1u);
        QVERIFY(store.isPreviewCaptureEnabled());
        QVERIFY(store.hasScreenCaptureAccess()); // the pre-flight is read at every prepare

        const CancellationToken previewWork = store.previewWorkToken();
        store.finishPresentation();
        QVERIFY(previewWork.isCancelled());
        QVERIFY(!store.previewWorkToken().isCancelled());
        QCOMPARE(store.previewCaptureGeneration(), 2u);
        QVERIFY(!store.isPreviewCaptureEnabled());
        QCOMPARE(store.loadState(), LoadState::empty);
        QCOMPARE(store.selectedWindowID(), std::nullopt);
        QCOMPARE(store.selection(), WindowSwitcherSelectionState());
        QCOMPARE(store.presentationCatalog().itemIDs, std::nullopt);
        QVERIFY(!store.isAwaitingPresentationSnapshot());
        QCOMPARE(store.presentationProcessID(), std::nullopt);
        QVERIFY(store.isMonitoring()); // monitoring goes on

        // Without a frontmost application the presentation records no process.
        t.s.f.desktop.workspace().setFrontmost(0);
        store.prepare(1);
        QCOMPARE(store.previewCaptureGeneration(), 3u);
        QCOMPARE(store.presentationProcessID(), std::nullopt);
        QCOMPARE(store.loadState(), LoadState::loading);
    }

    void selectionWithoutWindows()
    {
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        store.prepare(1);
        QSignalSpy selections(&store, &RecentWindowsStore::selectedWindowIDChanged);

        // An unknown window changes and publishes nothing.
        store.select(t.inbox.number);
        QCOMPARE(selections.size(), 0);

        // A gesture offset before any window: nothing selected, the offset kept for the list.
        QVERIFY(!store.selectGestureOffset(4));
        QCOMPARE(store.selection(), (WindowSwitcherSelectionState{0, std::nullopt, 4, true}));
        QVERIFY(!store.selectGestureOffset(-2));
        QCOMPARE(store.selection().pendingOffset, 0);

        store.cycleSelection(WindowSwitcherDirection::forward);
        QCOMPARE(store.selectedWindowID(), std::nullopt);
        QCOMPARE(store.selectedWindow(), std::nullopt);
        QCOMPARE(selections.size(), 3); // each gesture step and the cycle published
    }

    void activateRaisesTheWindowAfterTheDelay_data()
    {
        QTest::addColumn<bool>("centreWhenActivated");
        QTest::addColumn<bool>("centreAfterwards");
        QTest::newRow("centring off") << false << false;
        QTest::newRow("centring on") << true << true;
        QTest::newRow("switched on after activate: not centred") << false << true;
        QTest::newRow("switched off after activate: centred") << true << false;
    }

    void activateRaisesTheWindowAfterTheDelay()
    {
        QFETCH(bool, centreWhenActivated);
        QFETCH(bool, centreAfterwards);
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        t.centre = centreWhenActivated;

        QVERIFY(store.activate(t.window(t.drafts.number)));
        t.centre = centreAfterwards;
        // The recency order knows at once; the raise waits for the panel to go.
        QCOMPARE(store.recentOrder().itemIDs, QList<quint32>{t.drafts.number});
        t.s.f.scheduler.advance(0.039);
        QCOMPARE(t.raises(), QStringList());
        t.s.f.scheduler.advance(0.001);
        QVERIFY(t.raises().contains(QStringLiteral("ax-action window %1 AXRaise").arg(t.drafts.number)));
        QCOMPARE(t.s.scenario.ax().focusedWindow(t.mail.pid()), t.drafts.element);

        t.s.f.scheduler.advance(5);
        QCOMPARE(t.s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("warp-pointer")).size(),
                 centreWhenActivated ? 1 : 0);
    }

    void activateLeavesAQuitApplicationAlone()
    {
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        const RecentWindow drafts = t.window(t.drafts.number);

        // Quit within the delay: nothing is raised, though the order already changed.
        QVERIFY(store.activate(drafts));
        t.s.f.scheduler.advance(0.02);
        t.s.f.desktop.workspace().terminate(t.mail.pid());
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.raises(), QStringList());
        QCOMPARE(t.s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("activate")), QStringList());

        // Quit before: false, nothing scheduled, the order as it was.
        const int pending = t.s.f.scheduler.pendingCount();
        QVERIFY(!store.activate(
            RecentWindow{t.inbox.number, {}, t.mail.item, {}, true, drafts.keymapWindow, t.mail.running}));
        QCOMPARE(t.s.f.scheduler.pendingCount(), pending);
        QCOMPARE(store.recentOrder().itemIDs, QList<quint32>{t.drafts.number});
    }

    void monitoringKeepsOneMonitor()
    {
        StoreFixture t;
        RecentWindowsStore& store = *t.store;
        auto& ax = t.s.scenario.ax();
        store.startMonitoring();
        const ActiveWindowEventMonitor* monitor = store.activeWindowEventMonitor();
        QVERIFY(monitor && monitor->isRunning());
        store.startMonitoring();
        store.prepare(1);
        QCOMPARE(store.activeWindowEventMonitor(), monitor);
        QCOMPARE(t.subscriptions(), 6);
        QCOMPARE(ax.createdObserverCount(), 1);

        // Stopping keeps what is published, presentation included.
        const quint64 generation = store.previewCaptureGeneration();
        const CancellationToken previewWork = store.previewWorkToken();
        store.stopMonitoring();
        QVERIFY(!store.isMonitoring());
        QCOMPARE(store.activeWindowEventMonitor(), nullptr);
        QCOMPARE(t.subscriptions(), 0);
        QCOMPARE(ax.liveObserverCount(), 0);
        QVERIFY(previewWork.isCancelled());
        QCOMPARE(store.previewCaptureGeneration(), generation + 1);
        QVERIFY(!store.isPreviewCaptureEnabled());
        QCOMPARE(store.loadState(), LoadState::loading);
        QCOMPARE(store.presentationCatalog().itemIDs, QList<quint32>());

        // Again: only the preview work is stopped again.
        const CancellationToken laterWork = store.previewWorkToken();
        store.stopMonitoring();
        QVERIFY(laterWork.isCancelled());
        QCOMPARE(store.previewCaptureGeneration(), generation + 2);
        QCOMPARE(store.activeWindowEventMonitor(), nullptr);
        QCOMPARE(t.subscriptions(), 0);
        QCOMPARE(ax.createdObserverCount(), 1);
        QCOMPARE(store.loadState(), LoadState::loading);
    }

    void destructionStopsEverything()
    {
        StoreFixture t;
        t.store->startMonitoring();
        QVERIFY(t.store->activate(t.window(t.drafts.number)));
        const CancellationToken previewWork = t.store->previewWorkToken();
        t.store.reset();
        QCOMPARE(t.subscriptions(), 0);
        QCOMPARE(t.s.scenario.ax().liveObserverCount(), 0);
        QVERIFY(previewWork.isCancelled());
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.raises(), QStringList()); // the switcher is gone with its pending switch
    }
};

QTEST_GUILESS_MAIN(TestRecentWindowsStore)
#include "tst_recentwindowsstore.moc"
