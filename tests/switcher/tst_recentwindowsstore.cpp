/*
 * Tests RecentWindowsStore against a fixture that provides a fake desktop with permissions and
 * workspace, an accessibility scenario, a manual scheduler and a store owned through a resettable
 * pointer. prepare opens a presentation: it reads the permissions, sets the load state, seeds the
 * selection and starts monitoring if it is off. finishPresentation ends it, cancels preview work
 * and bumps the preview capture generation. activate updates the recency order at once but raises
 * the window only after a scheduler delay, and checks again that the application is still running.
 * Later tests first refresh into a cached list and then check that prepare selects within it
 * before the fresh list is read.
 */
#include "support/RecentWindowsStoreFixture.h"
#include "switcher/ActiveWindowEventMonitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

using LoadState = RecentWindowsStore::LoadState;
using StoreFixture = test::RecentWindowsStoreFixture;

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
        // The key joins the process ID, the window's keymap ID and its number with colons, so
        // equal numbers in different processes get different keys.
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
        // Only the three fields that make up the key are set; the rest of the window stays
        // default.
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
        // The backward offset of -3 is kept as a pending offset of -1.
        QTest::newRow("backward by 3, trusted, no screen recording")
            << -3 << true << false << LoadState::loading << -1ll;
        // Without accessibility trust the load state says so, instead of loading.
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

        // Prepare runs with no cached windows, so the selection can only hold the pending offset.
        store.prepare(offset);
        QCOMPARE(store.loadState(), loadState);
        QCOMPARE(store.selectedWindowID(), std::nullopt);
        QCOMPARE(selections.size(), 1);
        // The last field is true only for offset 0, the trackpad row.
        QCOMPARE(store.selection(), (WindowSwitcherSelectionState{0, std::nullopt, pendingOffset, offset == 0}));
        QCOMPARE(store.hasScreenCaptureAccess(), screenRecording);
        QCOMPARE(store.presentationCatalog().itemIDs, QList<quint32>());
        // No list has been read yet, so the presentation waits for its first snapshot with an
        // empty catalog.
        QVERIFY(store.isAwaitingPresentationSnapshot());
        QCOMPARE(store.presentationProcessID(), t.mail.pid());
        // Inbox is focused; without trust no window can be asked for.
        QCOMPARE(store.activeWindowIDForPresentation(),
                 trusted ? std::optional<quint32>(t.inbox.number) : std::optional<quint32>());
        // Monitoring was off, so the presentation starts it.
        QVERIFY(store.isMonitoring());
        // The fixture counts the store's live subscriptions; stopping monitoring brings the count
        // to 0.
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
        // The generation counts presentations: this prepare makes it 1, and the later prepare
        // after finishPresentation makes it 3.
        store.prepare(1);
        QCOMPARE(store.previewCaptureGeneration(), 1u);
        QVERIFY(!store.hasScreenCaptureAccess());
        permissions.setScreenRecording(true);
        // Screen recording is read again even though the presentation goes on, so a permission
        // granted in between is seen.
        store.prepare(-1);
        QCOMPARE(store.previewCaptureGeneration(), 1u);
        QVERIFY(store.isPreviewCaptureEnabled());
        QVERIFY(store.hasScreenCaptureAccess()); // the pre-flight is read at every prepare

        const CancellationToken previewWork = store.previewWorkToken();
        // Cancels the token handed out during the presentation and hands out a fresh one for later
        // work.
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
        // Frontmost 0 stands for no frontmost application; loading still begins without a process.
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
        // No signal, because the window is not in the list.
        QCOMPARE(selections.size(), 0);

        // A gesture offset before any window: nothing selected, the offset kept for the list.
        QVERIFY(!store.selectGestureOffset(4));
        // With nothing to select, the call returns false and the offset waits as the pending
        // offset.
        QCOMPARE(store.selection(), (WindowSwitcherSelectionState{0, std::nullopt, 4, true}));
        QVERIFY(!store.selectGestureOffset(-2));
        QCOMPARE(store.selection().pendingOffset, 0);

        // Cycling with an empty list still leaves no selection.
        store.cycleSelection(WindowSwitcherDirection::forward);
        QCOMPARE(store.selectedWindowID(), std::nullopt);
        QCOMPARE(store.selectedWindow(), std::nullopt);
        // Both gesture calls and the cycle each publish, though the selection stays empty; the
        // earlier select of an unknown window did not.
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

        // activate takes a window built from the fixture's Drafts window.
        QVERIFY(store.activate(t.window(t.drafts.number)));
        // Centring is read when activate runs, not when the raise fires, as the two mixed rows
        // show.
        t.centre = centreAfterwards;
        // The recency order knows at once; the raise waits for the panel to go.
        QCOMPARE(store.recentOrder().itemIDs, QList<quint32>{t.drafts.number});
        // The raise delay: 0.039 s is still too early, and the extra 0.001 s reaches 0.040 s, when
        // the AXRaise action fires and Drafts becomes focused.
        t.s.f.scheduler.advance(0.039);
        QCOMPARE(t.raises(), QStringList());
        t.s.f.scheduler.advance(0.001);
        QVERIFY(t.raises().contains(QStringLiteral("ax-action window %1 AXRaise").arg(t.drafts.number)));
        QCOMPARE(t.s.scenario.ax().focusedWindow(t.mail.pid()), t.drafts.element);

        // Runs far past the raise so that any pointer warp has happened before it is counted.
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
        // Terminating Mail 0.02 s into the 0.04 s delay means the check made when the raise fires
        // finds Mail gone.
        t.s.f.scheduler.advance(0.02);
        t.s.f.desktop.workspace().terminate(t.mail.pid());
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.raises(), QStringList());
        QCOMPARE(t.s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("activate")), QStringList());

        // Quit before: false, nothing scheduled, the order as it was.
        const int pending = t.s.f.scheduler.pendingCount();
        // The window's application is given as Mail's running entry, which has quit, so activate
        // refuses before changing the order or scheduling anything.
        QVERIFY(!store.activate(
            RecentWindow{t.inbox.number, {}, t.mail.item, {}, true, drafts.keymapWindow, t.mail.running}));
        // No new task was scheduled for the refused activation.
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
        // A repeated start, and the start that prepare would make, reuse the monitor that is
        // already running.
        store.startMonitoring();
        store.prepare(1);
        QCOMPARE(store.activeWindowEventMonitor(), monitor);
        QCOMPARE(t.subscriptions(), 6);
        QCOMPARE(ax.createdObserverCount(), 1);

        // Stopping keeps what is published, presentation included.
        const quint64 generation = store.previewCaptureGeneration();
        const CancellationToken previewWork = store.previewWorkToken();
        // Stopping tears down the monitor, its subscriptions and its observers, and stops preview
        // work, but the load state and catalog of the open presentation stay as they were.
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
        // The second stop has no monitor left to remove; it still cancels the newer preview token
        // and bumps the generation again.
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
        // Destroying the store must undo monitoring, cancel preview work and drop the raise that
        // activate scheduled.
        t.store.reset();
        QCOMPARE(t.subscriptions(), 0);
        QCOMPARE(t.s.scenario.ax().liveObserverCount(), 0);
        QVERIFY(previewWork.isCancelled());
        // Runs past the 0.04 s raise delay, so a raise that survived the store would show.
        t.s.f.scheduler.advance(1);
        QCOMPARE(t.raises(), QStringList()); // the switcher is gone with its pending switch
    }

    // Cached windows: the list the last refresh merged, Inbox most recent (it is focused).

    void prepareSelectsInTheCachedListAtOnce_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("selected");
        // Indices are into the shown list, where the focused Inbox is index 0.
        QTest::newRow("forward: the previously used window") << 1 << 1;
        QTest::newRow("backward: the last") << -1 << 2;
        QTest::newRow("trackpad: the active window") << 0 << 0;
    }

    void prepareSelectsInTheCachedListAtOnce()
    {
        QFETCH(int, offset);
        QFETCH(int, selected);
        StoreFixture t;
        t.openMessages(1);
        t.store->startMonitoring();
        QCOMPARE(t.refresh(), 1);
        QCOMPARE(t.store->windows().size(), 3);
        QCOMPARE(t.shownIDs().first(), t.inbox.number);

        // Selection comes straight from the cached list, while a discovery for the fresh list
        // stays queued.
        t.store->prepare(offset);
        QCOMPARE(t.store->discoveryQueue().pendingCount(), 1); // the fresh list is still to be read
        QCOMPARE(t.store->selectedWindowID(), t.shownIDs().at(selected));
        QCOMPARE(t.store->loadState(), LoadState::ready);
        t.store->finishPresentation();
        // The cached list outlives the presentation, so the state stays ready but the selection
        // clears.
        QCOMPARE(t.store->loadState(), LoadState::ready);
        QCOMPARE(t.store->selectedWindowID(), std::nullopt);
    }

    void prepareBringsTheActiveWindowForward()
    {
        StoreFixture t;
        t.openMessages(1);
        t.store->startMonitoring();
        t.refresh();
        const QList<quint32> cached = t.shownIDs();
        QCOMPARE(cached.size(), 3);
        QSignalSpy published(t.store.get(), &RecentWindowsStore::windowsChanged);

        // Focus moves to the window that was last in the cached list before prepare.
        t.s.scenario.ax().setFocusedWindow(t.mail.pid(), t.s.scenario.ax().windowWithNumber(cached[2]));
        // Prepare reads the focused window and moves it to the front of both the shown list and
        // the recency order, publishing once.
        t.store->prepare(1);
        // Before any fresh list is read, the active window leads the list and the recency.
        QCOMPARE(t.store->discoveryQueue().pendingCount(), 1);
        QCOMPARE(t.store->activeWindowIDForPresentation(), cached[2]);
        QCOMPARE(t.shownIDs(), (QList<quint32>{cached[2], cached[0], cached[1]}));
        QCOMPARE(t.store->recentOrder().itemIDs, t.shownIDs());
        QCOMPARE(published.size(), 1);
        QCOMPARE(t.store->presentationCatalog().itemIDs, t.shownIDs());
        // Forward selects index 1, which after the move is the former first window.
        QCOMPARE(t.store->selectedWindowID(), cached[0]);
    }

    void gestureOffsetsWithCachedWindows()
    {
        StoreFixture t;
        t.openMessages(3);
        t.store->startMonitoring();
        t.refresh();
        QCOMPARE(t.store->windows().size(), 5);
        const QList<quint32> shown = t.shownIDs();

        // Offset 0 selects the active window, index 0.
        t.store->prepare(0);
        QCOMPARE(t.store->selectedWindowID(), shown[0]);
        QVERIFY(t.store->selectGestureOffset(2));
        QCOMPARE(t.store->selectedWindowID(), shown[2]);
        // The same offset again returns false.
        QVERIFY(!t.store->selectGestureOffset(2));
        // Going back by 3 selects index 0 again.
        QVERIFY(t.store->selectGestureOffset(-3));
        QCOMPARE(t.store->selectedWindowID(), shown[0]);
    }

    void gestureOffsetWaitsForTheFirstList_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("selected");
        QTest::newRow("3 windows: the last") << 1 << 2;
        QTest::newRow("6 windows: the fifth") << 4 << 4;
    }

    void gestureOffsetWaitsForTheFirstList()
    {
        QFETCH(int, messages);
        QFETCH(int, selected);
        StoreFixture t;
        t.openMessages(messages);
        // No refresh has run, so the list is empty and the gesture offset can only wait.
        t.store->prepare(0);
        QCOMPARE(t.store->loadState(), LoadState::loading);
        // Returns false because nothing is selected yet; offset 4 is kept as pending.
        QVERIFY(!t.store->selectGestureOffset(4));

        // The first list applies the pending offset 4: with 3 windows it lands on the last, index
        // 2, and with 6 on index 4.
        QCOMPARE(t.refresh(), 1);
        QCOMPARE(t.store->windows().size(), messages + 2);
        QCOMPARE(t.store->selectedWindowID(), t.shownIDs().at(selected));
        QCOMPARE(t.store->loadState(), LoadState::ready);
        QVERIFY(!t.store->isAwaitingPresentationSnapshot());
    }
};

QTEST_GUILESS_MAIN(TestRecentWindowsStore)
#include "tst_recentwindowsstore.moc"
