#include "platform/sim/SimWindowServer.h"
#include "support/RecentWindowsStoreFixture.h"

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
        t.captureAll();
        t.numbers += t.openMessages(70);
        t.store->applyMonitorSnapshot(t.windows(t.numbers));
        t.store->prepare(1);
        t.capture();
        QCOMPARE(t.store->previewImages().size(), 80);
        t.store->applyMonitorSnapshot(t.windows(t.numbers));
        QCOMPARE(t.store->previewImages().size(), 80);
    }
};

QTEST_GUILESS_MAIN(TestSwitcherPreviews)
#include "tst_switcherpreviews.moc"
