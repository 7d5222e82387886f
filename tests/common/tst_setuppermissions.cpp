/*
 * Checks the setup permission flow on a simulated desktop with a manual scheduler. The monitor
 * polls the three permissions and publishes a snapshot only on a change. A request opens a privacy
 * pane, shows the guide and starts a configuring episode, which ends when the user returns from
 * another application. On such a return, a missing screen recording grant is probed by running the
 * program as a child. A granted answer, or a grant found by polling, opens a new instance and then
 * terminates this one. Tests drive time with scheduler.advance, activation with the fixture's
 * helpers and probes with runProbes, then compare the desktop's recorded actions. Probe-answer
 * parsing, the probe mode of the built program, pane fallbacks and presentation state are checked
 * on their own.
 */
#include "common/SetupPermissionGuiding.h"
#include "common/SetupPermissionMonitor.h"
#include "common/SetupPermissionPresentationState.h"
#include "common/SetupPermissions.h"
#include "support/SimFixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quillora;
using Outcome = platform::ProcessRunResult::Outcome;

namespace {

// The recorder logs each action as a verb followed by its target, so these are the exact entries
// expected for the screen capture pane and the probe run.
const QString kScreenCapturePane =
    QStringLiteral("open-url x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
const QString kProbeRun =
    QStringLiteral("run /Applications/Quillora.app/Contents/MacOS/Quillora --check-screen-recording");

/// Stands in for the floating guide panel and remembers what it was asked.
class RecordingGuide final : public SetupPermissionGuiding {
public:
    // Each show or close is logged as text, so tests can compare the whole sequence of calls.
    void show(SetupPermissionKind permission) override { calls.append(QStringLiteral("show ") + toString(permission)); }
    void close() override { calls.append(QStringLiteral("close")); }
    QStringList calls;
};

/// A simulated desktop with System Settings running, a guide and a monitor on them.
struct MonitorFixture {
    // Manual mode leaves probes queued until runProbes runs them. Only the hung-probe test uses
    // real threads.
    explicit MonitorFixture(SetupPermissionSnapshot granted, WorkQueue::Mode probeMode = WorkQueue::Mode::Manual)
    {
        // The permissions are set before the monitor is built, so its first reading already sees
        // them.
        setPermissions(granted);
        platform::RunningApplication settings;
        settings.bundleIdentifier = QStringLiteral("com.apple.systempreferences");
        settings.localizedName = QStringLiteral("System Settings");
        // The launched pid is kept so activateSettings can bring System Settings to the front
        // later.
        settingsPid = sim.desktop.workspace().launch(settings);
        SetupPermissionMonitorOptions options;
        options.probeQueueMode = probeMode;
        // The monitor is declared last among the members, so it is destroyed before the sim and
        // guide it was constructed with.
        monitor = std::make_unique<SetupPermissionMonitor>(sim.platform(), sim.scheduler, guide, options);
    }

    void setPermissions(const SetupPermissionSnapshot& granted)
    {
        sim.desktop.permissions().setAccessibility(granted.accessibility);
        sim.desktop.permissions().setInputMonitoring(granted.inputMonitoring);
        sim.desktop.permissions().setScreenRecording(granted.screenRecording);
    }

    platform::ProcessID ownPid() { return sim.desktop.workspace().currentApplication().processID; }
    void activateSettings() { sim.desktop.workspace().setFrontmost(settingsPid); }
    void activateSelf() { sim.desktop.workspace().setFrontmost(ownPid()); }
    // Stands for the user switching to System Settings and coming back. That return is what ends
    // an episode and may start a probe.
    void leaveAndReturn()
    {
        activateSettings();
        activateSelf();
    }
    /// Lets queued probes run and their answers arrive.
    void runProbes()
    {
        // The order matters: runAll executes the queued probe work, and only then does runPending
        // deliver the answers that were posted back to the scheduler.
        monitor->probeQueue().runAll();
        sim.scheduler.runPending();
    }
    QStringList actions(const QString& prefix) { return sim.desktop.recorder().actionsWithPrefix(prefix); }

    test::SimFixture sim;
    RecordingGuide guide;
    platform::ProcessID settingsPid = 0;
    std::unique_ptr<SetupPermissionMonitor> monitor;
};

SetupPermissionSnapshot none()
{
    // Every permission starts missing.
    return {};
}

SetupPermissionSnapshot allBut(SetupPermissionKind missing)
{
    // Starts with all three granted and clears only the one that is named.
    SetupPermissionSnapshot s{true, true, true};
    if (missing == SetupPermissionKind::screenRecording)
        s.screenRecording = false;
    else if (missing == SetupPermissionKind::inputMonitoring)
        s.inputMonitoring = false;
    else
        s.accessibility = false;
    return s;
}

} // namespace

class TestSetupPermissions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachKindOpensItsOwnPrivacyList()
    {
        QStringList anchors;
        for (auto kind : allSetupPermissionKinds())
            anchors << privacyPaneAnchor(kind);
        // The anchors follow the order of allSetupPermissionKinds: screen recording, input
        // monitoring, accessibility.
        QCOMPARE(anchors, (QStringList{"Privacy_ScreenCapture", "Privacy_ListenEvent", "Privacy_Accessibility"}));
    }

