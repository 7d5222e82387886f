/*
 * Tests the simulated Apple Events service. A Desktop fixture launches one scriptable application
 * that answers every event with its process ID, then clears the recorder. Table rows drive the
 * automation-permission states and check the returned status, the state afterwards, the send
 * result and the exact action log. The other tests answer a consent prompt raised on a second
 * thread, then arrange send errors, queued replies, a non-scriptable target and a terminated
 * target.
 */
#include "platform/sim/SimDesktop.h"

#include <QTest>

#include <future>

using namespace quillora;
using platform::AppleEventDescriptor;
using platform::AppleEvents;
using platform::fourCharCode;
using Automation = sim::SimAppleEvents::Automation;

Q_DECLARE_METATYPE(sim::SimAppleEvents::Automation)

namespace {

// Builds a fixed event addressed by process ID with a null direct parameter, which the recorder
// logs as spfy/PlPs null.
AppleEvents::Event eventTo(platform::ProcessID pid)
{
    AppleEvents::Event e;
    e.eventClass = fourCharCode("spfy");
    e.eventID = fourCharCode("PlPs");
    e.target = AppleEventDescriptor::processIDTarget(pid);
    e.setParameter(fourCharCode("----"), AppleEventDescriptor::null());
    return e;
}

// A standard reply whose ---- parameter is value; Echo returns it, and the tests compare replies
// against it.
AppleEvents::Event answer(qint32 value)
{
    auto reply = sim::SimAppleEventTarget::reply();
    reply.setParameter(fourCharCode("----"), AppleEventDescriptor::int32(value));
    return reply;
}

// A scriptable application that answers every event with its own process id.
struct Echo : sim::SimAppleEventTarget {
    explicit Echo(qint32 pid)
        : pid(pid)
    { }
    AppleEvents::Event handle(const AppleEvents::Event&) override { return answer(pid); }
    qint32 pid;
};

// Clearing the recorder after setup keeps the launch out of the action logs the tests compare.
struct Desktop {
    Desktop()
    {
        platform::RunningApplication app;
        app.bundleIdentifier = QStringLiteral("com.example.player");
        pid = desktop.workspace().launch(app);
        events().addTarget(pid, std::make_shared<Echo>(pid));
        desktop.recorder().clear();
    }
    sim::SimAppleEvents& events() { return desktop.appleEvents(); }
    // Asks about the fixture's target for any event class and ID; ask decides whether a consent
    // prompt may be shown.
    platform::OSStatus permission(bool ask)
    {
        return events().determinePermissionToAutomateTarget(AppleEventDescriptor::processIDTarget(pid),
                                                            AppleEvents::wildCard, AppleEvents::wildCard, ask);
    }

    sim::SimDesktop desktop;
    platform::ProcessID pid = 0;
};

} // namespace

