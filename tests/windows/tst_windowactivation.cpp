/*
 * Tests how one window of another application is activated, and the rule that picks a Window-menu
 * item for a title. Each activation case builds a Road: a simulated Mail with Inbox and Drafts
 * open and this program in front, with the action recorder emptied. The test calls
 * windowActivation.activate and checks the recorded accessibility and workspace actions right
 * away. It then drains the simulated scheduler with runToEnd to see the retries and the delayed
 * pointer move. The selection cases pass WindowMenuActivationPolicy::selection groups of menu
 * items and compare the chosen group and item index.
 */
#include "support/WindowServiceFixture.h"
#include "windows/WindowMenuActivationPolicy.h"

#include <QTest>

#include <cmath>

using namespace quillora;
using platform::AccessibilityError;
using Spec = sim::SimAccessibility::WindowSpec;
using Groups = QList<QList<WindowMenuItemDescriptor>>;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<quillora::WindowMenuItemSelection>)

namespace {

// Builds a menu-item descriptor; leaving the identifier empty makes it a plain entry rather than a
// window entry.
WindowMenuItemDescriptor item(const QString& title, std::optional<QString> identifier = std::nullopt)
{
    return WindowMenuItemDescriptor{title, identifier};
}

// Carries the makeKeyAndOrderFront: identifier, which the selection cases expect to beat a plain
// item of the same title.
WindowMenuItemDescriptor windowEntry(const QString& title)
{
    return item(title, QStringLiteral("makeKeyAndOrderFront:"));
}

// Mail with two windows, Inbox (focused) and Drafts, and this program in front.
struct Road : test::WindowServiceFixture {
    // Members are initialised in declaration order, so mail is launched before inbox and drafts
    // are opened in it.
    test::ScenarioApp mail = scenario.launch(QStringLiteral("Mail"));
    sim::SimAccessibility::OpenedWindow inbox =
        scenario.open(mail, QStringLiteral("Inbox"), QRectF(100, 100, 800, 600));
    sim::SimAccessibility::OpenedWindow drafts =
        scenario.open(mail, QStringLiteral("Drafts"), QRectF(300, 200, 600, 400));

    Road()
    {
        // Puts this program back in front after the launches and clears the recorder, so each
        // test's recorded actions begin with the activation itself.
        f.desktop.workspace().setFrontmost(f.desktop.workspace().currentApplication().processID);
        f.desktop.recorder().clear();
    }

    sim::SimAccessibility& ax() { return scenario.ax(); }

    // Returns the first window in Mail's listing whose title matches exactly, or a default
    // KeymapWindow when none does.
    KeymapWindow listed(const QString& title)
    {
        for (const auto& w : listing.windows(mail.running, mail.item))
            if (w.title == title)
                return w;
        return {};
    }

    /// Runs the road to its end; returns the seconds it took.
    double runToEnd()
    {
        const double start = f.scheduler.uptime();
        // Advances to each next due time until nothing is pending, so chained retries all run; the
        // result is rounded because summing 0.05 steps in doubles can give values such as
        // 0.15000000000000002.
        while (f.scheduler.pendingCount() > 0)
            f.scheduler.advance(f.scheduler.nextDueIn());
        return std::round((f.scheduler.uptime() - start) * 1000) / 1000; // whole milliseconds
    }

    QStringList raiseSteps(quint32 number) const
    {
        // The four steps a successful raise records for one window, in this order: un-minimise,
        // make main, focus, then AXRaise.
        const QString w = QStringLiteral("window %1 ").arg(number);
        return {w + "AXMinimized false", w + "AXMain true", w + "AXFocused true", w + "AXRaise"};
    }

    QStringList actions()
    {
        QStringList out;
        // take() empties the recorder; the first word is stripped only from ax-set and ax-action
        // entries, so "ax-action window 5 AXRaise" becomes "window 5 AXRaise" while entries such
        // as yield-activation keep their full text.
        for (QString a : f.desktop.recorder().take()) {
            if (a.startsWith("ax-set ") || a.startsWith("ax-action "))
                a = a.section(' ', 1);
            out << a;
        }
        return out;
    }

    // Matches the prefix against the unstripped recorded text, so callers write the "ax-action "
    // word themselves.
    int count(const QString& prefix) { return f.desktop.recorder().actionsWithPrefix(prefix).size(); }

