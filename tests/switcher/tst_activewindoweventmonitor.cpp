/*
 * Tests a monitor that calls back when the front application's windows may have changed. A fixture
 * launches Mail and Notes on a simulated desktop driven by a manual scheduler and records the time
 * of each callback. The cases check several behaviours: start asks for one refresh on the next
 * turn; bursts of workspace events collapse into one refresh 0.18 s after the last; window events
 * refresh at once; the accessibility observer follows the frontmost application; stop and
 * destruction drop every subscription.
 */
#include "support/SimFixture.h"
#include "support/WindowScenario.h"
#include "switcher/ActiveWindowEventMonitor.h"

#include <QTest>

#include <cmath>
#include <memory>

using namespace quillora;

namespace {

// A monitor on a desktop with two running applications, Mail in front. `changes` holds the
// times of each `onChange`, in seconds after the fixture was made.
struct MonitorFixture {
    MonitorFixture()
    {
        mail = scenario.launch(QStringLiteral("Mail"));
        notes = scenario.launch(QStringLiteral("Notes"));
        scenario.activate(mail);
        // Counted after the monitor is built but before start, so subscriptions() reports only
        // what start adds.
        baselineReceivers = workspace().signalReceiverCount();
        t0 = f.scheduler.uptime();
    }

    sim::SimWorkspace& workspace() { return f.desktop.workspace(); }
    sim::SimAccessibility& ax() { return f.desktop.accessibility(); }
    /// Subscriptions the monitor holds on the workspace.
    int subscriptions() { return workspace().signalReceiverCount() - baselineReceivers; }
    // Rounded to milliseconds so that sums like 0.4 + 0.18 match the expected lists exactly; for
    // example, 0.5800000001 becomes 0.58.
    double now() const { return std::round((f.scheduler.uptime() - t0) * 1000) / 1000; }

    test::SimFixture f;
    test::WindowScenario scenario{f};
    test::ScenarioApp mail;
    test::ScenarioApp notes;
    int baselineReceivers = 0;
    double t0 = 0;
    QList<double> changes;
    // Declared last, so f, t0 and changes already exist when the monitor is made; it captures this
    // and appends now() on each change.
    std::unique_ptr<ActiveWindowEventMonitor> monitor =
        std::make_unique<ActiveWindowEventMonitor>([this] { changes.append(now()); }, f.platform(), f.scheduler);
};

} // namespace