    void snapshotIsPublishedOnlyWhenAPermissionFlips()
    {
        MonitorFixture f(none());
        QSignalSpy spy(f.monitor.get(), &SetupPermissionMonitor::snapshotChanged);
        f.monitor->start();
        // Three simulated seconds of polling plus a manual refresh, with nothing changed, must
        // publish nothing.
        f.sim.scheduler.advance(3.0);
        f.monitor->refresh(false);
        QCOMPARE(spy.count(), 0);

        f.sim.desktop.permissions().setAccessibility(true);
        // One simulated second is enough for the poll to notice the flip. Only the third field,
        // accessibility, becomes true.
        f.sim.scheduler.advance(1.0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<SetupPermissionSnapshot>(), (SetupPermissionSnapshot{false, false, true}));
        QCOMPARE(f.monitor->snapshot(), (SetupPermissionSnapshot{false, false, true}));

        // Further polls of an unchanged state add no signals.
        f.sim.scheduler.advance(5.0);
        QCOMPARE(spy.count(), 1);
    }

    void requestOpensThePaneTheGuideAndAnEpisode()
    {
        MonitorFixture f(none());
        f.monitor->start();
        QSignalSpy configuring(f.monitor.get(), &SetupPermissionMonitor::isConfiguringPermissionsChanged);
        f.monitor->request(SetupPermissionKind::inputMonitoring);
        // Each request opens the pane and shows the guide again. The requested set keeps one
        // entry, and the configuring signal fires only on the first request.
        f.monitor->request(SetupPermissionKind::inputMonitoring);

        QCOMPARE(
            f.actions("open-url"),
            QStringList(2, "open-url x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"));
        QCOMPARE(f.guide.calls, (QStringList{"show inputMonitoring", "show inputMonitoring"}));
        QVERIFY(f.monitor->guidePermission() == SetupPermissionKind::inputMonitoring);
        QCOMPARE(f.monitor->requestedPermissions(), QSet<SetupPermissionKind>{SetupPermissionKind::inputMonitoring});
        QVERIFY(f.monitor->isConfiguringPermissions());
        QCOMPARE(configuring.count(), 1);
    }

    void guideClosesOnlyWhenItsOwnPermissionIsGranted_data()
    {
        QTest::addColumn<SetupPermissionKind>("guided");
        QTest::addColumn<SetupPermissionKind>("other");
        QTest::newRow("accessibility guide outlasts an input monitoring grant")
            << SetupPermissionKind::accessibility << SetupPermissionKind::inputMonitoring;
        QTest::newRow("input monitoring guide outlasts an accessibility grant")
            << SetupPermissionKind::inputMonitoring << SetupPermissionKind::accessibility;
    }