    bool isActive() const
    {
        // True only when some application is frontmost and its process is Mail's.
        const auto front = const_cast<Road*>(this)->f.desktop.workspace().frontmostApplication();
        return front && front->processID == mail.pid();
    }
};

} // namespace

class TestWindowActivation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void focusedWindowIsReachedInOneAttempt()
    {
        Road r;
        const KeymapWindow inbox = r.listed("Inbox");
        const platform::ProcessID self = r.f.desktop.workspace().currentApplication().processID;
        // Inbox is already focused, so one attempt finishes the job and no retry is left pending.
        r.windowActivation.activate(inbox, r.mail.running, false);

        // The activation first yields to Mail and then activates it from this program's process
        // with all windows; later tests skip these two entries with mid(2).
        const QStringList expected =
            QStringList{QStringLiteral("yield-activation %1").arg(r.mail.pid()),
                        QStringLiteral("activate-from %1 %2 all-windows").arg(r.mail.pid()).arg(self)}
            + r.raiseSteps(r.inbox.number);
        QCOMPARE(r.actions(), expected);
        QVERIFY(r.isActive());
        QCOMPARE(r.f.scheduler.pendingCount(), 0);
    }

    void anotherWindowIsRaisedAndThePointerCentred()
    {
        Road r;
        // The last argument asks for the pointer to be centred; Drafts spans 300..900 by 200..600,
        // so its centre is 600,400.
        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, true);
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), r.drafts.element);
        QCOMPARE(r.actions().mid(2), r.raiseSteps(r.drafts.number));

        // The pointer follows 0.05 s later, in the middle of the window.
        QCOMPARE(r.f.scheduler.nextDueIn(), 0.05);
        r.runToEnd();
        QCOMPARE(r.actions(), (QStringList{"warp-pointer 600,400", "post-mouse-moved 600,400"}));
        QCOMPARE(r.f.desktop.displays().location(), QPointF(600, 400));
    }

    void minimizedWindowIsRestored()
    {
        Road r;
        // A minimised window is also off screen in the window server; the AXMinimized false step
        // must bring it back there too.
        r.ax().setMinimized(r.drafts.element, true);
        QVERIFY(!r.f.desktop.windowServer().window(r.drafts.number)->isOnscreen.value());
        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, false);
        QVERIFY(!r.ax().isMinimized(r.drafts.element));
        QVERIFY(r.f.desktop.windowServer().window(r.drafts.number)->isOnscreen.value());
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), r.drafts.element);
        QCOMPARE(r.f.scheduler.pendingCount(), 0);
    }

    void slowFocusChangeIsWaitedFor()
    {
        Road r;
        // The focus change takes effect 0.12 s after it is asked for, so the first attempt leaves
        // Inbox focused.
        r.ax().setFocusDelay(r.mail.pid(), 0.12);
        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, false);
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), r.inbox.element);
        // Retries at 0.05 and 0.10 find Inbox still focused; the one at 0.15 finds Drafts.
        QCOMPARE(r.runToEnd(), 0.15);
        // Four raises: the immediate attempt plus the retries at 0.05, 0.10 and 0.15, each of
        // which raises again.
        QCOMPARE(r.count("ax-action window " + QString::number(r.drafts.number) + " AXRaise"), 4);
        QCOMPARE(r.count("ax-action menu-item"), 0); // the raises succeeded: no menu
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), r.drafts.element);
    }

    void staleElementIsRefreshedByWindowNumber()
    {
        Road r;
        const KeymapWindow drafts = r.listed("Drafts");
        // Renewing makes the listed element stale, so the first attempt's four steps land on a
        // dead element and are recorded as stale-element.
        const auto renewed = r.ax().renewElement(r.drafts.element);
        r.windowActivation.activate(drafts, r.mail.running, false);
        QCOMPARE(r.actions().mid(2),
                 (QStringList{"stale-element AXMinimized false", "stale-element AXMain true",
                              "stale-element AXFocused true", "stale-element AXRaise"}));
        // The retry finds the live element by window number, raises it, and focus ends on the
        // renewed element.
        r.runToEnd();
        QCOMPARE(r.actions(), r.raiseSteps(r.drafts.number));
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), renewed);
    }

    void windowOnAnotherSpaceIsReachedThroughTheMenu()
    {
        Road r;
        // A window on another space is listed only from the window server, with no accessibility
        // element.
        Spec away;
        away.title = QStringLiteral("Archive");
        away.onAnotherSpace = true;
        const auto archive = r.scenario.open(r.mail, away);
        const auto windowMenu = r.ax().addMenu(r.mail.pid(), QStringLiteral("Window"));
        r.ax().addMenuItem(windowMenu, QStringLiteral("Minimize"));
        r.ax().addMenuItem(windowMenu, QStringLiteral("Inbox"), QStringLiteral("makeKeyAndOrderFront:"), true,
                           r.inbox.element);
        r.ax().addMenuItem(windowMenu, QStringLiteral("Archive"), QStringLiteral("makeKeyAndOrderFront:"), true,
                           archive.element);

        const KeymapWindow fallback = r.listed("Archive");
        // Without an element the listing falls back to an id built from the window-server number.
        QCOMPARE(fallback.id, QStringLiteral("window-server-%1").arg(archive.number));
        QVERIFY(!fallback.accessibilityElement);

        r.windowActivation.activate(fallback, r.mail.running, false);
        // With no element to raise, the first attempt presses the Archive entry of the Window menu
        // instead, which brings the window to this space.
        QCOMPARE(r.actions().mid(2), (QStringList{"menu-item \"Archive\" AXPress"}));
        QVERIFY(!r.ax().isOnAnotherSpace(archive.element));
        // The retry finds the window's element by its number and raises it; the press is not
        // repeated.
        QCOMPARE(r.runToEnd(), 0.05);
        QCOMPARE(r.actions(), r.raiseSteps(archive.number));
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), archive.element);
    }

    // Sixteen attempts 0.05 s apart span 15 intervals, giving the 0.75 s checked below; a press
    // that succeeded is not repeated, a failing one is tried each time.
    void windowThatNeverAppearsIsGivenUpAfterSixteenAttempts_data()
    {
        QTest::addColumn<bool>("pressWorks");
        QTest::addColumn<int>("presses");
        QTest::newRow("a successful press is not repeated") << true << 1;
        QTest::newRow("a failing press is tried at every attempt") << false << 16;
    }

    void windowThatNeverAppearsIsGivenUpAfterSixteenAttempts()
    {
        QFETCH(bool, pressWorks);
        QFETCH(int, presses);
        Road r;
        // An off-screen window known only to the window server never gains an accessibility
        // element, so every attempt falls back to the menu.
        sim::SimWindowServer::Window ghost;
        ghost.ownerPID = r.mail.pid();
        ghost.bounds = QRectF(0, 0, 800, 600);
        ghost.name = QStringLiteral("Ghost");
        ghost.isOnscreen = false;
        r.f.desktop.windowServer().addWindow(ghost);
        const auto menu = r.ax().addMenu(r.mail.pid(), QStringLiteral("Window"));
        const auto entry = r.ax().addMenuItem(menu, QStringLiteral("Ghost"), QStringLiteral("makeKeyAndOrderFront:"));
        if (!pressWorks)
            r.ax().setActionError(entry, QStringLiteral("AXPress"), AccessibilityError::CannotComplete);

        r.windowActivation.activate(r.listed("Ghost"), r.mail.running, true);
        QCOMPARE(r.runToEnd(), 0.75);
        QCOMPARE(r.count("ax-action menu-item \"Ghost\" AXPress"), presses);
        // Centring was asked for, but the pointer is never moved when the window never appears.
        QCOMPARE(r.count("warp-pointer"), 0);
    }

    void inactiveApplicationGetsNoMenuPress()
    {
        Road r;
        auto& workspace = r.f.desktop.workspace();
        // Mail refuses plain and cooperative activation and opening its bundle fails, so it never
        // becomes active.
        workspace.refuseActivation(r.mail.pid());
        workspace.refuseCooperativeActivation(r.mail.pid());
        workspace.failOpening(r.mail.running.bundlePath, platform::FileError{1, QStringLiteral("refused")});
        const auto menu = r.ax().addMenu(r.mail.pid(), QStringLiteral("Window"));
        r.ax().addMenuItem(menu, QStringLiteral("Drafts"), QStringLiteral("makeKeyAndOrderFront:"), true,
                           r.drafts.element);
        r.ax().setActionError(r.drafts.element, QStringLiteral("AXRaise"), AccessibilityError::Failure);

        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, false);
        r.runToEnd();
        QVERIFY(!r.isActive());
        // The raise is still tried at all sixteen attempts, but with Mail inactive the menu is
        // never pressed even though it lists Drafts.
        QCOMPARE(r.count("ax-action window " + QString::number(r.drafts.number) + " AXRaise"), 16);
        QCOMPARE(r.count("ax-action menu-item"), 0);
    }

    void failedRaiseFallsToTheMenu()
    {
        Road r;
        const auto menu = r.ax().addMenu(r.mail.pid(), QStringLiteral("Window"));
        r.ax().addMenuItem(menu, QStringLiteral("Drafts"), QStringLiteral("makeKeyAndOrderFront:"), true,
                           r.drafts.element);
        // The raise fails and the window refuses focus, so after the four raise steps the first
        // attempt presses the Drafts menu item, which focuses the window.
        r.ax().setActionError(r.drafts.element, QStringLiteral("AXRaise"), AccessibilityError::Failure);
        r.ax().setRefusesFocus(r.drafts.element, true);

        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, false);
        const QStringList expected = r.raiseSteps(r.drafts.number) + QStringList{"menu-item \"Drafts\" AXPress"};
        QCOMPARE(r.actions().mid(2), expected);
        QCOMPARE(r.ax().focusedWindow(r.mail.pid()), r.drafts.element);
        // The retry sees the window focused and stops there.
        QCOMPARE(r.runToEnd(), 0.05);
        QCOMPARE(r.count("ax-action menu-item"), 0);
    }

    // The walk reaches items in a top-level menu and one submenu deep but not two; disabled items
    // are skipped and an item with no enabled state counts as pressable.
    void menuWalk_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("pressed");
        QTest::newRow("item of a top-level menu") << "menu" << true;
        QTest::newRow("item of a submenu") << "submenu" << true;
        QTest::newRow("item of a submenu inside a submenu") << "subsubmenu" << false;
        QTest::newRow("disabled item") << "disabled" << false;
        QTest::newRow("item without an enabled state") << "no-enabled" << true;
    }

    void menuWalk()
    {
        QFETCH(QString, where);
        QFETCH(bool, pressed);
        Road r;
        auto& ax = r.ax();
        const auto menu = ax.addMenu(r.mail.pid(), QStringLiteral("Mailbox"));
        ax.addMenuItem(menu, QStringLiteral("Get New Mail"));
        const auto moveTo = ax.addMenuItem(menu, QStringLiteral("Move To"));
        const auto submenu = ax.addSubmenu(moveTo);
        ax.addMenuItem(submenu, QStringLiteral("Junk"));
        const auto more = ax.addMenuItem(submenu, QStringLiteral("More"));
        const auto subsubmenu = ax.addSubmenu(more);
        ax.addMenuItem(subsubmenu, QStringLiteral("Old"));
        if (where == "menu")
            ax.addMenuItem(menu, QStringLiteral("Drafts"));
        else if (where == "submenu")
            ax.addMenuItem(submenu, QStringLiteral("Drafts"));
        else if (where == "subsubmenu")
            ax.addMenuItem(subsubmenu, QStringLiteral("Drafts"));
        else if (where == "disabled")
            ax.addMenuItem(menu, QStringLiteral("Drafts"), std::nullopt, false);
        else if (where == "no-enabled")
            ax.addMenuItem(menu, QStringLiteral("Drafts"), std::nullopt, std::nullopt);
        // The raise fails and the window cannot be focused, so every attempt asks the menu.
        ax.setActionError(r.drafts.element, QStringLiteral("AXRaise"), AccessibilityError::Failure);
        ax.setRefusesFocus(r.drafts.element, true);

        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, false);
        r.runToEnd();
        QCOMPARE(r.count("ax-action menu-item \"Drafts\" AXPress"), pressed ? 1 : 0);
    }

    void terminatedApplicationEndsTheRoad()
    {
        Road r;
        // A ten-second focus delay keeps the first retry pending when Mail is terminated.
        r.ax().setFocusDelay(r.mail.pid(), 10);
        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, false);
        QCOMPARE(r.f.scheduler.pendingCount(), 1);
        r.f.desktop.workspace().terminate(r.mail.pid());
        r.f.desktop.recorder().clear();
        // The pending retry still runs at 0.05 s but records nothing for the terminated
        // application.
        QCOMPARE(r.runToEnd(), 0.05);
        QVERIFY(r.f.desktop.recorder().actions().isEmpty());

        // Nor does anything start for an application that is gone.
        r.windowActivation.activate(r.listed("Drafts"), r.mail.running, true);
        QVERIFY(r.f.desktop.recorder().actions().isEmpty());
        QCOMPARE(r.f.scheduler.pendingCount(), 0);
    }

    void unresponsiveApplicationEndsTheRoadAtOnce()
    {
        Road r;
        const KeymapWindow drafts = r.listed("Drafts");
        // A 60 s response delay is longer than the messaging timeout, so the first accessibility
        // call blocks for exactly one timeout and the attempt ends with nothing scheduled.
        r.ax().setResponseDelay(r.mail.pid(), 60);
        r.ax().resetBlockedSeconds();
        r.windowActivation.activate(drafts, r.mail.running, true);
        QCOMPARE(r.ax().blockedSeconds(), double(AccessibilityReader::MessagingTimeout));
        QCOMPARE(r.f.scheduler.pendingCount(), 0);
        QVERIFY(r.isActive()); // the application itself was still brought forward
    }

    // Expected selections are {group, index}. A title counts only where it appears once in a
    // group. A window entry beats plain items. When the title is in several groups, the group that
    // also lists the current window's title wins. A blank current title is ignored.
    void selection_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<Groups>("groups");
        QTest::addColumn<std::optional<WindowMenuItemSelection>>("expected");

        const std::optional<QString> noCurrent;
        const std::optional<WindowMenuItemSelection> none;
        using S = WindowMenuItemSelection;
        QTest::newRow("one candidate") << "Report" << noCurrent
                                       << Groups{{item("New"), item("Open")}, {item("Minimize"), item("Report")}}
                                       << std::optional(S{1, 1});
        QTest::newRow("title folded and trimmed")
            << "  résumé " << noCurrent << Groups{{item("RESUME")}} << std::optional(S{0, 0});
        // Group 0 has Report twice, so it offers nothing; group 1's single Report gives {1, 0}.
        QTest::newRow("twice in one menu gives nothing there")
            << "Report" << noCurrent << Groups{{item("Report"), item("Report")}, {item("Report")}}
            << std::optional(S{1, 0});
        QTest::newRow("the window entry wins")
            << "Report" << noCurrent << Groups{{item("Report")}, {item("Zoom"), windowEntry("Report")}}
            << std::optional(S{1, 1});
        QTest::newRow("two window entries give nothing")
            << "Report" << noCurrent << Groups{{windowEntry("Report")}, {windowEntry("Report")}} << none;
        QTest::newRow("the menu that lists the current window")
            << "Report" << std::optional<QString>("Budget")
            << Groups{{item("Report"), item("Export")}, {item("Budget"), item("Report")}} << std::optional(S{1, 1});
        // The current title is trimmed, and the item's ellipsis stands in for the missing middle
        // words, so group 1 lists the current window and its Report at index 1 is chosen.
        QTest::newRow("current window title matched loosely")
            << "Report" << std::optional<QString>("  Quarterly budget for the board ")
            << Groups{{item("Report")}, {item(QString::fromUtf8("Quarterly budget…the board")), item("Report")}}
            << std::optional(S{1, 1});
        QTest::newRow("both menus list the current window")
            << "Report" << std::optional<QString>("Budget")
            << Groups{{item("Budget"), item("Report")}, {item("Budget"), item("Report")}} << none;
        QTest::newRow("neither menu lists the current window")
            << "Report" << std::optional<QString>("Budget") << Groups{{item("Report")}, {item("Report")}} << none;
        QTest::newRow("blank current title falls to the single-candidate rule")
            << "Report" << std::optional<QString>("  ") << Groups{{item("Report")}, {item("Other")}}
            << std::optional(S{0, 0});
        // A target that is blank after trimming matches nothing, even blank items.
        QTest::newRow("blank target") << "   " << noCurrent << Groups{{item("   ")}, {item("")}} << none;
        QTest::newRow("no such item") << "Report" << noCurrent << Groups{{item("New")}} << none;
        QTest::newRow("no menus") << "Report" << noCurrent << Groups{} << none;
    }

    void selection()
    {
        QFETCH(QString, target);
        QFETCH(std::optional<QString>, current);
        QFETCH(Groups, groups);
        QFETCH(std::optional<WindowMenuItemSelection>, expected);
        // selection is called statically, with no fixture or simulated desktop involved.
        QCOMPARE(WindowMenuActivationPolicy::selection(target, current, groups), expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowActivation)
#include "tst_windowactivation.moc"
