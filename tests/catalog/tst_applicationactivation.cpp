/*
 * Tests how ApplicationActivation brings a running application to the front on a simulated
 * workspace that records each request as a string. Every fixture starts Safari as pid 512, Mail as
 * 513 and a script with no bundle as 514. The table-driven case fixes which system calls are made
 * for each combination of cooperative-activation support, front application and refusal. Further
 * cases cover terminated applications, per-process throttling of workspace reopens, the pruning of
 * old throttle entries and the fallback when a reopen fails.
 */
#include "catalog/ApplicationActivation.h"

#include "support/AppBuilders.h"
#include "support/SimFixture.h"

#include <QTest>

using namespace quillora;

namespace {

struct ActivationFixture {
    ActivationFixture()
    {
        workspace().launch(test::runningApplication("com.apple.Safari", "Safari", "/Applications/Safari.app", 512));
        workspace().launch(test::runningApplication("com.apple.mail", "Mail", "/Applications/Mail.app", 513));
        // With no bundle identifier and no path, the script can only ever be activated by the
        // plain call.
        workspace().launch(test::runningApplication({}, "script", {}, 514));
    }

    sim::SimWorkspace& workspace() { return f.desktop.workspace(); }
    platform::RunningApplication app(platform::ProcessID pid) { return *workspace().runningApplication(pid); }
    platform::ProcessID self() { return workspace().currentApplication().processID; }
    // Takes and clears the recorded actions, so each check sees only what happened since the last
    // take.
    QStringList take() { return f.desktop.recorder().take(); }

    test::SimFixture f;
    ApplicationActivation activation{*f.platform().workspace, f.scheduler, f.scheduler};
};

// Workspace reopen of Safari's bundle, the road taken whenever it is not front and a bundle path
// exists.
const QString OpenSafari = "open-application /Applications/Safari.app activates";

} // namespace