    void guideClosesOnlyWhenItsOwnPermissionIsGranted()
    {
        QFETCH(SetupPermissionKind, guided);
        QFETCH(SetupPermissionKind, other);
        // Only the middle field, screen recording, starts granted, so both kinds in each row begin
        // missing.
        MonitorFixture f(SetupPermissionSnapshot{false, true, false});
        f.monitor->start();
        f.monitor->request(guided);
        // The show from the request is cleared, so only what follows the grants is compared.
        f.guide.calls.clear();

        auto grant = [&](SetupPermissionKind kind) {
            if (kind == SetupPermissionKind::accessibility)
                f.sim.desktop.permissions().setAccessibility(true);
            else
                f.sim.desktop.permissions().setInputMonitoring(true);
        };
        grant(other);
        f.sim.scheduler.advance(1.0);
        QCOMPARE(f.guide.calls, QStringList());
        QVERIFY(f.monitor->guidePermission() == guided);

        grant(guided);
        f.sim.scheduler.advance(1.0);
        // The guide closes once its own permission is granted, and later polls do not close it
        // again.
        QCOMPARE(f.guide.calls, QStringList{"close"});
        QVERIFY(!f.monitor->guidePermission());
        f.sim.scheduler.advance(2.0);
        QCOMPARE(f.guide.calls, QStringList{"close"});
    }

    void episodeIsLeftElsewhereAndClosesOnReturn()
    {
        MonitorFixture f(none());
        // Opening a pane leaves the settings application where it is: the test brings it forward.
        f.sim.desktop.urlOpener().setOpenHandler({});
        f.monitor->start();

        // No episode: other applications coming to the front change nothing.
        f.activateSettings();
        // Without an episode, a departure is not tracked at all.
        QVERIFY(!f.monitor->configurationHasLeftApp());

        f.monitor->request(SetupPermissionKind::accessibility);
        f.activateSelf();
        QVERIFY2(f.monitor->isConfiguringPermissions(), "this program's own activation is no departure");
        QVERIFY(!f.monitor->configurationHasLeftApp());

        f.activateSettings();
        QVERIFY(f.monitor->configurationHasLeftApp());
        QVERIFY(f.monitor->isConfiguringPermissions());

        // A second request restarts the episode.
        f.monitor->request(SetupPermissionKind::accessibility);
        QVERIFY(!f.monitor->configurationHasLeftApp());
        f.activateSelf();
        QVERIFY(f.monitor->isConfiguringPermissions());

        f.activateSettings();
        // The spy starts after the departure, so it counts only the episode ending on this return.
        QSignalSpy configuring(f.monitor.get(), &SetupPermissionMonitor::isConfiguringPermissionsChanged);
        f.activateSelf();
        QVERIFY(!f.monitor->isConfiguringPermissions());
        QVERIFY(!f.monitor->configurationHasLeftApp());
        QCOMPARE(configuring.count(), 1);
        // Ending the episode keeps the set of requested permissions.
        QCOMPARE(f.monitor->requestedPermissions(), QSet<SetupPermissionKind>{SetupPermissionKind::accessibility});
    }

    void stopEndsPollingAndObserversButKeepsTheEpisode()
    {
        MonitorFixture f(none());
        f.monitor->start();
        f.monitor->request(SetupPermissionKind::accessibility);
        f.monitor->stop();
        // Stopping closes the guide and leaves nothing pending on the scheduler.
        QCOMPARE(f.guide.calls.last(), QStringLiteral("close"));
        QVERIFY(!f.monitor->guidePermission());
        QVERIFY(!f.monitor->isStarted());
        QCOMPARE(f.sim.scheduler.pendingCount(), 0);

        QSignalSpy spy(f.monitor.get(), &SetupPermissionMonitor::snapshotChanged);
        f.sim.desktop.permissions().setAccessibility(true);
        f.sim.scheduler.advance(3.0);
        // After the stop, neither a permission change nor a return publishes anything. The episode
        // and its requested permission are still there.
        f.leaveAndReturn();
        QCOMPARE(spy.count(), 0);
        QVERIFY(f.monitor->isConfiguringPermissions());
        QCOMPARE(f.monitor->requestedPermissions().size(), 1);
    }

    void probeRunsOnlyWhenScreenRecordingIsRequestedAndMissing_data()
    {
        QTest::addColumn<bool>("screenRecordingGranted");
        QTest::addColumn<bool>("requestScreenRecording");
        QTest::addColumn<bool>("hasExecutable");
        QTest::addColumn<int>("returns");
        QTest::addColumn<int>("expectedRuns");
        QTest::newRow("requested and missing") << false << true << true << 1 << 1;
        QTest::newRow("returning without a request runs nothing") << false << false << true << 1 << 0;
        QTest::newRow("already granted runs nothing") << true << true << true << 1 << 0;
        QTest::newRow("no executable runs nothing") << false << true << false << 1 << 0;
        // With probes queued manually, the second return comes while the first probe is still
        // pending, so it adds no second run.
        QTest::newRow("a second return while one probe runs adds none") << false << true << true << 2 << 1;
    }

