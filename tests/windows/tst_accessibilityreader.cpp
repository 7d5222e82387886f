/*
 * These tests drive AccessibilityReader against the simulated accessibility layer. SimFixture
 * supplies the platform, WindowScenario launches applications and opens windows in it, and the
 * reader wraps the platform's accessibility object. They check three things: that making a reader
 * changes an application's messaging time-out, that a call running past that time-out marks only
 * its application as stopped answering until its next answer in time, and that the focused window
 * falls back to the main window. Blocking is measured through the simulator's blockedSeconds, so
 * no test waits in real time.
 */
#include "support/SimFixture.h"
#include "support/WindowScenario.h"
#include "windows/AccessibilityReader.h"

#include <QTest>

using namespace quillora;
using platform::AccessibilityError;

namespace {

// Notes with two windows (Ideas focused and main) and Mail with one, read through one reader.
struct Reading {
    // Members are set up in declaration order, so the fixture exists before the scenario and the
    // reader, and each application is launched before its windows are opened.
    test::SimFixture f;
    test::WindowScenario scenario{f};
    AccessibilityReader reader{*f.platform().accessibility};
    test::ScenarioApp notes = scenario.launch(QStringLiteral("Notes"));
    test::ScenarioApp mail = scenario.launch(QStringLiteral("Mail"));
    // Ideas is opened first and is the focused window when the tests begin.
    sim::SimAccessibility::OpenedWindow ideas = scenario.open(notes, QStringLiteral("Ideas"));
    sim::SimAccessibility::OpenedWindow drafts = scenario.open(notes, QStringLiteral("Drafts"));
    sim::SimAccessibility::OpenedWindow inbox = scenario.open(mail, QStringLiteral("Inbox"));

    sim::SimAccessibility& ax() { return scenario.ax(); }
};

} // namespace

class TestAccessibilityReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setsTheMessagingTimeoutWhenMade()
    {
        test::SimFixture f;
        test::WindowScenario scenario(f);
        const auto notes = scenario.launch(QStringLiteral("Notes"));
        QCOMPARE(scenario.ax().messagingTimeout(notes.pid()), sim::SimAccessibility::DefaultMessagingTimeout);
        AccessibilityReader reader(*f.platform().accessibility);
        // The time-out is changed for an application that was already running when the reader was
        // made.
        QCOMPARE(scenario.ax().messagingTimeout(notes.pid()), double(AccessibilityReader::MessagingTimeout));
    }

    void notesApplicationsThatStopAnswering_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("attribute read") << "read";
        QTest::newRow("attribute write") << "write";
        QTest::newRow("action") << "action";
        QTest::newRow("window-number lookup") << "number";
    }

    void notesApplicationsThatStopAnswering()
    {
        QFETCH(QString, call);
        Reading r;
        // The results are thrown away; each call is made only for its effect on the reader's note
        // of applications that stopped answering.
        auto ask = [&](sim::SimAccessibility::NodeID window) {
            const platform::AccessibilityElement element = r.ax().element(window);
            if (call == "read")
                r.reader.attribute<QString>(QStringLiteral("AXTitle"), element);
            else if (call == "write")
                r.reader.setAttribute(element, QStringLiteral("AXMain"), true);
            else if (call == "action")
                r.reader.performAction(element, QStringLiteral("AXRaise"));
            else
                r.reader.copyWindowServerID(element);
        };

        // Slow, but in time.
        r.ax().setResponseDelay(r.notes.pid(), 0.4);
        // A delay of 0.4 seconds is still inside the time-out.
        ask(r.ideas.element);
        QVERIFY(!r.reader.hasStoppedAnswering(r.notes.pid()));

        // Past the time-out the call gives up after one time-out, and only that application is
        // noted, also while another one answers.
        r.ax().setResponseDelay(r.notes.pid(), 60);
        r.ax().resetBlockedSeconds();
        ask(r.ideas.element);
        // Exactly one MessagingTimeout of blocking shows that the call gave up at the time-out
        // rather than waiting the whole 60 seconds.
        QCOMPARE(r.ax().blockedSeconds(), double(AccessibilityReader::MessagingTimeout));
        ask(r.inbox.element);
        QVERIFY(r.reader.hasStoppedAnswering(r.notes.pid()));
        QVERIFY(!r.reader.hasStoppedAnswering(r.mail.pid()));

        // An error is an answer too: the next call that comes back in time clears the note.
        r.ax().setResponseDelay(r.notes.pid(), 0);
        // With no delay, the call returns its error at once.
        r.ax().setFailure(r.notes.pid(), AccessibilityError::Failure);
        ask(r.drafts.element);
        QVERIFY(!r.reader.hasStoppedAnswering(r.notes.pid()));
    }

    void focusedWindowFallsBackToTheMainWindow()
    {
        Reading r;
        auto& ax = r.ax();
        const platform::AccessibilityElement notes = r.reader.application(r.notes.pid());
        QCOMPARE(r.reader.focusedWindow(notes), std::optional(ax.element(r.ideas.element)));
        // A window of 0 means the application reports no focused window.
        ax.setFocusedWindow(r.notes.pid(), 0);
        ax.setMainWindow(r.notes.pid(), r.drafts.element);
        QCOMPARE(r.reader.focusedWindow(notes), std::optional(ax.element(r.drafts.element)));
        ax.setMainWindow(r.notes.pid(), 0);
        QCOMPARE(r.reader.focusedWindow(notes), std::nullopt);

        // An application that let the first question run out of time is not asked the second.
        ax.setMainWindow(r.notes.pid(), r.drafts.element);
        ax.setResponseDelay(r.notes.pid(), 60);
        ax.resetBlockedSeconds();
        // The focused-window question runs out of time and the main window is never asked for, so
        // the blocking stays at one time-out rather than two.
        QCOMPARE(r.reader.focusedWindow(notes), std::nullopt);
        QCOMPARE(ax.blockedSeconds(), double(AccessibilityReader::MessagingTimeout));
    }
};

QTEST_GUILESS_MAIN(TestAccessibilityReader)
#include "tst_accessibilityreader.moc"