class TestApplicationActivation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void branches_data()
    {
        QTest::addColumn<bool>("cooperative");
        QTest::addColumn<QString>("front"); // "self", "safari", "mail" or "none"
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("refuseCooperative");
        QTest::addColumn<bool>("refusePlain");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("actions");

        const QString self = QString::number(QCoreApplication::applicationPid());
        // A target that is already frontmost needs no call and still counts as done.
        QTest::newRow("already active") << true << "safari" << 512 << false << false << true << QStringList{};
        QTest::newRow("this program itself")
            << true << "mail" << -1 << false << false << true << QStringList{"activate-self"};
        QTest::newRow("yield from the front")
            << true << "self" << 512 << false << false << true
            << QStringList{"yield-activation 512", "activate-from 512 " + self + " all-windows"};
        QTest::newRow("refused yield falls back to the workspace")
            << true << "self" << 512 << true << false << true
            << QStringList{"yield-activation 512", "activate-from 512 " + self + " all-windows", OpenSafari};
        QTest::newRow("not in front: the workspace")
            << true << "mail" << 512 << false << false << true << QStringList{OpenSafari};
        QTest::newRow("nothing in front: the workspace")
            << true << "none" << 512 << false << false << true << QStringList{OpenSafari};
        QTest::newRow("no bundle: plain activation")
            << true << "mail" << 514 << false << false << true << QStringList{"activate 514 all-windows"};
        QTest::newRow("no bundle, refused")
            << true << "mail" << 514 << false << true << false << QStringList{"activate 514 all-windows"};
        QTest::newRow("older system: already active")
            << false << "safari" << 512 << false << false << true << QStringList{};
        QTest::newRow("older system: plain activation") << false << "self" << 512 << false << false << true
                                                        << QStringList{"activate 512 all-windows,ignoring-other-apps"};
        QTest::newRow("older system: refused") << false << "mail" << 512 << false << true << false
                                               << QStringList{"activate 512 all-windows,ignoring-other-apps"};
    }

    void branches()
    {
        QFETCH(bool, cooperative);
        QFETCH(QString, front);
        QFETCH(int, target);
        QFETCH(bool, refuseCooperative);
        QFETCH(bool, refusePlain);
        QFETCH(bool, expected);
        QFETCH(QStringList, actions);

        ActivationFixture a;
        const platform::ProcessID pid = target < 0 ? a.self() : target;
        a.workspace().setSupportsCooperativeActivation(cooperative);
        // "none" maps to pid 0, which matches no running process.
        a.workspace().setFrontmost(front == "self" ? a.self() : front == "safari" ? 512 : front == "mail" ? 513 : 0);
        a.workspace().refuseCooperativeActivation(pid, refuseCooperative);
        a.workspace().refuseActivation(pid, refusePlain);
        // Drops what the fixture's launches and settings recorded.
        a.take();

        const platform::RunningApplication app = pid == a.self() ? a.workspace().currentApplication() : a.app(pid);
        QCOMPARE(a.activation.activate(app), expected);
        // Lets deferred work run, such as the workspace fallback after a refused yield.
        a.f.scheduler.runPending();
        QCOMPARE(a.take(), actions);
        if (!cooperative)
            QVERIFY(a.activation.workspaceActivationTimes().isEmpty());
    }

    void terminatedApplicationIsNeverActivated_data()
    {
        QTest::addColumn<bool>("cooperative");
        QTest::newRow("cooperative") << true;
        QTest::newRow("older system") << false;
    }

    void terminatedApplicationIsNeverActivated()
    {
        QFETCH(bool, cooperative);
        ActivationFixture a;
        a.workspace().setSupportsCooperativeActivation(cooperative);
        const platform::RunningApplication safari = a.app(512);
        // The record is taken before termination, so activate() receives a stale process.
        a.workspace().terminate(512);
        a.take();
        QVERIFY(!a.activation.activate(safari));
        QVERIFY(a.take().isEmpty());
        QVERIFY(a.activation.workspaceActivationTimes().isEmpty());
    }

    void workspaceReopensAreThrottledPerProcess()
    {
        ActivationFixture a;
        // Nothing in front each time, so every request takes the workspace road.
        auto request = [&](platform::ProcessID pid) {
            a.workspace().setFrontmost(0);
            const bool done = a.activation.activate(a.app(pid));
            return std::make_pair(done, a.take().filter("open-application"));
        };
        const QString openMail = "open-application /Applications/Mail.app activates";

        QCOMPARE(request(512), std::make_pair(true, QStringList{OpenSafari}));
        a.f.scheduler.advance(0.3);
        // A second reopen of Safari 0.3 s after the first is skipped but still reported as done.
        QCOMPARE(request(512), std::make_pair(true, QStringList{})); // throttled, still reported as done
        a.f.scheduler.advance(0.1);
        // Throttling is per process, so Mail reopens even though Safari was reopened 0.4 s
        // earlier.
        QCOMPARE(request(513), std::make_pair(true, QStringList{openMail})); // another process
        a.f.scheduler.advance(0.1); // 0.5 s after the first
        QCOMPARE(request(512), std::make_pair(true, QStringList{OpenSafari}));
    }

    void oldEntriesLeaveWhenTheNextReopenIsRecorded()
    {
        ActivationFixture a;
        // The scheduler's clock need not start at zero, so expected times are offset from here.
        const double start = a.f.scheduler.uptime();
        a.workspace().setFrontmost(0);
        a.activation.activate(a.app(512)); // at 0
        a.workspace().setFrontmost(0);
        a.f.scheduler.advance(0.1);
        a.activation.activate(a.app(513)); // at 0.1
        a.workspace().setFrontmost(0);

        a.f.scheduler.advance(9.9); // Safari's entry is 10 s old, Mail's 9.9 s
        const platform::ProcessID notes =
            a.workspace().launch(test::runningApplication("com.apple.Notes", "Notes", "/Applications/Notes.app"));
        a.activation.activate(a.app(notes));

        const auto times = a.activation.workspaceActivationTimes();
        // Recording Notes at 10 s drops Safari's entry, 10 s old, and keeps Mail's at 9.9 s.
        QCOMPARE(times.keys().size(), 2);
        QVERIFY(!times.contains(512));
        QCOMPARE(times.value(513), start + 0.1);
        QCOMPARE(times.value(notes), start + 10.0);
    }

    void failedReopenFallsBackToAPlainActivationOnTheMainQueue()
    {
        ActivationFixture a;
        a.workspace().setFrontmost(513);
        // The reopen fails with an error, as if the bundle had been removed.
        a.workspace().failOpening("/Applications/Safari.app", {2, "No such file or directory"});
        a.take();
        QVERIFY(a.activation.activate(a.app(512)));
        // Activation reports success as soon as the reopen is requested; the failure is handled
        // afterwards.
        QCOMPARE(a.take(), QStringList{OpenSafari});
        a.f.scheduler.runPending();
        // The fallback plain activation runs only once the scheduler delivers it.
        QCOMPARE(a.take(), QStringList{"activate 512 all-windows"});

        // Gone by the time the main queue runs: nothing more.
        a.f.scheduler.advance(1);
        a.workspace().setFrontmost(513);
        QVERIFY(a.activation.activate(a.app(512)));
        a.workspace().terminate(512);
        a.take();
        a.f.scheduler.runPending();
        // Terminated before the fallback runs, Safari receives no plain activation.
        QVERIFY(a.take().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestApplicationActivation)
#include "tst_applicationactivation.moc"