    void probeRunsOnlyWhenScreenRecordingIsRequestedAndMissing()
    {
        QFETCH(bool, screenRecordingGranted);
        QFETCH(bool, requestScreenRecording);
        QFETCH(bool, hasExecutable);
        QFETCH(int, returns);
        QFETCH(int, expectedRuns);
        MonitorFixture f(SetupPermissionSnapshot{true, screenRecordingGranted, true});
        // Every probe answers denied, so no row may lead to a relaunch.
        f.sim.desktop.processes().answerWith("denied\n");
        if (!hasExecutable)
            f.sim.desktop.processes().setExecutablePath(std::nullopt);
        f.monitor->start();
        f.monitor->request(requestScreenRecording ? SetupPermissionKind::screenRecording
                                                  : SetupPermissionKind::accessibility);
        for (int i = 0; i < returns; ++i)
            f.leaveAndReturn();
        // The checking flag is set while a probe waits in the queue and cleared once its answer is
        // handled.
        QCOMPARE(f.monitor->isCheckingScreenRecording(), expectedRuns > 0);
        f.runProbes();
        QCOMPARE(f.actions("run ").size(), expectedRuns);
        QVERIFY(!f.monitor->isCheckingScreenRecording());
        QCOMPARE(f.actions("open-new-instance").size(), 0);
    }

