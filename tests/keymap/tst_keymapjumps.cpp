/*
 * Tests how a KeymapModel carries out jumps against a simulated desktop made of a workspace, an
 * accessibility layer, an action recorder and a hand-driven scheduler. Each test builds a Jumps
 * fixture and prepares the front application. It shows the panel by making the test's own process
 * frontmost and clearing the recorder, then triggers a window raise, application opening,
 * favourite launch or quit request. Checks cover how many times the dismiss action ran, which
 * desktop actions were recorded and where the pointer was warped. The clock moves only when a test
 * advances the scheduler or calls runToEnd, so the 0.039 s and 0.040 s checkpoints show when a
 * delayed jump fires.
 */
#include "keymap/KeymapModel.h"
#include "support/BundleFixture.h"
#include "support/KeymapModelFixture.h"
#include "windows/KeymapWindowProvider.h"

#include <QTest>
#include <QThread>

using namespace quillora;

// Registering KeymapMode lets it be a QTest data column read back with QFETCH, as the mode rows
// below do.
Q_DECLARE_METATYPE(quillora::KeymapMode)

namespace {

quint16 keyOf(char c)
{
    return KeyboardLayout::alphanumericKeyCodesByCharacter().value(QLatin1Char(c));
}

/// A dismiss action that counts its calls.
struct Dismissal {
    // Stays 0 when a key stands for nothing; a jump must bring it to exactly 1, whether or not the
    // jump later does anything.
    int count = 0;
    KeymapModel::Dismiss action()
    {
        // The lambda keeps a pointer to this Dismissal, so the Dismissal must outlive every call
        // of the returned action; each test keeps it on the stack until the test ends.
        return [this] { ++count; };
    }
};

/// A jump's surroundings: the desktop with this program in front (the panel is shown), the
/// recorder emptied, and helpers to run the clock.
struct Jumps : test::KeymapModelFixture {
    sim::SimWorkspace& workspace() { return f.desktop.workspace(); }
    // The workspace's current application is the program under test, which showPanel brings to the
    // front.
    platform::ProcessID self() { return workspace().currentApplication().processID; }
    void showPanel()
    {
        workspace().setFrontmost(self());
        // Clearing after the front change means later comparisons see only what the jump caused,
        // not the setup's own activation.
        f.desktop.recorder().clear();
    }
    QStringList actions() { return f.desktop.recorder().actions(); }
    QStringList pointerMoves() { return f.desktop.recorder().actionsWithPrefix(QStringLiteral("warp-pointer")); }
    // Waits for workspace completions before checking the queue, so a task posted by a completion
    // is counted before the loop decides to stop. It then advances exactly to the next due task,
    // which lets every delayed step run at its own time.
    void runToEnd()
    {
        for (;;) {
            workspace().waitForCompletions();
            if (f.scheduler.pendingCount() == 0)
                return;
            f.scheduler.advance(f.scheduler.nextDueIn());
        }
    }
    /// The application at `bundlePath`, once launched, opens its window `delay` seconds later
    /// (in place of the desktop's window at once), as a starting application shows its first
    /// window late.
    void openWindowWhenLaunched(const QString& bundlePath, double delay, const QRectF& frame)
    {
        // The bool argument is ignored; launches of any other bundle path are left to the
        // simulated desktop.
        workspace().setLaunchHandler([this, bundlePath, delay, frame](const platform::RunningApplication& app, bool) {
            if (app.bundlePath != bundlePath)
                return;
            // The window is posted to the scheduler, so it appears only once the test advances the
            // clock, for example through runToEnd.
            f.scheduler.postAfter(delay, [this, pid = app.processID, frame] {
                sim::SimAccessibility::WindowSpec spec;
                spec.title = QStringLiteral("Untitled");
                spec.frame = frame;
                scenario.ax().openWindow(pid, spec);
            });
        });
    }
};

// An empty identifier makes the path the id and leaves bundleIdentifier unset; for example
// ("/Applications/A.app", "", "A") gives id "/Applications/A.app" and no bundle identifier.
ApplicationItem bundleItem(const QString& path, const QString& identifier, const QString& name)
{
    ApplicationItem item;
    item.id = identifier.isEmpty() ? path : identifier;
    item.name = name;
    if (!identifier.isEmpty())
        item.bundleIdentifier = identifier;
    item.url = QUrl::fromLocalFile(path);
    return item;
}

/// Rows with the setting "centerPointerOnSwitch" off and on.
void addCentringRows()
{
    // The column name must match the QFETCH(bool, centre) in the tests that use these rows.
    QTest::addColumn<bool>("centre");
    QTest::newRow("centring off") << false;
    QTest::newRow("centring on") << true;
}

} // namespace

