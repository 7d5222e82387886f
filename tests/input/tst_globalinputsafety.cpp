/*
 * Tests GlobalInputSafety, the gate that event taps trip when the system disables them, and
 * GlobalInputRecoveryController, which retries after a timeout. A trip closes the gate at once but
 * logs and posts globalInputSafetyDidTrip only when the scheduler runs, and trips only ever raise
 * the recorded failure, from none to timeout to user input. On update, while a timeout is recorded
 * and interception is possible, the controller schedules a single recovery whose delay doubles
 * from 1 s up to 30 s. When the delay expires it asks the eligibility callback, and if allowed
 * clears the failure and calls the recovery callback. Everything runs on the simulated scheduler,
 * so time moves only through runPending and advance.
 */
#include "common/Notifications.h"
#include "input/GlobalInputRecoveryController.h"
#include "input/GlobalInputSafety.h"
#include "input/GlobalInputSafetyPolicy.h"
#include "input/KeyEventCodes.h"
#include "support/SimFixture.h"

#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using namespace quillora;
using Reason = GlobalInputSafety::FailureReason;

namespace {

// The two tap-disabled types are the trips the gate counts; kKeyDown stands for any other event
// type, which trip must ignore.
constexpr quint32 kTimeout = KeyEventType::tapDisabledByTimeout;
constexpr quint32 kUserInput = KeyEventType::tapDisabledByUserInput;
constexpr quint32 kKeyDown = KeyEventType::keyDown;

/// A gate on the simulated desktop's scheduler, counting the trip announcements it makes.
struct GateFixture : test::SimFixture {
    // safety is declared first, so it exists before the observation. Holding the observation as a
    // member keeps it for the fixture's lifetime, and its lambda counts each delivered
    // announcement.
    GateFixture()
        : safety(scheduler, notifications),
          tripObservation(notifications.observe(Notifications::globalInputSafetyDidTrip(), nullptr,
                                                [this](const Notification&) { ++tripNotifications; }))
    { }

    GlobalInputSafety safety;
    NotificationCenter::Observation tripObservation;
    int tripNotifications = 0;
};

/// The gate with a recovery controller whose eligibility the test decides.
struct RecoveryFixture : GateFixture {
    // The eligibility callback counts each time it is asked and answers from eligible, which tests
    // change between calls; the recovery callback only counts. The scheduler fills both of the
    // controller's time parameters.
    RecoveryFixture()
        : controller(
            safety,
            [this] {
                ++eligibilityChecks;
                return eligible;
            },
            [this] { ++recoveries; }, scheduler, scheduler)
    { }

    /// A tap times out; the announcement is delivered.
    void timeOut()
    {
        // runPending delivers the announcement and its critical log line, which callers must
        // expect with ignoreMessage.
        safety.trip(kTimeout, QStringLiteral("Keymap"));
        scheduler.runPending();
    }

    bool eligible = true;
    int eligibilityChecks = 0;
    int recoveries = 0;
    // Declared last, so it is built after the counters and flag its callbacks read, and destroyed
    // before them.
    GlobalInputRecoveryController controller;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<Reason>)

class TestGlobalInputSafety : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The gate closes inside trip itself, while the log line and the notification appear only once
    // the scheduler runs.
    void timeoutTripClosesTheGateLogsAndAnnouncesOnALaterTurn()
    {
        GateFixture f;
        f.safety.setEnabled(true);

        f.safety.trip(kTimeout, QStringLiteral("Launcher"));
        QVERIFY(!f.safety.isEnabled());
        QCOMPARE(f.safety.failure(), std::optional<Reason>(Reason::timeout));
        QCOMPARE(f.tripNotifications, 0); // the tapping callback never waits for observers

        QTest::ignoreMessage(QtCriticalMsg, "Input suspended: tap=Launcher reason=timeout");
        f.scheduler.runPending();
        QCOMPARE(f.tripNotifications, 1);
    }

