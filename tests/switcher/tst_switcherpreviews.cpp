#include "platform/sim/SimWindowServer.h"
#include "support/RecentWindowsStoreFixture.h"
#include "switcher/ActiveWindowEventMonitor.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// Ten windows of Mail shown by the store, Screen Recording granted; monitoring stays off until a
// presentation starts it, and each list is merged when the test says so.
struct PreviewFixture : test::RecentWindowsStoreFixture {
    explicit PreviewFixture(WorkQueue::Mode mode = WorkQueue::Mode::Manual)
    {
        s.f.desktop.permissions().setScreenRecording(true);
        if (mode != WorkQueue::Mode::Manual)
            store = std::make_unique<RecentWindowsStore>(
                appStore, [] { return false; }, s.f.platform(), s.f.scheduler, s.f.scheduler, provider, mode);
        numbers = QList<quint32>{inbox.number, drafts.number} + openMessages(8);
        store->applyMonitorSnapshot(windows(numbers));
    }
    /// Runs the queued captures and delivers their pictures; the numbers captured, in order.
    QList<quint32> capture()
    {
        s.f.desktop.recorder().clear();
        store->previewQueue().runAll();
        s.f.scheduler.runPending();
        QList<quint32> captured;
        for (const QString& action : s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("capture-window")))
            captured << action.section(QLatin1Char(' '), 1, 1).toUInt();
        return captured;
    }
    /// A presentation whose pictures all arrive; then it ends.
    void captureAll()
    {
        store->prepare(1);
        capture();
        store->finishPresentation();
        QCOMPARE(store->previewImages().size(), numbers.size());
    }
    /// Eighty windows shown, each captured once in an open presentation: more than the cache holds.
    void captureMoreThanTheCacheHolds()
    {
        captureAll();
        numbers += openMessages(70);
        store->applyMonitorSnapshot(windows(numbers));
        store->prepare(1);
        capture();
    }
    /// Mail reports a window event, and the monitor's refresh reads and merges a fresh list.
    void windowEvent()
    {
        s.f.desktop.accessibility().postNotification(mail.pid(), QStringLiteral("AXWindowCreated"));
        refresh();
    }
    int pending() { return store->previewQueue().pendingCount(); }
    sim::SimWindowServer& server() { return s.f.desktop.windowServer(); }

    QList<quint32> numbers;
};

} // namespace