class TestKeymapJumps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowsModeTapRaisesTheCapturedWindow_data() { addCentringRows(); }

    // The tap captures the target window and the centring setting at the moment of the tap, not
    // when the delayed jump runs.
    void windowsModeTapRaisesTheCapturedWindow()
    {
        QFETCH(bool, centre);
        Jumps x;
        x.centerPointerOnSwitch = centre;
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 2);
        const auto notes = x.launchWithWindows(QStringLiteral("Notes"), 2);
        const quint16 key = x.keyOfWindow(QStringLiteral("Mail 2"));
        const auto target = x.model->windowsByKeyCode().value(key);
        // The window must have an ID, or the later *target.windowID would read an empty value.
        QVERIFY(target.windowID);
        x.showPanel();

        Dismissal dismissal;
        // The shortcut is accepted and the panel is dismissed at once, before any desktop action
        // is recorded.
        QVERIFY(x.model->performShortcut(key, {}, dismissal.action()));
        QCOMPARE(dismissal.count, 1);

        // Meanwhile the panel is prepared for another application and the setting flips: the
        // jump keeps what it captured.
        x.scenario.activate(notes);
        // Re-preparing for Notes and flipping the setting after the tap must change neither the
        // raised window nor the pointer result.
        x.model->prepareForPresentation(KeyboardLegendStyle::modern, notes.running);
        x.centerPointerOnSwitch = !centre;
        x.showPanel();

        // Nothing at 0.039 s and everything at 0.040 s places the jump's delay between these two
        // times.
        x.f.scheduler.advance(0.039);
        QCOMPARE(x.actions(), QStringList());
        x.f.scheduler.advance(0.001);
        const QString window = QString::number(*target.windowID);
        // Mail is first given activation and brought forward with all its windows. The captured
        // window is then unminimized, made main, focused and finally raised.
        QCOMPARE(
            x.actions(),
            (QStringList{QStringLiteral("yield-activation %1").arg(mail.pid()),
                         QStringLiteral("activate-from %1 %2 all-windows").arg(mail.pid()).arg(x.self()),
                         "ax-set window " + window + " AXMinimized false", "ax-set window " + window + " AXMain true",
                         "ax-set window " + window + " AXFocused true", "ax-action window " + window + " AXRaise"}));
        // The simulated accessibility layer ends with Mail's focus on the captured window itself.
        QCOMPARE(x.scenario.ax().focusedWindow(mail.pid()), x.scenario.ax().windowWithNumber(*target.windowID));

        // Running the clock lets the centring step run; it warps to the frame's centre, 120 +
        // 800/2 = 520 and 120 + 600/2 = 420, and only when the setting was on at tap time.
        x.runToEnd();
        // "Mail 2" opened at (120, 120) with a size of 800 by 600.
        QCOMPARE(x.pointerMoves(), centre ? QStringList{"warp-pointer 520,420"} : QStringList());
    }

    // Each row removes the window's application or active context at a different moment relative
    // to the tap.
    void windowJumpWithoutItsApplicationOnlyDismisses_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("quit after the panel opened") << "before the tap";
        QTest::newRow("quit during the delay") << "during the delay";
        QTest::newRow("no active application") << "none";
    }

    void windowJumpWithoutItsApplicationOnlyDismisses()
    {
        QFETCH(QString, when);
        Jumps x;
        x.centerPointerOnSwitch = true;
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 2);
        const auto window = x.model->windowsByKeyCode().value(x.keyOfWindow(QStringLiteral("Mail 2")));
        // A new model made after the window was read has not been prepared for any application,
        // yet it receives the same captured window.
        if (when == "none")
            x.makeModel();
        x.showPanel();

        if (when == "before the tap")
            x.workspace().terminate(mail.pid());
        Dismissal dismissal;
        // Whichever row runs, activation dismisses at once; the termination in the delay row
        // happens after this call.
        x.model->activate(window, dismissal.action());
        if (when == "during the delay")
            x.workspace().terminate(mail.pid());
        QCOMPARE(dismissal.count, 1);
        x.runToEnd();
        // Not even a pointer warp is recorded, although centring is on.
        QCOMPARE(x.actions(), QStringList());
    }

    void appsModeOpensThroughTheWorkspace_data() { addCentringRows(); }

    void appsModeOpensThroughTheWorkspace()
    {
        QFETCH(bool, centre);
        Jumps x;
        x.centerPointerOnSwitch = centre;
        // Workspace completions arrive on a worker thread, so this test also checks that the
        // model's result reaches the desktop afterwards.
        x.workspace().setCompletesOnWorkerThread(true);
        const auto notes = x.launchWithWindows(QStringLiteral("Notes"), 1);
        x.prepareFront(QStringLiteral("Mail"), 1);
        // Preparing with Mail in front leaves the model in apps mode; modes are compared through
        // toString.
        QCOMPARE(toString(x.model->mode()), toString(KeymapMode::apps));
        x.showPanel();

        Dismissal dismissal;
        QVERIFY(x.model->performShortcut(x.keyOfApp(QStringLiteral("Notes")), {}, dismissal.action()));
        QCOMPARE(dismissal.count, 1);
        x.f.scheduler.advance(0.039);
        QCOMPARE(x.actions(), QStringList());
        x.f.scheduler.advance(0.001);
        QCOMPARE(
            x.actions(),
            QStringList{"open-application /Applications/Notes.app activates,adds-to-recents,substitution,prompts"});
        QCOMPARE(x.workspace().frontmostApplication()->processID, notes.pid());

        // Centring aims at the centre of "Notes 1": 110 + 400 = 510 and 110 + 300 = 410.
        x.runToEnd();
        // "Notes 1" opened at (110, 110) with a size of 800 by 600.
        QCOMPARE(x.pointerMoves(), centre ? QStringList{"warp-pointer 510,410"} : QStringList());
    }

    // expected is the localized name reported to the callback, or empty when nothing is reported.
    void workspaceOpeningAnswersOnTheMainThread_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("running: brought forward") << "Mail" << false << "Mail";
        QTest::newRow("not running: launched") << "Paint" << false << "Paint";
        QTest::newRow("opening fails") << "Paint" << true << "";
        QTest::newRow("no bundle there") << "Missing" << false << "";
    }

    void workspaceOpeningAnswersOnTheMainThread()
    {
        QFETCH(QString, bundle);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        Jumps x;
        test::BundleFixture bundles;
        x.workspace().setCompletesOnWorkerThread(true);
        platform::RunningApplication mail;
        mail.bundleIdentifier = QStringLiteral("com.example.mail");
        mail.localizedName = QStringLiteral("Mail");
        // Mail gets a real bundle on disk and is launched, so opening its path brings forward an
        // existing instance.
        mail.bundlePath = bundles.addApp(QStringLiteral("Mail.app"), mail.bundleIdentifier, QStringLiteral("Mail"));
        x.workspace().launch(mail);
        // Paint exists as a bundle but is not running; "Missing" is never added, so its path
        // points to nothing.
        bundles.addApp(QStringLiteral("Paint.app"), QStringLiteral("com.example.paint"), QStringLiteral("Paint"));
        const QString path = bundles.path(bundle + QStringLiteral(".app"));
        if (fails)
            x.workspace().failOpening(path, platform::FileError{1, QStringLiteral("refused")});

        int calls = 0;
        QThread* thread = nullptr;
        std::optional<platform::RunningApplication> reported;
        // An empty identifier makes the item's id its bundle path.
        KeymapModel::openApplicationThroughWorkspace(x.workspace(), x.f.scheduler, bundleItem(path, QString(), bundle),
                                                     [&](std::optional<platform::RunningApplication> app) {
                                                         ++calls;
                                                         thread = QThread::currentThread();
                                                         reported = app;
                                                     });
        x.workspace().waitForCompletions();
        // The worker has finished, but the callback has not run: the answer is passed to the
        // scheduler rather than delivered on the worker.
        QCOMPARE(calls, 0);
        x.f.scheduler.runPending();
        QCOMPARE(calls, 1);
        // Running the scheduler's queue on the test thread delivers the answer exactly once, on
        // this thread.
        QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(reported ? reported->localizedName : QString(), expected);
        // Whatever was reported must also be the workspace's frontmost application.
        if (reported)
            QCOMPARE(x.workspace().frontmostApplication()->processID, reported->processID);
    }

    void favouriteThatIsNotRunningIsLaunchedAndCentred_data()
    {
        QTest::addColumn<double>("windowDelay");
        QTest::addColumn<QStringList>("moves");
        // The window is centred at 200 + 400 = 600 and 200 + 300 = 500; a window that appears at
        // 2.5 s gets no pointer move, while one that appears at 1.5 s does.
        QTest::newRow("window within the 40 attempts") << 1.5 << QStringList{"warp-pointer 600,500"};
        QTest::newRow("window after the 40 attempts") << 2.5 << QStringList();
    }

    void favouriteThatIsNotRunningIsLaunchedAndCentred()
    {
        QFETCH(double, windowDelay);
        QFETCH(QStringList, moves);
        Jumps x;
        test::BundleFixture bundles;
        x.centerPointerOnSwitch = true;
        x.workspace().setCompletesOnWorkerThread(true);
        const QString path =
            bundles.addApp(QStringLiteral("Paint.app"), QStringLiteral("com.example.paint"), QStringLiteral("Paint"));
        const ApplicationItem paint = bundleItem(path, QStringLiteral("com.example.paint"), QStringLiteral("Paint"));
        x.openWindowWhenLaunched(path, windowDelay, QRectF(200, 200, 800, 600));
        x.prepareFront(QStringLiteral("Mail"), 1);
        // Paint is a favourite on 'p' but is not running, so the jump has to launch it.
        x.model->assignFavorite(paint, keyOf('p'));
        x.model->selectMode(KeymapMode::favorites);
        x.showPanel();

        Dismissal dismissal;
        QVERIFY(x.model->performShortcut(keyOf('p'), {paint}, dismissal.action()));
        QCOMPARE(dismissal.count, 1);
        // Until the jump delay has passed, Paint is not launched.
        QVERIFY(!x.model->runningApplication(paint));
        x.f.scheduler.advance(KeymapModel::jumpDelay);
        QVERIFY(x.model->runningApplication(paint));
        x.runToEnd();
        // runToEnd lets the delayed window appear, so the row decides whether the centring step
        // still finds it.
        QCOMPARE(x.pointerMoves(), moves);
    }

    void keysThatStandForNothingLeaveThePanel_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<char>("key");
        // In zen mode neither a favourite's key nor a running application's key acts. 'u' is bound
        // to an application missing from the item list passed in, and 'z' is bound to nothing.
        QTest::newRow("zen, a favourite's key") << KeymapMode::zen << 'p';
        QTest::newRow("zen, a running application's key") << KeymapMode::zen << 'n';
        QTest::newRow("favourite uninstalled") << KeymapMode::favorites << 'u';
        QTest::newRow("favourites, unbound key") << KeymapMode::favorites << 'z';
        QTest::newRow("apps, unbound key") << KeymapMode::apps << 'z';
        QTest::newRow("windows, unbound key") << KeymapMode::windows << 'z';
    }

    void keysThatStandForNothingLeaveThePanel()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(char, key);
        Jumps x;
        x.launchWithWindows(QStringLiteral("Notes"), 1);
        x.prepareFront(QStringLiteral("Mail"), 2);
        const ApplicationItem paint =
            bundleItem(QStringLiteral("/Applications/Paint.app"), QStringLiteral("com.example.paint"), "Paint");
        const ApplicationItem gone =
            bundleItem(QStringLiteral("/Applications/Gone.app"), QStringLiteral("com.example.gone"), "Gone");
        x.model->assignFavorite(paint, keyOf('p'));
        x.model->assignFavorite(gone, keyOf('u'));
        x.model->selectMode(mode);
        QCOMPARE(toString(x.model->mode()), toString(mode));
        // This confirms that 'n' really belongs to a running application, so the zen row tests the
        // mode and not an unbound key.
        QVERIFY(x.keyOfApp(QStringLiteral("Notes")) == keyOf('n'));
        x.showPanel();

        Dismissal dismissal;
        // A key that stands for nothing returns false and leaves the panel open, since dismissal
        // is not called.
        QVERIFY(!x.model->performShortcut(keyOf(key), {paint}, dismissal.action()));
        QCOMPARE(dismissal.count, 0);
        x.runToEnd();
        QCOMPARE(x.actions(), QStringList());
    }

    void runningInstanceMatching_data()
    {
        QTest::addColumn<QString>("itemIdentifier");
        QTest::addColumn<QString>("itemID");
        QTest::addColumn<QString>("itemPath");
        // In each entry "-" means no bundle identifier, an empty path means none, and the flag is
        // "terminated", "accessory" or empty.
        QTest::addColumn<QStringList>("running"); // "name|identifier|path|flags"
        QTest::addColumn<QString>("expected");

        const QString none;
        QTest::newRow("by bundle identifier")
            << "com.example.a" << none << "A.app" << QStringList{"Other|com.example.b|B.app|", "A|com.example.a|X.app|"}
            << "A";
        // An item whose id equals a running instance's identifier matches it, even though the
        // item's own bundle identifier differs.
        QTest::newRow("identifier equal to the id, not the bundle identifier")
            << "com.example.new"
            << "com.example.old"
            << "A.app" << QStringList{"Old|com.example.old|X.app|"} << "Old";
        // When both sides have an identifier, a shared path is not enough to match.
        QTest::newRow("another identifier at the same path is another application")
            << "com.example.a" << none << "A.app" << QStringList{"Impostor|com.example.b|A.app|"} << none;
        // Without identifiers the match is made by path; an instance without a path is passed
        // over, and a symlink on either side resolves to the same bundle.
        QTest::newRow("no identifier: by path") << none << none << "A.app" << QStringList{"A|-||", "A|-|A.app|"} << "A";
        QTest::newRow("no identifier: item reached through a link")
            << none << none << "links/A.app" << QStringList{"A|-|A.app|"} << "A";
        QTest::newRow("no identifier: instance reached through a link")
            << none << none << "A.app" << QStringList{"A|-|links/A.app|"} << "A";
        QTest::newRow("no identifier: another path") << none << none << "A.app" << QStringList{"B|-|B.app|"} << none;
        // Terminated instances are skipped even when they match, and an accessory activation
        // policy does not stop a match.
        QTest::newRow("terminated instances skipped")
            << "com.example.a" << none << "A.app"
            << QStringList{"First|com.example.a|A.app|terminated", "Second|com.example.a|A.app|"} << "Second";
        QTest::newRow("any activation policy")
            << "com.example.a" << none << "A.app" << QStringList{"Agent|com.example.a|A.app|accessory"} << "Agent";
    }

    void runningInstanceMatching()
    {
        QFETCH(QString, itemIdentifier);
        QFETCH(QString, itemID);
        QFETCH(QString, itemPath);
        QFETCH(QStringList, running);
        QFETCH(QString, expected);
        Jumps x;
        test::BundleFixture bundles;
        bundles.addApp(QStringLiteral("A.app"), QString());
        bundles.addApp(QStringLiteral("B.app"), QString());
        bundles.addFolder(QStringLiteral("links"));
        // links/A.app points at A.app, which lets the symlink rows reach the same bundle by two
        // paths.
        bundles.addSymlink(bundles.path(QStringLiteral("A.app")), QStringLiteral("links/A.app"));

        for (const QString& line : running) {
            const QStringList fields = line.split(u'|');
            platform::RunningApplication app;
            app.localizedName = fields[0];
            app.bundleIdentifier = fields[1] == "-" ? QString() : fields[1];
            app.bundlePath = fields[2].isEmpty() ? QString() : bundles.path(fields[2]);
            app.isTerminated = fields[3] == "terminated";
            if (fields[3] == "accessory")
                app.activationPolicy = platform::ActivationPolicy::Accessory;
            // Instances are started in list order, which matters for the row where a terminated
            // instance comes first.
            x.workspace().launch(app);
        }
        ApplicationItem item = bundleItem(bundles.path(itemPath), itemIdentifier, QStringLiteral("A"));
        // A non-empty id row replaces the id that bundleItem derived from the identifier or path.
        if (!itemID.isEmpty())
            item.id = itemID;

        // The lookup runs on a model made after every instance was launched.
        KeymapModel& model = x.makeModel();
        const auto found = model.runningApplication(item);
        QCOMPARE(found ? found->localizedName : QString(), expected);
    }

    void immediateOpening_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("activationRefused");
        QTest::addColumn<bool>("launches");
        QTest::newRow("running: activated at once") << true << false << false;
        QTest::newRow("running, activation refused: opened") << true << true << true;
        QTest::newRow("not running: launched") << false << false << true;
    }

    void immediateOpening()
    {
        QFETCH(bool, running);
        QFETCH(bool, activationRefused);
        QFETCH(bool, launches);
        Jumps x;
        test::BundleFixture bundles;
        x.centerPointerOnSwitch = true;
        const QString path =
            bundles.addApp(QStringLiteral("Paint.app"), QStringLiteral("com.example.paint"), QStringLiteral("Paint"));
        const ApplicationItem paint = bundleItem(path, QStringLiteral("com.example.paint"), QStringLiteral("Paint"));
        if (running) {
            platform::RunningApplication app;
            app.bundleIdentifier = QStringLiteral("com.example.paint");
            app.localizedName = QStringLiteral("Paint");
            app.bundlePath = path;
            const auto pid = x.workspace().launch(app);
            if (activationRefused) {
                // With cooperative activation off and Paint refusing activation, bringing it
                // forward fails, and the model falls back to opening the bundle.
                x.workspace().setSupportsCooperativeActivation(false);
                x.workspace().refuseActivation(pid);
            }
        }
        x.openWindowWhenLaunched(path, 1.5, QRectF(200, 200, 800, 600));
        x.prepareFront(QStringLiteral("Mail"), 1);
        x.showPanel();

        Dismissal dismissal;
        // With the final argument true, nothing waits for the jump delay: the launch or activation
        // is already recorded when this returns.
        x.model->open(paint, dismissal.action(), true);
        QCOMPARE(dismissal.count, 1);
        // Nothing waits for the delay.
        const QStringList now = x.actions();
        // Exactly one open-application occurs, and only in the rows that launch Paint; a running
        // Paint that accepts activation is not opened again.
        QCOMPARE(now.filter(QStringLiteral("open-application")).size(), launches ? 1 : 0);
        QCOMPARE(x.workspace().frontmostApplication()->localizedName, QStringLiteral("Paint"));

        x.runToEnd();
        // A launched Paint shows its window 1.5 s later (within the 40 attempts); a running one
        // without windows gets no pointer.
        QCOMPARE(x.pointerMoves(), running ? QStringList() : QStringList{"warp-pointer 600,500"});
    }

    void quitting_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected"); // the application asked to quit, or none
        QTest::newRow("quit a running application") << "quit Notes"
                                                    << "Notes";
        QTest::newRow("quit an application that is not running") << "quit Paint"
                                                                 << "";
        // The model captures which application is active when the quit is asked for, not when the
        // request is sent.
        QTest::newRow("quit the active application after preparing for another") << "quit active"
                                                                                 << "Mail";
        QTest::newRow("quit the active application without one") << "quit active, none"
                                                                 << "";
    }

    void quitting()
    {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        Jumps x;
        const auto notes = x.launchWithWindows(QStringLiteral("Notes"), 1);
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 1);
        // A fresh, unprepared model has no active application to quit.
        if (operation == "quit active, none")
            x.makeModel();
        const QHash<QString, platform::ProcessID> pids{{"Mail", mail.pid()}, {"Notes", notes.pid()}};
        x.showPanel();

        Dismissal dismissal;
        if (operation == "quit Notes")
            x.model->quit(notes.item, dismissal.action());
        else if (operation == "quit Paint")
            x.model->quit(bundleItem("/Applications/Paint.app", "com.example.paint", "Paint"), dismissal.action());
        else
            x.model->quitActiveApplication(dismissal.action());
        // Every quit operation dismisses once, including the ones that end up sending nothing.
        QCOMPARE(dismissal.count, 1);
        // Prepared for another application meanwhile: the captured one is asked.
        x.scenario.activate(notes);
        x.model->prepareForPresentation(KeyboardLegendStyle::modern, notes.running);
        // Clearing the recorder here leaves only the delayed quit request to compare.
        x.f.desktop.recorder().clear();

        x.f.scheduler.advance(0.039);
        QCOMPARE(x.actions(), QStringList());
        x.runToEnd();
        // A quit is a single terminate-request to the captured process, or nothing when no process
        // was found.
        QCOMPARE(x.actions(),
                 expected.isEmpty() ? QStringList()
                                    : QStringList{QStringLiteral("terminate-request %1").arg(pids.value(expected))});
        // A request only: the application decides; it is still running.
        QVERIFY(x.workspace().runningApplication(mail.pid()));
        // Both applications are still running afterwards, because the simulated desktop only
        // records the request.
        QVERIFY(x.workspace().runningApplication(notes.pid()));
    }

    void favouriteBindings()
    {
        Jumps x;
        x.prepareFront(QStringLiteral("Mail"), 1);
        KeymapModel& model = *x.model;
        const ApplicationItem paint =
            bundleItem(QStringLiteral("/Applications/Paint.app"), QStringLiteral("com.example.paint"), "Paint");
        const ApplicationItem draw =
            bundleItem(QStringLiteral("/Applications/Draw.app"), QStringLiteral("com.example.draw"), "Draw");
        // The store reads and writes the same defaults as the model, so its load shows what the
        // model saved.
        FavoriteAppBindingStore store(x.f.defaults);

        model.assignFavorite(paint, keyOf('p'));
        // One application may hold several keys, but each key holds one application; rebinding 'q'
        // to Draw below replaces Paint there.
        model.assignFavorite(paint, keyOf('q'));
        QCOMPARE(model.favoriteAppIDsByKeyCode(),
                 (QMap<quint16, QString>{{keyOf('p'), paint.id}, {keyOf('q'), paint.id}}));
        model.assignFavorite(draw, keyOf('q'));
        QCOMPARE(model.favoriteAppIDsByKeyCode(),
                 (QMap<quint16, QString>{{keyOf('p'), paint.id}, {keyOf('q'), draw.id}}));

        // The store is written whole: what was written elsewhere meanwhile is replaced.
        store.save({{keyOf('z'), QStringLiteral("com.example.elsewhere")}});
        // Removing a key that was never bound still writes the whole map, which replaces the 'z'
        // entry saved directly just before.
        model.removeFavorite(keyOf('x'));
        QCOMPARE(model.favoriteAppIDsByKeyCode(),
                 (QMap<quint16, QString>{{keyOf('p'), paint.id}, {keyOf('q'), draw.id}}));
        QCOMPARE(store.load(), model.favoriteAppIDsByKeyCode());
        model.removeFavorite(keyOf('p'));
        // After 'p' is removed, only Draw's 'q' binding is left in storage.
        QCOMPARE(store.load(), (QMap<quint16, QString>{{keyOf('q'), draw.id}}));

        // Ids are compared as exact text; the favourite must be in the list given.
        ApplicationItem shouting = draw;
        shouting.id = QStringLiteral("COM.EXAMPLE.DRAW");
        QVERIFY(!model.favoriteApp(keyOf('q'), {shouting, paint}));
        QCOMPARE(model.favoriteApp(keyOf('q'), {paint, draw})->name, QStringLiteral("Draw"));
        // 'p' was removed, so the lookup finds nothing even though Paint is in the list.
        QVERIFY(!model.favoriteApp(keyOf('p'), {paint, draw}));

        // Running: by id or by bundle identifier.
        ApplicationItem mailByPath =
            bundleItem(QStringLiteral("/Applications/Mail.app"), QStringLiteral("com.example.mail"), "Mail");
        // An id that is a path still matches the running Mail through its bundle identifier.
        mailByPath.id = QStringLiteral("/Applications/Mail.app");
        QVERIFY(model.isFavoriteRunning(mailByPath));
        mailByPath.bundleIdentifier.reset();
        // Without a bundle identifier, the path held in id alone does not find the running Mail.
        QVERIFY(!model.isFavoriteRunning(mailByPath));
        QVERIFY(!model.isFavoriteRunning(paint));
    }

    void favouriteChangesRechooseRunningKeysInAppsMode_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<bool>("recomputed");
        QTest::newRow("apps") << KeymapMode::apps << true;
        QTest::newRow("windows") << KeymapMode::windows << false;
        QTest::newRow("favorites") << KeymapMode::favorites << false;
    }

    // Assigning or removing a favourite updates a running application's key at once only in apps
    // mode; other modes keep the old key until the model passes through apps mode again.
    void favouriteChangesRechooseRunningKeysInAppsMode()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(bool, recomputed);
        Jumps x;
        const auto notes = x.launchWithWindows(QStringLiteral("Notes"), 1);
        x.prepareFront(QStringLiteral("Mail"), 2);
        x.model->selectMode(mode);
        QCOMPARE(x.keyOfApp(QStringLiteral("Notes")), keyOf('n'));

        // A favourite's key is pinned to its application among the running ones.
        x.model->assignFavorite(notes.item, keyOf('x'));
        // Only apps mode moves Notes to its favourite key right away; the other modes still report
        // 'n'.
        QCOMPARE(x.keyOfApp(QStringLiteral("Notes")), recomputed ? keyOf('x') : keyOf('n'));
        x.model->selectMode(KeymapMode::apps);
        // Passing through apps mode and back recomputes the keys, so every mode now shows the
        // favourite key 'x'.
        x.model->selectMode(mode);
        QCOMPARE(x.keyOfApp(QStringLiteral("Notes")), keyOf('x'));

        x.model->removeFavorite(keyOf('x'));
        // Removal mirrors assignment: apps mode returns Notes to 'n', while the other modes keep
        // the old 'x'.
        QCOMPARE(x.keyOfApp(QStringLiteral("Notes")), recomputed ? keyOf('n') : keyOf('x'));
    }
};

// The tests run without a GUI application object; the moc include supplies the meta-object code
// that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKeymapJumps)
#include "tst_keymapjumps.moc"