    // Each row trips the given event types in order. The failure only rises from timeout to user
    // input, and an announcement is made only when the recorded failure changes, so a repeated or
    // lower reason stays silent.
    void tripSequencesOnlyUpgradeTheFailure_data()
    {
        QTest::addColumn<QList<quint32>>("trips");
        QTest::addColumn<std::optional<Reason>>("failure");
        QTest::addColumn<int>("announcements");

        QTest::newRow("user input") << QList<quint32>{kUserInput} << std::optional<Reason>(Reason::userInput) << 1;
        QTest::newRow("two timeouts announce once")
            << QList<quint32>{kTimeout, kTimeout} << std::optional<Reason>(Reason::timeout) << 1;
        QTest::newRow("user input after timeout upgrades and announces again")
            << QList<quint32>{kTimeout, kUserInput} << std::optional<Reason>(Reason::userInput) << 2;
        QTest::newRow("timeout after user input changes nothing")
            << QList<quint32>{kUserInput, kTimeout} << std::optional<Reason>(Reason::userInput) << 1;
        QTest::newRow("user input twice")
            << QList<quint32>{kUserInput, kUserInput} << std::optional<Reason>(Reason::userInput) << 1;
        QTest::newRow("other event types are ignored")
            << QList<quint32>{kKeyDown, 0u, 0xFFFFFFFDu} << std::optional<Reason>() << 0;
    }

    void tripSequencesOnlyUpgradeTheFailure()
    {
        QFETCH(QList<quint32>, trips);
        QFETCH(std::optional<Reason>, failure);
        QFETCH(int, announcements);

        GateFixture f;
        for (const quint32 type : trips) {
            // Reopens the gate before every trip, so each trip meets an open gate.
            f.safety.setEnabled(true);
            f.safety.trip(type, QStringLiteral("WindowSwitcher"));
        }
        // Every tap-disabled trip closes the gate, also one that records nothing new.
        QCOMPARE(f.safety.isEnabled(), !failure.has_value());
        // One critical log line is expected per announcement; an unexpected extra one would fail
        // the test.
        for (int i = 0; i < announcements; ++i)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended: tap=WindowSwitcher"));
        f.scheduler.runPending();
        QCOMPARE(f.safety.failure(), failure);
        QCOMPARE(f.tripNotifications, announcements);
    }

    // Columns: the failure recorded by a trip, the reason passed to resetFailure, its expected
    // return, and the failure left afterwards. A given reason clears only the same reason; no
    // reason clears any failure and answers true even when none was recorded.
    void resetFailureClearsOnlyAMatchingReason_data()
    {
        QTest::addColumn<std::optional<Reason>>("recorded");
        QTest::addColumn<std::optional<Reason>>("asked");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<std::optional<Reason>>("after");

        const std::optional<Reason> none;
        const std::optional<Reason> timeout = Reason::timeout;
        const std::optional<Reason> userInput = Reason::userInput;
        QTest::newRow("timeout asked, user input kept") << userInput << timeout << false << userInput;
        QTest::newRow("timeout asked, timeout cleared") << timeout << timeout << true << none;
        QTest::newRow("reason asked with nothing recorded") << none << timeout << false << none;
        QTest::newRow("no reason clears user input") << userInput << none << true << none;
        QTest::newRow("no reason with nothing recorded still answers true") << none << none << true << none;
    }

    void resetFailureClearsOnlyAMatchingReason()
    {
        QFETCH(std::optional<Reason>, recorded);
        QFETCH(std::optional<Reason>, asked);
        QFETCH(bool, answer);
        QFETCH(std::optional<Reason>, after);

        GateFixture f;
        if (recorded) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
            f.safety.trip(*recorded == Reason::timeout ? kTimeout : kUserInput, QStringLiteral("Keymap"));
        }
        f.scheduler.runPending();