// Each case builds its own MonitorFixture, so no state passes between cases.
class TestActiveWindowEventMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startAsksForOneRefreshOnTheNextTurn_data()
    {
        QTest::addColumn<bool>("frontmost");
        QTest::newRow("an application in front") << true;
        QTest::newRow("no application in front") << false;
    }

    void startAsksForOneRefreshOnTheNextTurn()
    {
        QFETCH(bool, frontmost);
        MonitorFixture m;
        // With setFrontmost(0), no application is in front.
        if (!frontmost)
            m.workspace().setFrontmost(0);
        m.monitor->start();
        // The refresh does not come inside start but on the scheduler's next turn, and only once:
        // five more seconds bring no other.
        QVERIFY(m.changes.isEmpty());
        m.f.scheduler.runPending();
        QCOMPARE(m.changes, QList<double>{0});
        m.f.scheduler.advance(5);
        QCOMPARE(m.changes, QList<double>{0});
        QCOMPARE(m.monitor->observedProcessID(), frontmost ? std::optional(m.mail.pid()) : std::nullopt);
    }

    // A script of events, one a step: "<seconds after start> <event>". Events: "activate-mail",
    // "activate-notes", "launch", "hide", "unhide", "space", "created" and "focused" (window
    // events of Mail), "stop".
    void burstsEndInOneRefresh_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QList<double>>("changes"); // after start's own refresh, seconds after start

        // Each workspace event pushes the pending refresh back; the last one at 0.4 s plus the
        // 0.18 s delay gives 0.58.
        QTest::newRow("five workspace events 0.1 s apart: 0.18 s after the fifth")
            << QStringList{"0 activate-notes", "0.1 launch", "0.2 hide", "0.3 unhide", "0.4 space"}
            << QList<double>{0.58};
        // The window event's immediate refresh takes the place of the activation's delayed one, so
        // only 0.05 appears.
        QTest::newRow("a window created 0.05 s after an activation: at once")
            << QStringList{"0 activate-mail", "0.05 created"} << QList<double>{0.05};
        // focused asks for a refresh on the next turn, but the space switch on the same turn
        // delays it to 0 + 0.18.
        QTest::newRow("a workspace event moves a pending immediate refresh back")
            << QStringList{"0 focused", "0 space"} << QList<double>{0.18};
        // The events are 0.5 s apart, which exceeds 0.18, so the first refresh fires at 0.18 and
        // the activation's at 0.5 + 0.18 = 0.68.
        QTest::newRow("events further apart than the delay each refresh")
            << QStringList{"0 space", "0.5 activate-notes"} << QList<double>{0.18, 0.68};
        QTest::newRow("stop with a refresh pending: none") << QStringList{"0 launch", "0.1 stop"} << QList<double>{};
        QTest::newRow("window events after stop: none") << QStringList{"0 stop", "0.1 focused"} << QList<double>{};
    }

    void burstsEndInOneRefresh()
    {
        QFETCH(QStringList, script);
        QFETCH(QList<double>, changes);
        MonitorFixture m;
        m.monitor->start();
        m.f.scheduler.runPending();
        m.changes.clear();
        // Script times count from here, after start's own refresh has been delivered and cleared.
        const double start = m.now();
        for (const QString& step : std::as_const(script)) {
            const double at = step.section(u' ', 0, 0).toDouble();
            const QString event = step.section(u' ', 1);
            // Events at the same time happen on the same turn.
            if (const double wait = start + at - m.now(); wait > 0)
                m.f.scheduler.advance(wait);
            if (event == QLatin1String("activate-mail"))
                m.scenario.activate(m.mail);
            else if (event == QLatin1String("activate-notes"))
                m.scenario.activate(m.notes);
            else if (event == QLatin1String("launch"))
                m.scenario.launch(QStringLiteral("Maps"));
            else if (event == QLatin1String("hide"))
                m.workspace().setHidden(m.notes.pid(), true);
            else if (event == QLatin1String("unhide"))
                m.workspace().setHidden(m.notes.pid(), false);
            else if (event == QLatin1String("space"))
                m.workspace().switchSpace();
            else if (event == QLatin1String("created"))
                m.ax().postNotification(m.mail.pid(), QStringLiteral("AXWindowCreated"));
            else if (event == QLatin1String("focused"))
                m.ax().postNotification(m.mail.pid(), QStringLiteral("AXFocusedWindowChanged"));
            else if (event == QLatin1String("stop"))
                m.monitor->stop();
            else
                QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
        }
        // Two seconds is past every delay in the rows, so every pending refresh has fired before
        // the comparison.
        m.f.scheduler.advance(2);
        // Moves each recorded time from fixture creation to script start, rounded to milliseconds
        // like now().
        for (double& time : m.changes)
            time = std::round((time - start) * 1000) / 1000;
        QCOMPARE(m.changes, changes);
    }

    void startAndStopAreIdempotent()
    {
        MonitorFixture m;
        m.monitor->stop(); // stopped already: nothing to undo
        QCOMPARE(m.subscriptions(), 0);

        m.monitor->start();
        m.monitor->start();
        // The second start adds nothing: six workspace subscriptions and one observer remain, as
        // after a single start.
        QCOMPARE(m.subscriptions(), 6);
        QCOMPARE(m.ax().createdObserverCount(), 1);
        // The observer asks for the three window notifications on the application, in this order.
        const QString pid = QString::number(m.mail.pid());
        QCOMPARE(m.f.desktop.recorder().actionsWithPrefix("ax-observer"),
                 (QStringList{"ax-observer-create " + pid, "ax-observer-add " + pid + " AXFocusedWindowChanged",
                              "ax-observer-add " + pid + " AXMainWindowChanged",
                              "ax-observer-add " + pid + " AXWindowCreated"}));
        m.f.scheduler.runPending();
        // Two starts still give a single refresh.
        QCOMPARE(m.changes.size(), 1);

        m.monitor->stop();
        m.monitor->stop();
        // After stopping twice there are no subscriptions and no live observer.
        QCOMPARE(m.subscriptions(), 0);
        QCOMPARE(m.ax().liveObserverCount(), 0);
        QVERIFY(!m.monitor->isRunning());
        QCOMPARE(m.monitor->observedProcessID(), std::nullopt);

        // The monitor can start again after stop, resubscribing and creating a new observer.
        m.monitor->start();
        QCOMPARE(m.subscriptions(), 6);
        QCOMPARE(m.ax().liveObserverCount(), 1);
    }

    void observerFollowsTheFrontmostApplication()
    {
        MonitorFixture m;
        auto& ax = m.ax();
        m.monitor->start();
        m.f.scheduler.runPending();
        m.changes.clear();
        QCOMPARE(m.monitor->observedProcessID(), m.mail.pid());

        // Activating the observed application keeps its observer, and still refreshes.
        m.scenario.activate(m.mail);
        QCOMPARE(ax.createdObserverCount(), 1);
        // 0.18 s is the refresh delay after a workspace event, as in the script rows.
        m.f.scheduler.advance(0.18);
        QCOMPARE(m.changes.size(), 1);

        // An activation moves the observer; only the new front application's events count.
        m.scenario.activate(m.notes);
        QCOMPARE(m.monitor->observedProcessID(), m.notes.pid());
        QCOMPARE(ax.liveObserverCount(m.mail.pid()), 0);
        QCOMPARE(ax.liveObserverCount(m.notes.pid()), 1);
        // The counts postNotification returns show that Mail's events now reach no observer and
        // Notes' reach one.
        QCOMPARE(ax.postNotification(m.mail.pid(), QStringLiteral("AXWindowCreated")), 0);
        QCOMPARE(ax.postNotification(m.notes.pid(), QStringLiteral("AXMainWindowChanged")), 1);

        // An activation that does not name its application follows the frontmost one.
        m.workspace().setFrontmostWithoutApplication(m.mail.pid());
        QCOMPARE(m.monitor->observedProcessID(), m.mail.pid());
        QCOMPARE(ax.liveObserverCount(), 1);

        // The frontmost application quits and none follows: detached. Another comes forward:
        // attached to it.
        m.workspace().terminate(m.mail.pid());
        QCOMPARE(m.monitor->observedProcessID(), std::nullopt);
        QCOMPARE(ax.liveObserverCount(), 0);
        m.scenario.activate(m.notes);
        QCOMPARE(m.monitor->observedProcessID(), m.notes.pid());
        QCOMPARE(ax.liveObserverCount(), 1);
    }

    void withoutTrustOnlyWorkspaceEventsCount()
    {
        MonitorFixture m;
        // With accessibility trust off, no observer is created, yet activations still refresh
        // after the delay.
        m.f.desktop.permissions().setAccessibility(false);
        m.monitor->start();
        m.f.scheduler.runPending();
        m.changes.clear();
        m.scenario.activate(m.notes);
        m.f.scheduler.advance(0.18);
        QCOMPARE(m.changes.size(), 1);
        QCOMPARE(m.ax().createdObserverCount(), 0);
        QCOMPARE(m.monitor->observedProcessID(), std::nullopt);

        // Trust granted takes effect at the next application change.
        m.f.desktop.permissions().setAccessibility(true);
        // Granting trust alone changes nothing. Hiding Mail is the application change that
        // attaches the observer to Notes, which is in front.
        QCOMPARE(m.monitor->observedProcessID(), std::nullopt);
        m.workspace().setHidden(m.mail.pid(), true);
        QCOMPARE(m.monitor->observedProcessID(), m.notes.pid());
    }

    void failuresOfTheObserverLeaveOnlyThatPartOut()
    {
        MonitorFixture m;
        auto& ax = m.ax();
        // Creation fails: detached until the next workspace event, even once it would succeed.
        ax.setObserverCreationFailure(platform::AccessibilityError::Failure);
        m.monitor->start();
        QCOMPARE(m.monitor->observedProcessID(), std::nullopt);
        ax.setObserverCreationFailure(std::nullopt);
        // Even a second later, with creation working again, nothing retries.
        m.f.scheduler.advance(1);
        QCOMPARE(m.monitor->observedProcessID(), std::nullopt);
        QCOMPARE(ax.postNotification(m.mail.pid(), QStringLiteral("AXFocusedWindowChanged")), 0);

        // A rejected registration only silences that notification.
        ax.setNotificationRejected(m.mail.pid(), QStringLiteral("AXWindowCreated"),
                                   platform::AccessibilityError::NotificationUnsupported);
        // A space switch is a workspace event, so the monitor tries again and attaches to Mail.
        m.workspace().switchSpace();
        QCOMPARE(m.monitor->observedProcessID(), m.mail.pid());
        m.f.scheduler.advance(1);
        // Clearing after advancing drops the space switch's own delayed refresh, so only the focus
        // event's refresh is counted.
        m.changes.clear();
        QCOMPARE(ax.postNotification(m.mail.pid(), QStringLiteral("AXWindowCreated")), 0);
        QCOMPARE(ax.postNotification(m.mail.pid(), QStringLiteral("AXFocusedWindowChanged")), 1);
        // The accepted notification's refresh comes on the next turn, without the delay.
        m.f.scheduler.runPending();
        QCOMPARE(m.changes.size(), 1);
    }

    void destructionLeavesNothingBehind()
    {
        MonitorFixture m;
        m.monitor->start();
        m.scenario.activate(m.notes); // a refresh pending
        // Destroyed with a refresh pending: afterwards there is no subscription, no observer, and
        // no callback even a second later.
        m.monitor.reset();
        QCOMPARE(m.subscriptions(), 0);
        QCOMPARE(m.ax().liveObserverCount(), 0);
        QCOMPARE(m.ax().postNotification(m.notes.pid(), QStringLiteral("AXWindowCreated")), 0);
        m.f.scheduler.advance(1);
        QVERIFY(m.changes.isEmpty());
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(TestActiveWindowEventMonitor)
#include "tst_activewindoweventmonitor.moc"