    void notGrantedProbesAgainOnTheNextReturn_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<bool>("startFails");
        QTest::newRow("denied") << QByteArray("denied\n") << 0 << false;
        QTest::newRow("granted with a failing exit status") << QByteArray("granted\n") << 1 << false;
        // Each row is a way of not being granted: a denied line, a granted line with a failing
        // exit status, or a child that never starts.
        QTest::newRow("child cannot start") << QByteArray() << 0 << true;
    }

    void notGrantedProbesAgainOnTheNextReturn()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitStatus);
        QFETCH(bool, startFails);
        MonitorFixture f(allBut(SetupPermissionKind::screenRecording));
        if (startFails)
            f.sim.desktop.processes().failToStart();
        else
            f.sim.desktop.processes().answerWith(output, exitStatus);
        f.monitor->start();
        f.monitor->request(SetupPermissionKind::screenRecording);
        f.leaveAndReturn();
        f.runProbes();
        QVERIFY(!f.monitor->snapshot().screenRecording);
        QVERIFY(!f.monitor->isCheckingScreenRecording());

        f.leaveAndReturn();
        f.runProbes();
        // Both returns ran the same probe command, and neither answer counted as a grant.
        QCOMPARE(f.actions("run "), QStringList(2, kProbeRun));
        QCOMPARE(f.actions("open-new-instance").size(), 0);
    }

    void grantedProbeRelaunchesOnceAndTerminatesAfterTheNewInstanceOpened()
    {
        MonitorFixture f(allBut(SetupPermissionKind::screenRecording));
        f.sim.desktop.processes().answerWith("granted\n");
        f.monitor->start();
        f.monitor->request(SetupPermissionKind::screenRecording);
        f.leaveAndReturn();
        // The return ends the episode before the probe has run.
        QVERIFY(!f.monitor->isConfiguringPermissions());
        // Only the probe work runs here. Its answer stays posted on the scheduler until
        // runPending.
        f.monitor->probeQueue().runAll();

        // The answer arrives on the main thread; the new instance is asked for in the same turn,
        // and this process ends only when its opening is reported back.
        QSignalSpy spy(f.monitor.get(), &SetupPermissionMonitor::snapshotChanged);
        f.sim.scheduler.runPending();
        QCOMPARE(spy.count(), 1);
        QVERIFY(f.monitor->snapshot().screenRecording);
        QVERIFY(!f.monitor->guidePermission());
        QCOMPARE(f.guide.calls.last(), QStringLiteral("close"));
        QVERIFY(f.monitor->isRelaunchingForScreenRecording());
        QVERIFY(!f.monitor->isStarted());
        // The full order: the pane from the request, the probe run, the new instance, and then
        // terminate.
        QCOMPARE(f.sim.desktop.recorder().actions(),
                 (QStringList{kScreenCapturePane, kProbeRun, "open-new-instance", "terminate"}));

        // Stopped for good: no more polls, probes or relaunches.
        f.sim.scheduler.advance(5.0);
        f.leaveAndReturn();
        f.runProbes();
        // After the relaunch, time, returns and probes add no further actions.
        QCOMPARE(f.sim.desktop.recorder().actions().size(), 4);
    }

    void grantFoundByThePollRelaunchesOnce()
    {
        MonitorFixture f(allBut(SetupPermissionKind::screenRecording));
        f.monitor->start();
        f.sim.scheduler.advance(2.0);
        // Two seconds of polling with the grant still missing do not relaunch.
        QCOMPARE(f.actions("open-new-instance").size(), 0);

        f.sim.desktop.permissions().setScreenRecording(true);
        f.sim.scheduler.advance(1.0);
        f.sim.scheduler.advance(5.0);
        // The grant is found by polling, with no request and no probe, and the relaunch happens
        // exactly once across the next six seconds.
        QCOMPARE(f.sim.desktop.recorder().actions(), (QStringList{"open-new-instance", "terminate"}));
        QVERIFY(f.sim.desktop.processes().terminateRequested());
    }

    void grantedAtLaunchNeitherProbesNorRelaunches()
    {
        MonitorFixture f(SetupPermissionSnapshot{true, true, true});
        f.monitor->start();
        f.monitor->request(SetupPermissionKind::screenRecording);
        f.leaveAndReturn();
        f.runProbes();
        f.sim.scheduler.advance(3.0);
        // Screen recording is already granted, so only the requested pane is opened: no probe and
        // no relaunch.
        QCOMPARE(f.sim.desktop.recorder().actions(), QStringList{kScreenCapturePane});
    }

    void failedRelaunchKeepsTheProgramMonitoring()
    {
        MonitorFixture f(allBut(SetupPermissionKind::screenRecording));
        f.sim.desktop.processes().answerWith("granted\n");
        f.sim.desktop.processes().setOpenNewInstanceSucceeds(false);
        f.monitor->start();
        f.monitor->request(SetupPermissionKind::screenRecording);
        f.leaveAndReturn();
        // The failed open is logged as a warning. Declaring it expected keeps it from showing as
        // unexpected test output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open a new instance"));
        f.runProbes();

        QCOMPARE(f.actions("open-new-instance").size(), 1);
        QCOMPARE(f.actions("terminate").size(), 0);
        QVERIFY(!f.monitor->isRelaunchingForScreenRecording());
        QVERIFY(f.monitor->isStarted());

        // Monitoring goes on: the poll still publishes changes, and the next return probes again.
        QSignalSpy spy(f.monitor.get(), &SetupPermissionMonitor::snapshotChanged);
        // Clearing accessibility is a real change from the fixture's state, so exactly one
        // snapshot should follow.
        f.sim.desktop.permissions().setAccessibility(false);
        f.sim.scheduler.advance(1.0);
        QCOMPARE(spy.count(), 1);
        f.sim.desktop.processes().setOpenNewInstanceSucceeds(true);
        f.leaveAndReturn();
        f.runProbes();
        // Once opening succeeds, the next return probes again and this time the relaunch ends with
        // terminate.
        QCOMPARE(f.actions("run ").size(), 2);
        QCOMPARE(f.actions("terminate").size(), 1);
    }

    void hungProbeIsEndedAfterItsTimeLimit()
    {
        // Real threads let the hanging child block a worker, as it would in the program.
        // waitForHangingChild makes sure the child is running before any time passes.
        MonitorFixture f(allBut(SetupPermissionKind::screenRecording), WorkQueue::Mode::Threads);
        f.sim.desktop.processes().hang();
        f.monitor->start();
        f.monitor->request(SetupPermissionKind::screenRecording);
        f.leaveAndReturn();
        f.sim.desktop.processes().waitForHangingChild();
        QVERIFY(f.monitor->isCheckingScreenRecording());

        // Half a second short of the limit, the probe still counts as running, and a return in
        // this time queues no second run.
        f.sim.scheduler.advance(SetupPermissionMonitor::probeTimeout - 0.5);
        QVERIFY(f.monitor->isCheckingScreenRecording());
        f.leaveAndReturn();
        QCOMPARE(f.actions("run ").size(), 1);

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("did not answer"));
        // Reaching the limit ends the check and logs an info message. The snapshot stays
        // ungranted.
        f.sim.scheduler.advance(0.5);
        QVERIFY(!f.monitor->isCheckingScreenRecording());
        // The child is ended at once, not when its own time limit would have run out in real time.
        QElapsedTimer ending;
        ending.start();
        f.monitor->probeQueue().waitForIdle();
        // Four seconds of wall time would be enough only if the child was ended at the timeout,
        // not left to time out by itself.
        QVERIFY2(ending.elapsed() < 4000, "the hung child was not ended when the probe timed out");
        f.sim.scheduler.runPending();
        // The end of the child is recorded only after its report reaches the scheduler.
        QCOMPARE(f.actions("end-child "), QStringList{"end-child /Applications/Quillora.app/Contents/MacOS/Quillora"});
        QVERIFY(!f.monitor->snapshot().screenRecording);

        // The queue is free again: the next return gets a fresh probe, and its answer counts.
        f.sim.desktop.processes().answerWith("granted\n");
        f.leaveAndReturn();
        f.monitor->probeQueue().waitForIdle();
        f.sim.scheduler.runPending();
        QCOMPARE(f.actions("run ").size(), 2);
        QCOMPARE(f.actions("open-new-instance").size(), 1);
        QCOMPARE(f.actions("terminate").size(), 1);
    }

    // Only an Exited outcome with status 0, whose output trimmed of surrounding white space is
    // exactly one "granted" line, counts as granted. Different case, a second line, no output, a
    // byte that is not valid UTF-8, a nonzero status, a failed start and a child ended at the time
    // limit all count as not granted.
    void probeAnswerIsReadStrictly_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("granted");
        const int exited = int(Outcome::Exited);
        QTest::newRow("granted line") << exited << 0 << QByteArray("granted\n") << true;
        QTest::newRow("white space around") << exited << 0 << QByteArray(" \t granted\r\n\n") << true;
        QTest::newRow("denied") << exited << 0 << QByteArray("denied\n") << false;
        QTest::newRow("other case") << exited << 0 << QByteArray("Granted\n") << false;
        QTest::newRow("two lines") << exited << 0 << QByteArray("granted\ngranted\n") << false;
        QTest::newRow("nothing printed") << exited << 0 << QByteArray() << false;
        QTest::newRow("undecodable bytes") << exited << 0 << QByteArray("granted\xff\n") << false;
        QTest::newRow("failing exit status") << exited << 1 << QByteArray("granted\n") << false;
        QTest::newRow("could not start") << int(Outcome::FailedToStart) << -1 << QByteArray() << false;
        QTest::newRow("ended after the time limit") << int(Outcome::Ended) << 0 << QByteArray("granted\n") << false;
    }

    void probeAnswerIsReadStrictly()
    {
        QFETCH(int, outcome);
        QFETCH(int, exitStatus);
        QFETCH(QByteArray, output);
        QFETCH(bool, granted);
        platform::ProcessRunResult result;
        // The outcome travels as an int in the data column and is cast back to the enum here.
        result.outcome = Outcome(outcome);
        result.exitStatus = exitStatus;
        result.standardOutput = output;
        QCOMPARE(SetupPermissions::isGrantedProbeAnswer(result), granted);
    }

    void programAnswersTheProbeWithOneLine_data()
    {
        QTest::addColumn<bool>("screenRecording");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("granted") << true << QByteArray("granted\n");
        QTest::newRow("denied") << false << QByteArray("denied\n");
    }

    void programAnswersTheProbeWithOneLine()
    {
        QFETCH(bool, screenRecording);
        QFETCH(QByteArray, expected);
        // Runs the built program itself, so the test skips when the environment does not name it.
        const QString executable = qEnvironmentVariable("QUILLORA_EXECUTABLE");
        if (executable.isEmpty())
            QSKIP("QUILLORA_EXECUTABLE names the built program when run through ctest");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject permissions{{"screenRecording", screenRecording}};
        // The scenario file holds {"permissions": {"screenRecording": <bool>}}, which the child
        // reads through QUILLORA_SCENARIO.
        file.write(QJsonDocument(QJsonObject{{"permissions", permissions}}).toJson());
        file.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLORA_SCENARIO"), scenario);
        // A platform plugin that does not exist: building any interface would abort the child.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        child.setProcessEnvironment(environment);
        child.start(executable, {SetupPermissions::probeFlag()});
        // Both waits allow 30 seconds so a slow start does not fail the test.
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The output must be exactly one line with its trailing newline and nothing else.
        QCOMPARE(child.readAllStandardOutput(), expected);
    }

    void probeModeStaysOutOfTheWayWithoutItsFlag()
    {
        bool asked = false;
        std::FILE* out = std::tmpfile();
        QVERIFY(out);
        const auto status = SetupPermissions::exitAfterProbeIfRequested(
            {QStringLiteral("--scenario"), QStringLiteral("x.json")}, [&] { return asked = true; }, out);
        QCOMPARE(status, std::nullopt);
        QVERIFY(!asked);
        QCOMPARE(std::ftell(out), 0L);
        std::fclose(out);
    }

    void privacyPaneFallsBackToTheSecondForm_data()
    {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QStringList>("expected");
        const QString first =
            QStringLiteral("open-url x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent");
        const QString second = QStringLiteral(
            "open-url x-apple.systempreferences:com.apple.Settings.PrivacySecurity.extension?Privacy_ListenEvent");
        QTest::newRow("first form opens") << QStringList() << QStringList{first};
        // The first form is refused, so the second, newer settings form is tried. Refused attempts
        // are still recorded.
        QTest::newRow("first form refused")
            << QStringList{"x-apple.systempreferences:com.apple.preference.security"} << QStringList{first, second};
        // This prefix matches both forms, so both are tried, and nothing else is recorded.
        QTest::newRow("both refused, quietly")
            << QStringList{"x-apple.systempreferences:"} << QStringList{first, second};
    }

    void privacyPaneFallsBackToTheSecondForm()
    {
        QFETCH(QStringList, refused);
        QFETCH(QStringList, expected);
        test::SimFixture sim;
        sim.desktop.urlOpener().setRefusedPrefixes(refused);
        SetupPermissions(sim.desktop.urlOpener()).openPrivacyPane(QStringLiteral("Privacy_ListenEvent"));
        QCOMPARE(sim.desktop.recorder().actions(), expected);
    }

    void trackpadPaneOpensOnce()
    {
        test::SimFixture sim;
        sim.desktop.urlOpener().setRefusedPrefixes({QStringLiteral("x-apple")});
        SetupPermissions(sim.desktop.urlOpener()).openTrackpadSettings();
        // The trackpad pane has no fallback: it is tried once, even though it is refused.
        QCOMPARE(sim.desktop.recorder().actions(),
                 QStringList{"open-url x-apple.systempreferences:com.apple.Trackpad-Settings.extension"});
    }

    void settingsAreOfferedOncePerStretchOfMissingPermissions()
    {
        const SetupPermissionSnapshot complete{true, true, true};
        const SetupPermissionSnapshot missing = allBut(SetupPermissionKind::accessibility);
        SetupPermissionPresentationState state;
        QList<bool> offered;
        for (const auto& s :
             {complete, missing, missing, allBut(SetupPermissionKind::inputMonitoring), complete, missing, complete})
            offered << state.shouldPresent(s);
        // The sheet is offered only on the first incomplete snapshot after a complete one. A
        // different missing permission within the same stretch does not offer it again, and a
        // complete snapshot starts a new stretch. The last complete snapshot also clears the
        // presented flag.
        QCOMPARE(offered, (QList<bool>{false, true, false, false, false, true, false}));
        QVERIFY(!state.presentedCurrentIncompleteEpisode);
    }
};

QTEST_GUILESS_MAIN(TestSetupPermissions)
#include "tst_setuppermissions.moc"