        QCOMPARE(f.safety.resetFailure(asked), answer);
        QCOMPARE(f.safety.failure(), after);
        QVERIFY(!f.safety.isEnabled()); // only the shell opens the gate again
    }

    // setEnabledUnlessFailed answers whether the gate ends open. It is true when enabling a gate
    // with no failure, false while a failure is recorded, and false when asked to disable.
    void theShellsSwitchNeverOpensAGateThatHoldsAFailure()
    {
        GateFixture f;
        QVERIFY(f.safety.setEnabledUnlessFailed(true));
        QVERIFY(f.safety.isEnabled());

        QTest::ignoreMessage(QtCriticalMsg, "Input suspended: tap=Keymap reason=timeout");
        f.safety.trip(kTimeout, QStringLiteral("Keymap"));
        f.scheduler.runPending();
        QVERIFY(!f.safety.setEnabledUnlessFailed(true));
        QVERIFY(!f.safety.isEnabled());

        QVERIFY(f.safety.resetFailure());
        QVERIFY(!f.safety.setEnabledUnlessFailed(false));
        QVERIFY(f.safety.setEnabledUnlessFailed(true));
    }

    // 8 threads trip 1600 times in all while reading state. After they join, one runPending on
    // this thread logs once and delivers a single announcement, and the state is closed with a
    // timeout.
    void tripsFromManyThreadsAnnounceOnceOnTheMainThread()
    {
        GateFixture f;
        f.safety.setEnabled(true);
        std::vector<std::thread> taps;
        for (int i = 0; i < 8; ++i)
            taps.emplace_back([&f] {
                for (int n = 0; n < 200; ++n) {
                    f.safety.trip(kTimeout, QStringLiteral("KeyboardControls"));
                    (void)f.safety.state();
                }
            });
        for (auto& tap : taps)
            tap.join();
        QTest::ignoreMessage(QtCriticalMsg, "Input suspended: tap=KeyboardControls reason=timeout");
        f.scheduler.runPending();
        QCOMPARE(f.tripNotifications, 1);
        QCOMPARE(f.safety.state(), (GlobalInputSafety::State{false, Reason::timeout}));
    }

    // True for no application, an empty identifier, or one of the five listed identifiers, matched
    // exactly. A different letter case, or a longer identifier sharing a prefix, counts as not
    // frontmost.
    void permissionInterfacesAreRecognisedExactly_data()
    {
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<bool>("frontmost");

        QTest::newRow("no frontmost application") << std::optional<QString>() << true;
        QTest::newRow("application without identifier") << std::optional<QString>(QString()) << true;
        QTest::newRow("system settings") << std::optional<QString>("com.apple.systempreferences") << true;
        QTest::newRow("security agent") << std::optional<QString>("com.apple.SecurityAgent") << true;
        QTest::newRow("notification centre") << std::optional<QString>("com.apple.UserNotificationCenter") << true;
        QTest::newRow("login window") << std::optional<QString>("com.apple.loginwindow") << true;
        QTest::newRow("core services agent") << std::optional<QString>("com.apple.CoreServicesUIAgent") << true;
        QTest::newRow("finder") << std::optional<QString>("com.apple.finder") << false;
        QTest::newRow("system settings in another case")
            << std::optional<QString>("com.apple.SystemPreferences") << false;
        QTest::newRow("prefix of an identifier") << std::optional<QString>("com.apple.loginwindow.helper") << false;
    }

    void permissionInterfacesAreRecognisedExactly()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(bool, frontmost);
        QCOMPARE(GlobalInputSafetyPolicy::isPermissionUIFrontmost(identifier), frontmost);
    }

    // Seven timeouts in a row, each recovered. Delays double from 1 s, and 16 doubled is 32, which
    // the cap cuts to 30. Every recovery clears the failure, and consecutiveAttempts ends at the
    // controller's maximum.
    void recoveryDelaysGrowAndCapAt30Seconds()
    {
        RecoveryFixture f;
        QList<double> delays;
        for (int i = 0; i < 7; ++i) {
            QTest::ignoreMessage(QtInfoMsg, "Recovering global input after event-tap timeout");
            QTest::ignoreMessage(QtCriticalMsg, "Input suspended: tap=Keymap reason=timeout");
            f.timeOut();
            f.controller.update(true);
            QVERIFY(f.controller.hasPendingRecovery());
            delays.append(f.scheduler.nextDueIn());
            f.scheduler.advance(delays.last());
            QVERIFY(!f.controller.hasPendingRecovery());
            QCOMPARE(f.safety.failure(), std::optional<Reason>());
        }
        QCOMPARE(delays, (QList<double>{1, 2, 4, 8, 16, 30, 30}));
        QCOMPARE(f.recoveries, 7);
        QCOMPARE(f.controller.consecutiveAttempts(), GlobalInputRecoveryController::maximumConsecutiveAttempts);
    }

    // After two quick recoveries the next delay would be 4 s. A quiet spell of 60 s or more before
    // the next timeout starts over at 1 s, while 59.5 s keeps 4 s.
    void aQuietMinuteStartsTheSeriesAgain_data()
    {
        QTest::addColumn<double>("quiet");
        QTest::addColumn<double>("delay");
        QTest::newRow("just under a minute keeps the series") << 59.5 << 4.0;
        QTest::newRow("a full minute starts over") << 60.0 << 1.0;
        QTest::newRow("longer starts over") << 600.0 << 1.0;
    }

    void aQuietMinuteStartsTheSeriesAgain()
    {
        QFETCH(double, quiet);
        QFETCH(double, delay);

        RecoveryFixture f;
        // Three timeouts log three critical lines, but only the first two recoveries run before
        // the check, so only two info lines.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Recovering"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Recovering"));
        for (int i = 0; i < 2; ++i) { // two quick recoveries: the next would wait 4 s
            f.timeOut();
            f.controller.update(true);
            f.scheduler.advance(f.scheduler.nextDueIn());
        }
        f.scheduler.advance(quiet);
        f.timeOut();
        f.controller.update(true);
        QCOMPARE(f.scheduler.nextDueIn(), delay);
    }

    // update while a recovery is pending neither adds a second one nor restarts its timer. 0.6 s
    // into the 1 s delay it is still due in 0.4 s, and eligibility is asked only once, when it
    // fires.
    void aPendingRecoveryIsNeitherRescheduledNorDelayed()
    {
        RecoveryFixture f;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        f.timeOut();
        f.controller.update(true);
        f.scheduler.advance(0.6);
        f.controller.update(true);
        f.controller.update(true);
        QCOMPARE(f.scheduler.pendingCount(), 1);
        QCOMPARE(f.scheduler.nextDueIn(), 0.4);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Recovering"));
        f.scheduler.advance(10);
        QCOMPARE(f.recoveries, 1);
        QCOMPARE(f.eligibilityChecks, 1);
    }

    void recoveryIsCancelledWhenItCannotOrMustNotRun_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("interception no longer possible") << "cannot intercept";
        QTest::newRow("the failure became user input") << "user input";
        QTest::newRow("the shell cleared the failure") << "cleared";
        QTest::newRow("the controller went away") << "destroyed";
    }

    // A second controller, owned here so it can be destroyed, does the scheduling; the fixture's
    // own controller is never updated and schedules nothing. Each row removes the reason to
    // recover, and the pending recovery must be cancelled and never run.
    void recoveryIsCancelledWhenItCannotOrMustNotRun()
    {
        QFETCH(QString, what);

        RecoveryFixture f;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        f.timeOut();
        auto controller = std::make_unique<GlobalInputRecoveryController>(
            f.safety, [&f] { return f.eligible; }, [&f] { ++f.recoveries; }, f.scheduler, f.scheduler);
        controller->update(true);
        QCOMPARE(f.scheduler.pendingCount(), 1);

        if (what == "cannot intercept") {
            controller->update(false);
        } else if (what == "user input") {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
            f.safety.trip(kUserInput, QStringLiteral("Keymap"));
            f.scheduler.runPending();
            // A user-input failure is not recovered automatically, even with interception
            // possible.
            controller->update(true); // never retried, even with input otherwise allowed
        } else if (what == "cleared") {
            f.safety.resetFailure();
            controller->update(true);
        } else {
            controller.reset();
        }
        QCOMPARE(f.scheduler.pendingCount(), 0);
        if (controller)
            QVERIFY(!controller->hasPendingRecovery());
        f.scheduler.advance(60);
        QCOMPARE(f.recoveries, 0);
    }

    // An ineligible recovery changes nothing when it fires: the failure stays, no attempt is
    // counted and nothing stays pending. The next update therefore starts again from the first
    // delay.
    void anIneligibleRecoveryLeavesEverythingAsItWas()
    {
        RecoveryFixture f;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        f.timeOut();
        f.eligible = false;
        f.controller.update(true);
        f.scheduler.advance(1);
        QCOMPARE(f.eligibilityChecks, 1);
        QCOMPARE(f.recoveries, 0);
        QCOMPARE(f.safety.failure(), std::optional<Reason>(Reason::timeout));
        QCOMPARE(f.controller.consecutiveAttempts(), 0);
        QVERIFY(!f.controller.lastAttempt());
        QVERIFY(!f.controller.hasPendingRecovery());

        // The next evaluation tries again with the same first delay.
        f.eligible = true;
        f.controller.update(true);
        QCOMPARE(f.scheduler.nextDueIn(), 1.0);
    }

    // The user-input trip comes before the 1 s delay expires. When the timer fires it must leave
    // that failure in place and count no attempt.
    void aFailureTurnedUserInputWhileWaitingIsNotCleared()
    {
        RecoveryFixture f;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Input suspended"));
        f.timeOut();
        f.controller.update(true);
        // The user's input disables a tap before the recovery fires, and the shell has not yet
        // re-evaluated.
        f.safety.trip(kUserInput, QStringLiteral("Launcher"));
        f.scheduler.advance(1);
        QCOMPARE(f.safety.failure(), std::optional<Reason>(Reason::userInput));
        QCOMPARE(f.recoveries, 0);
        QCOMPARE(f.controller.consecutiveAttempts(), 0);
    }
};

// No GUI is needed. The class is declared in this .cpp, so its moc output is included here.
QTEST_GUILESS_MAIN(TestGlobalInputSafety)
#include "tst_globalinputsafety.moc"