class TestSwitcherPreviews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cachedPicturesAreCapturedAgainOnlyWhenOld()
    {
        PreviewFixture t;
        t.captureAll();
        t.s.f.scheduler.advance(2);
        t.store->prepare(1);
        QCOMPARE(t.pending(), 0);
        t.store->finishPresentation();

        t.s.f.scheduler.advance(4);
        t.store->prepare(1);
        QCOMPARE(t.pending(), 10);
        const QList<quint32> captured = t.capture();
        QCOMPARE(captured.size(), 10);
        QCOMPARE(captured.first(), *t.store->selectedWindowID());
        QCOMPARE(QSet<quint32>(captured.cbegin(), captured.cend()),
                 QSet<quint32>(t.numbers.cbegin(), t.numbers.cend()));
    }

    void atMostThreeCapturesRunAtOnce()
    {
        PreviewFixture t(WorkQueue::Mode::Threads);
        t.server().setHoldsCaptures(true);
        // A failed check leaves captures waiting; the queue's destruction would wait for them.
        const auto letGo = qScopeGuard([&t] { t.server().setHoldsCaptures(false); });
        t.store->prepare(1);
        // Captures are let go one at a time: while some wait in the queue, three run, never more.
        for (int left = int(t.numbers.size()); left > 0; --left) {
            QVERIFY(t.server().waitForHeldCaptures(std::min(left, 3)));
            QCOMPARE(t.pending(), std::max(left - 3, 0));
            t.server().releaseHeldCaptures(1);
        }
        t.store->previewQueue().waitForIdle();
        t.s.f.scheduler.runPending();
        QCOMPARE(t.server().mostConcurrentCaptures(), 3);
        const QList<quint32> shown = t.store->previewImages().keys();
        QCOMPARE(QSet<quint32>(shown.cbegin(), shown.cend()), QSet<quint32>(t.numbers.cbegin(), t.numbers.cend()));
    }

    void freshListCapturesOnlyWindowsWithoutPicture()
    {
        PreviewFixture t;
        const quint32 failed = t.numbers[3];
        t.server().setCapturable(failed, false);
        t.store->prepare(1);
        t.capture();
        t.s.f.scheduler.advance(6); // every other picture is older than the refresh interval now
        t.server().setCapturable(failed, true);
        const quint32 late = t.s.scenario.open(t.mail, QStringLiteral("Late"), QRectF(40, 40, 640, 400)).number;

        // Two fresh lists before the capture runs: one operation, for the window without a
        // picture; the window opened meanwhile has no card in this presentation.
        t.refresh();
        t.windowEvent();
        QCOMPARE(t.pending(), 1);
        QVERIFY(!t.shownIDs().contains(late));
        QCOMPARE(t.capture(), QList<quint32>{failed});
        QVERIFY(t.store->previewImages().contains(failed));

        // Between presentations the list takes the new window, and the next presentation
        // captures it.
        t.store->finishPresentation();
        t.windowEvent();
        QVERIFY(t.shownIDs().contains(late));
        t.store->prepare(1);
        QVERIFY(t.capture().contains(late));
    }

    void withdrawnScreenRecordingStopsCapturesAtTheNextRefresh_data()
    {
        QTest::addColumn<bool>("windowEvent");
        QTest::newRow("a window event of the front application") << true;
        QTest::newRow("another application comes forward") << false;
    }
    void withdrawnScreenRecordingStopsCapturesAtTheNextRefresh()
    {
        QFETCH(bool, windowEvent);
        PreviewFixture t;
        const test::ScenarioApp notes = t.launch(QStringLiteral("Notes"));
        const quint32 failed = t.numbers[3];
        t.server().setCapturable(failed, false);
        t.store->prepare(1);
        t.capture();
        t.refresh();
        t.capture(); // the first list asked for it again, in vain
        t.server().setCapturable(failed, true);

        // The monitor's refresh tests the permission again before it reads the list.
        const auto refresh = [&] {
            if (windowEvent) {
                t.windowEvent();
            } else {
                t.s.scenario.activate(notes);
                t.s.f.scheduler.advance(ActiveWindowEventMonitor::workspaceEventDelay);
                t.refresh();
            }
        };
        QSignalSpy access(t.store.get(), &RecentWindowsStore::hasScreenCaptureAccessChanged);
        t.s.f.desktop.permissions().setScreenRecording(false);
        refresh();
        QCOMPARE(access.count(), 1);
        QVERIFY(!t.store->hasScreenCaptureAccess());
        QCOMPARE(t.pending(), 0);

        t.s.f.desktop.permissions().setScreenRecording(true);
        refresh();
        QVERIFY(t.store->hasScreenCaptureAccess());
        QCOMPARE(t.capture(), QList<quint32>{failed});
    }

    void endedPresentationDropsLateDeliveries()
    {
        PreviewFixture t;
        t.store->prepare(1);
        QSignalSpy pictures(t.store.get(), &RecentWindowsStore::previewImagesChanged);
        t.store->previewQueue().runAll();
        t.store->finishPresentation();
        t.s.f.scheduler.runPending();
        QCOMPARE(pictures.count(), 0);

        t.store->prepare(1);
        QCOMPARE(t.pending(), 10);
    }

    void deliveryForANumberOfAnotherRecordIsDropped()
    {
        PreviewFixture t;
        t.store->prepare(1);
        t.store->previewQueue().runAll();
        // The same number now stands for a window of another process.
        QList<RecentWindow> list = t.windows(t.numbers);
        list[0].runningApplication.processID += 1000;
        t.store->applyMonitorSnapshot(list);
        t.s.f.scheduler.runPending();
        QVERIFY(!t.store->previewImages().contains(t.numbers[0]));
        QCOMPARE(t.store->previewImages().size(), 9);
    }

    void withdrawnOrFailedCapturesDeliverNothing()
    {
        PreviewFixture t;
        t.server().setCapturable(t.numbers[3], false);
        t.store->prepare(1);
        t.capture();
        QVERIFY(!t.store->previewImages().contains(t.numbers[3]));
        t.server().setCapturable(t.numbers[3], true);
        t.store->applyMonitorSnapshot(t.windows(t.numbers));
        QCOMPARE(t.capture(), QList<quint32>{t.numbers[3]});
        QVERIFY(t.store->previewImages().contains(t.numbers[3]));
    }

    void changedWindowIsCapturedAgainWithinTheInterval()
    {
        PreviewFixture t;
        t.captureAll();
        t.s.f.scheduler.advance(1);
        QList<RecentWindow> list = t.windows(t.numbers);
        list[2].title = QStringLiteral("Renamed");
        t.store->applyMonitorSnapshot(list);
        t.store->prepare(1);
        QCOMPARE(t.capture(), QList<quint32>{t.numbers[2]});
    }

    void evictedPicturesStayShownUntilAChangedList()
    {
        PreviewFixture t;
        t.captureMoreThanTheCacheHolds();
        QCOMPARE(t.store->previewImages().size(), 80);
        t.store->applyMonitorSnapshot(t.windows(t.numbers));
        QCOMPARE(t.store->previewImages().size(), 80);
    }

    void changedListKeepsTheShownPicturesBeyondTheCache()
    {
        // More pictures than the cache holds: a changed list keeps the picture of every window
        // still shown for the same process, cached or not, and drops the others'.
        PreviewFixture t;
        t.captureMoreThanTheCacheHolds();
        t.store->finishPresentation();
        QList<RecentWindow> list = t.windows(t.numbers);
        const quint32 closed = list.takeAt(5).id;
        const quint32 reowned = list[10].id;
        list[10].runningApplication.processID += 1000;
        list[20].title = QStringLiteral("Renamed");
        t.store->applyMonitorSnapshot(list);

        QSet<quint32> kept(t.numbers.cbegin(), t.numbers.cend());
        kept -= QSet<quint32>{closed, reowned};
        const QList<quint32> shown = t.store->previewImages().keys();
        QCOMPARE(QSet<quint32>(shown.cbegin(), shown.cend()), kept);
    }
};

QTEST_GUILESS_MAIN(TestSwitcherPreviews)
#include "tst_switcherpreviews.moc"