class TestSimAppleEvents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void automationPermission_data()
    {
        QTest::addColumn<Automation>("state");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QVariant>("presetAnswer");
        QTest::addColumn<int>("status");
        QTest::addColumn<Automation>("stateAfter");
        QTest::addColumn<int>("sendStatus");

        // Rows give the starting state, whether to ask and the preset prompt answer, then the
        // expected status, state afterwards and send status. A refused state is never prompted,
        // and a prompt answer changes the stored state.
        QTest::newRow("granted") << Automation::granted << false << QVariant() << 0 << Automation::granted << 0;
        QTest::newRow("refused, even when asking")
            << Automation::refused << true << QVariant(true) << -1743 << Automation::refused << -1743;
        QTest::newRow("consent required, not asking")
            << Automation::consentRequired << false << QVariant(true) << -1744 << Automation::consentRequired << -1744;
        QTest::newRow("consent given") << Automation::consentRequired << true << QVariant(true) << 0
                                       << Automation::granted << 0;
        QTest::newRow("consent refused") << Automation::consentRequired << true << QVariant(false) << -1743
                                         << Automation::refused << -1743;
    }

    void automationPermission()
    {
        QFETCH(Automation, state);
        QFETCH(bool, ask);
        QFETCH(QVariant, presetAnswer);
        QFETCH(int, status);
        QFETCH(Automation, stateAfter);
        QFETCH(int, sendStatus);

        Desktop d;
        d.events().setAutomation(d.pid, state);
        // The invalid QVariant of the granted row becomes false, which matters only when a row
        // asks while consent is required.
        d.events().setConsentAnswer(d.pid, presetAnswer.toBool());
        QCOMPARE(d.permission(ask), status);
        QCOMPARE(d.events().automation(d.pid), stateAfter);
        // The send that follows shows that the state reached also governs delivery, and a reply is
        // compared only on success.
        const auto result = d.events().send(eventTo(d.pid), 0x13, 30);
        QCOMPARE(result.status, sendStatus);
        if (sendStatus == 0)
            QCOMPARE(result.reply, answer(d.pid));

        // The expected log holds the permission check with wildcard class and ID, a prompt line
        // only when one was shown, then the send with its mode and timeout.
        QStringList expected{
            QStringLiteral("automation-permission %1 ****/**** %2").arg(d.pid).arg(ask ? "ask" : "no-ask")};
        if (state == Automation::consentRequired && ask)
            expected.append(QStringLiteral("automation-prompt %1").arg(d.pid));
        expected.append(QStringLiteral("apple-event %1 spfy/PlPs null mode=0x13 timeout=30").arg(d.pid));
        QCOMPARE(d.desktop.recorder().actions(), expected);
    }

    // The asking thread blocks until the prompt is answered. waitForConsentPrompt returns once the
    // prompt appears, the future is still pending, and only answerConsentPrompt lets it finish
    // with 0 and the state granted.
    void consentPromptWaitsForTheUser()
    {
        Desktop d;
        d.events().setAutomation(d.pid, Automation::consentRequired);
        auto asking = std::async(std::launch::async, [&d] { return d.permission(true); });
        QVERIFY(d.events().waitForConsentPrompt(d.pid));
        // wait_for with zero seconds polls the future without blocking.
        QCOMPARE(asking.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        d.events().answerConsentPrompt(d.pid, true);
        QCOMPARE(asking.get(), 0);
        QCOMPARE(d.events().automation(d.pid), Automation::granted);
        QVERIFY(!d.events().waitForConsentPrompt(d.pid, 0)); // nothing asks any more
    }

    void faultsAndTargets()
    {
        Desktop d;
        auto& events = d.events();
        // Arranged send errors come back at once, without a reply; clearing one lets sends through.
        for (const int status : {-609, -1712, -600}) {
            events.setSendError(d.pid, status);
            QCOMPARE(events.send(eventTo(d.pid), 0x13, 30).status, status);
        }
        // Setting the error to 0 clears it, and the Echo target answers again.
        events.setSendError(d.pid, 0);
        QCOMPARE(events.send(eventTo(d.pid), 0x13, 30).reply, answer(d.pid));

        // Canned replies stand in for the next answers, in order.
        events.enqueueReply(d.pid, answer(1));
        events.enqueueReply(d.pid, sim::SimAppleEventTarget::errorReply(-1728));
        QCOMPARE(events.send(eventTo(d.pid), 0x13, 30).reply, answer(1));
        QCOMPARE(events.send(eventTo(d.pid), 0x13, 30).reply, sim::SimAppleEventTarget::errorReply(-1728));
        // Once the queue is empty, replies come from the Echo target again.
        QCOMPARE(events.send(eventTo(d.pid), 0x13, 30).reply, answer(d.pid));

        // A running process that is not scriptable does not handle the event; a gone one is not found.
        platform::RunningApplication plain;
        const auto plainPid = d.desktop.workspace().launch(plain);
        QCOMPARE(events.send(eventTo(plainPid), 0x13, 30).reply, sim::SimAppleEventTarget::errorReply(-1708));
        d.desktop.workspace().terminate(d.pid);
        QCOMPARE(events.send(eventTo(d.pid), 0x13, 30).status, -600);
        QCOMPARE(d.permission(false), -600);
        // A target given as text rather than a process ID gets the same status as the terminated
        // process.
        auto untargeted = eventTo(d.pid);
        untargeted.target = AppleEventDescriptor::text("com.example.player");
        QCOMPARE(events.send(untargeted, 0x13, 30).status, -600);
    }
};

QTEST_GUILESS_MAIN(TestSimAppleEvents)
#include "tst_simappleevents.moc"
