#include "base/ManualScheduler.h"
#include "controls/SystemMediaKey.h"
#include "platform/sim/SimDesktop.h"
#include "support/BundleFixture.h"
#include "support/CategoryLog.h"
#include "tabs/BrowserTabAppleEvents.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;
using platform::AccessibilityError;
using Action = SystemMediaKey::Action;

namespace {

// The demo's desktop with three regular applications, Notes in front after Mail, and the change
// log collected.
struct Demo {
    Demo()
    {
        sim::SimDesktop::addStandardScreen(desktop.displays());
        mail = launch(QStringLiteral("Mail"));
        notes = launch(QStringLiteral("Notes"));
        maps = launch(QStringLiteral("Maps"));
        workspace().setFrontmost(mail);
        workspace().setFrontmost(notes);
        desktop.runAsDemo(scheduler);
    }

    platform::ProcessID launch(const QString& name)
    {
        platform::RunningApplication app;
        app.localizedName = name;
        app.bundleIdentifier = QStringLiteral("com.example.") + name.toLower();
        app.activationPolicy = platform::ActivationPolicy::Regular;
        return workspace().launch(app);
    }
    sim::SimWorkspace& workspace() { return desktop.workspace(); }
    platform::ProcessID front()
    {
        return workspace().frontmostApplication().value_or(platform::RunningApplication{}).processID;
    }

    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    test::CategoryLog log{"Quillora.Demo.Desktop"};
    platform::ProcessID mail = 0;
    platform::ProcessID notes = 0;
    platform::ProcessID maps = 0;
};

} // namespace

// What the program changes on the demo's desktop shows in the log, one line per change, and the
// desktop answers as the real one does where the program relies on it.
class TestSimDesktopChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A launched application opens its window in front, as a new window is placed (off the
    // spot another window holds); its quit takes the window along.
    void applicationsLaunchedActivatedAndQuit()
    {
        Demo d;
        test::BundleFixture bundles;
        const QString timer = bundles.addApp(QStringLiteral("Zen Timer.app"), QStringLiteral("com.example.zentimer"),
                                             QStringLiteral("Zen Timer"));
        sim::SimAccessibility& ax = d.desktop.accessibility();
        sim::SimAccessibility::WindowSpec spec;
        spec.frame = QRectF(414, 277, 900, 600); // where a new window goes first
        const quint32 inbox = ax.openWindow(d.mail, spec).number;
        QVERIFY(d.workspace().activateApplication(d.maps, platform::ActivationOptions{}));
        QVERIFY(d.workspace().activateApplication(d.maps, platform::ActivationOptions{})); // in front already
        std::optional<platform::RunningApplication> launched;
        d.workspace().openApplication(timer, platform::OpenConfiguration{},
                                      [&](auto application, auto) { launched = application; });
        QVERIFY(launched);
        QCOMPARE(d.front(), launched->processID);
        const QList<sim::SimWindowServer::Window> shown = d.desktop.windowServer().windows();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].ownerPID, launched->processID);
        QCOMPARE(shown[0].name, QStringLiteral("Zen Timer"));
        QCOMPARE(shown[0].bounds, QRectF(436, 299, 900, 600));
        const QList<sim::SimAccessibility::NodeID> windows = ax.windows(launched->processID);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(ax.focusedWindow(launched->processID), windows[0]);
        QCOMPARE(ax.windowWithNumber(shown[0].number), windows[0]);

        // A quit asked for happens on the next turn; the application in front before comes back.
        QSignalSpy terminations(&d.workspace(), &platform::Workspace::didTerminateApplication);
        QVERIFY(d.workspace().terminateApplication(launched->processID));
        QCOMPARE(terminations.size(), 0);
        d.scheduler.runPending();
        QCOMPARE(terminations.size(), 1);
        QVERIFY(!d.workspace().runningApplication(launched->processID));
        QCOMPARE(d.desktop.windowServer().windows().size(), 1);
        QCOMPARE(d.desktop.windowServer().windows().first().number, inbox);
        QVERIFY(ax.windows(launched->processID).isEmpty());
        QCOMPARE(d.front(), d.maps);
        QCOMPARE(d.log.lines(),
                 (QStringList{"Activated Maps", "Launched Zen Timer", "Activated Zen Timer", "Quit Zen Timer",
                              "Activated Maps"}));
    }

    // A new window goes to the middle of the main screen's visible frame, down and to the right
    // a step at a time while a window sits on that spot, and back to the corner at the edge.
    void newWindowsCascade_data()
    {
        QTest::addColumn<QList<QPointF>>("taken"); // corners of windows on screen
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("free") << QList<QPointF>{{100, 100}} << QSizeF(900, 600) << QRectF(414, 277, 900, 600);
        QTest::newRow("taken twice") << QList<QPointF>{{414, 277}, {436, 299}} << QSizeF(900, 600)
                                     << QRectF(458, 321, 900, 600);
        QTest::newRow("no step left") << QList<QPointF>{{14, 37}} << QSizeF(1700, 1080) << QRectF(0, 37, 1700, 1080);
        QTest::newRow("larger than the screen") << QList<QPointF>{} << QSizeF(3000, 2000) << QRectF(0, 37, 1728, 1080);
    }

    void newWindowsCascade()
    {
        QFETCH(QList<QPointF>, taken);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, frame);
        Demo d;
        sim::SimWindowServer& server = d.desktop.windowServer();
        for (const QPointF& corner : std::as_const(taken)) {
            sim::SimWindowServer::Window window;
            window.bounds = QRectF(corner, QSizeF(300, 200));
            server.addWindow(window);
        }
        sim::SimWindowServer::Window hidden; // a window off screen leaves its spot free
        hidden.bounds = frame;
        hidden.isOnscreen = false;
        server.addWindow(hidden);
        QCOMPARE(server.newWindowFrame(size, d.desktop.displays().screens()), frame);
    }

    void silentUntilTheDemoStartsIt()
    {
        sim::SimDesktop desktop;
        test::CategoryLog log("Quillora.Demo.Desktop");
        platform::RunningApplication app;
        app.localizedName = QStringLiteral("Mail");
        const auto mail = desktop.workspace().launch(app);
        QVERIFY(desktop.workspace().activateApplication(mail, platform::ActivationOptions{}));
        QVERIFY(desktop.workspace().terminateApplication(mail));
        QVERIFY(desktop.workspace().runningApplication(mail)); // only asked
        QCOMPARE(log.lines(), QStringList());
    }

    // The program leaving the Dock while in front (its last window closed) hands the front back
    // to the application that had it before, skipping those that went meanwhile.
    void turningIntoAnAccessoryHandsTheFrontBack_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<bool>("notesQuits");
        QTest::addColumn<QString>("expected"); // the application in front afterwards
        QTest::newRow("in front") << true << false << "Notes";
        QTest::newRow("the one before has quit") << true << true << "Mail";
        QTest::newRow("not in front") << false << false << "Maps";
    }

    void turningIntoAnAccessoryHandsTheFrontBack()
    {
        QFETCH(bool, inFront);
        QFETCH(bool, notesQuits);
        QFETCH(QString, expected);
        Demo d;
        platform::Application& program = *d.desktop.platform().application;
        program.setActivationPolicy(platform::ActivationPolicy::Regular);
        program.activate(true);
        if (notesQuits)
            d.workspace().terminate(d.notes);
        if (!inFront)
            d.workspace().setFrontmost(d.maps);
        QSignalSpy activations(&d.workspace(), &platform::Workspace::didActivateApplication);
        program.setActivationPolicy(platform::ActivationPolicy::Accessory);
        QCOMPARE(d.workspace().frontmostApplication()->localizedName, expected);
        QCOMPARE(activations.size(), inFront ? 1 : 0);
        QVERIFY(!program.isActive());
    }

    void windowsRaisedMovedAndResized()
    {
        Demo d;
        sim::SimAccessibility& ax = d.desktop.accessibility();
        sim::SimAccessibility::WindowSpec spec;
        spec.title = QStringLiteral("Inbox");
        spec.frame = QRectF(100, 100, 800, 600);
        const auto inbox = ax.element(ax.openWindow(d.mail, spec).element);
        spec.title = QStringLiteral("Drafts");
        const auto drafts = ax.element(ax.openWindow(d.mail, spec).element);
        const auto set = [&](const platform::AccessibilityElement& window, const char* attribute, QVariant value) {
            QCOMPARE(ax.setAttributeValue(window, QLatin1String(attribute), value), AccessibilityError::Success);
        };

        QCOMPARE(ax.performAction(drafts, QStringLiteral("AXRaise")), AccessibilityError::Success);
        QCOMPARE(ax.performAction(drafts, QStringLiteral("AXRaise")), AccessibilityError::Success); // in front already
        // An animated move, frame by frame, is one change once it settles.
        for (int step = 1; step <= 10; ++step) {
            set(inbox, "AXPosition", QPointF(100 - step * 10, 100));
            d.scheduler.advance(0.016);
        }
        QCOMPARE(d.log.lines(), QStringList{QString::fromUtf8("Raised Mail “Drafts”")});
        d.scheduler.advance(sim::SimChangeLog::settleSeconds);
        // A move and resize, and one back where it started (nothing changed in the end).
        set(drafts, "AXSize", QSizeF(400, 300));
        set(drafts, "AXPosition", QPointF(0, 37));
        set(inbox, "AXPosition", QPointF(50, 50));
        set(inbox, "AXPosition", QPointF(0, 100));
        d.scheduler.advance(sim::SimChangeLog::settleSeconds);
        QCOMPARE(d.log.lines(),
                 (QStringList{QString::fromUtf8("Raised Mail “Drafts”"),
                              QString::fromUtf8("Moved Mail “Inbox” to (0, 100) 800×600"),
                              QString::fromUtf8("Moved and resized Mail “Drafts” to (0, 37) 400×300")}));
        // A line still settling goes out before a later one.
        d.log.clear();
        set(inbox, "AXSize", QSizeF(700, 500));
        QCOMPARE(ax.performAction(inbox, QStringLiteral("AXRaise")), AccessibilityError::Success);
        QCOMPARE(d.log.lines(),
                 (QStringList{QString::fromUtf8("Resized Mail “Inbox” to (0, 100) 700×500"),
                              QString::fromUtf8("Raised Mail “Inbox”")}));
    }

    // Each press steps by a sixteenth; a press at either end of the range changes nothing and
    // writes nothing (a key held at full volume repeats without a line per repeat).
    void volumeBrightnessAndMediaKeys_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<double>("level"); // of both the volume and the brightness
        QTest::addColumn<int>("presses");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("louder") << int(Action::louder) << 0.5 << 1 << QStringList{"Volume up: 56%"};
        QTest::newRow("louder, held to full volume")
            << int(Action::louder) << 0.75 << 6
            << QStringList{"Volume up: 81%", "Volume up: 88%", "Volume up: 94%", "Volume up: 100%"};
        QTest::newRow("louder at full volume") << int(Action::louder) << 1.0 << 1 << QStringList{};
        QTest::newRow("louder when silent") << int(Action::louder) << 0.0 << 1 << QStringList{"Volume up: 6%"};
        QTest::newRow("quieter") << int(Action::quieter) << 0.5 << 1 << QStringList{"Volume down: 44%"};
        QTest::newRow("quieter, held to silence")
            << int(Action::quieter) << 0.25 << 6
            << QStringList{"Volume down: 19%", "Volume down: 13%", "Volume down: 6%", "Volume down: 0%"};
        QTest::newRow("quieter when silent") << int(Action::quieter) << 0.0 << 1 << QStringList{};
        QTest::newRow("brighter") << int(Action::brighter) << 0.5 << 1 << QStringList{"Brightness up: 56%"};
        QTest::newRow("brighter at full brightness") << int(Action::brighter) << 1.0 << 2 << QStringList{};
        QTest::newRow("dimmer") << int(Action::dimmer) << 0.5 << 1 << QStringList{"Brightness down: 44%"};
        QTest::newRow("dimmer when dark") << int(Action::dimmer) << 0.0 << 2 << QStringList{};
        QTest::newRow("dimmer from full brightness")
            << int(Action::dimmer) << 1.0 << 1 << QStringList{"Brightness down: 94%"};
        QTest::newRow("play or pause") << int(Action::playPause) << 0.5 << 1 << QStringList{"Media key: play/pause"};
        QTest::newRow("next") << int(Action::next) << 0.5 << 1 << QStringList{"Media key: next track"};
        QTest::newRow("previous") << int(Action::previous) << 0.5 << 1 << QStringList{"Media key: previous track"};
    }

    void volumeBrightnessAndMediaKeys()
    {
        QFETCH(int, action);
        QFETCH(double, level);
        QFETCH(int, presses);
        QFETCH(QStringList, lines);
        Demo d;
        sim::SimMediaKeys& keys = d.desktop.mediaKeys();
        keys.setVolume(level);
        keys.setBrightness(level);
        // The press and the release, as the keyboard controls post them: the press acts.
        const auto events = SystemMediaKey::events(Action(action), keys);
        QCOMPARE(events.size(), std::size_t(2));
        for (int press = 0; press < presses; ++press)
            for (const auto& event : events)
                keys.postToHIDTap(event);
        QCOMPARE(d.log.lines(), lines);
        QCOMPARE(keys.posted().size(), qsizetype(2 * presses)); // every press reached the desktop
    }

    // A tab closed through the browser's scripting is one line naming the browser and the tab; a
    // close the browser refuses or that fails closes nothing and writes nothing.
    void closedTabs_data()
    {
        QTest::addColumn<bool>("chromium");
        QTest::addColumn<int>("window"); // position, front first
        QTest::addColumn<int>("tab"); // position; 0: every tab of the window; -1: the window itself
        QTest::addColumn<bool>("automationRefused");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("windowsLeft"); // on the desktop
        const QString hiking = QString::fromUtf8("Closed Safari tab “Weekend hiking routes”");
        QTest::newRow("a tab") << false << 1 << 1 << false << QStringList{hiking} << 2;
        QTest::newRow("a Chrome tab") << true << 1 << 1 << false
                                      << QStringList{QString::fromUtf8("Closed Chrome tab “Weekend hiking routes”")}
                                      << 2;
        QTest::newRow("an untitled tab") << false << 1 << 2 << false << QStringList{"Closed an untitled Safari tab"}
                                         << 2;
        QTest::newRow("the only tab, with its window")
            << false << 2 << 1 << false << QStringList{QString::fromUtf8("Closed Safari tab “Release notes”")} << 1;
        QTest::newRow("every tab of a window")
            << false << 1 << 0 << false
            << QStringList{hiking, "Closed an untitled Safari tab",
                           QString::fromUtf8("Closed Safari tab “City library – Opening hours”")}
            << 1;
        QTest::newRow("no such tab") << false << 1 << 9 << false << QStringList{} << 2;
        QTest::newRow("a window, which the browser does not close") << false << 1 << -1 << false << QStringList{} << 2;
        QTest::newRow("Automation refused") << false << 1 << 1 << true << QStringList{} << 2;
    }

    void closedTabs()
    {
        QFETCH(bool, chromium);
        QFETCH(int, window);
        QFETCH(int, tab);
        QFETCH(bool, automationRefused);
        QFETCH(QStringList, lines);
        QFETCH(int, windowsLeft);
        Demo d;
        const auto family = chromium ? sim::SimBrowser::Family::chromium : sim::SimBrowser::Family::safari;
        sim::SimBrowser& browser = d.desktop.launchBrowser(chromium ? "com.google.Chrome" : "com.apple.Safari", family,
                                                           chromium ? "Chrome" : "Safari");
        const auto open = [&](const QStringList& titles) {
            sim::SimBrowser::Window w;
            w.bounds = QRect(80, 60, 1280, 860);
            for (const QString& title : titles) {
                sim::SimBrowser::Tab t;
                t.name = title;
                w.tabs.append(t);
            }
            d.desktop.openBrowserWindow(browser, w);
        };
        open({"Weekend hiking routes", "", QString::fromUtf8("City library – Opening hours")});
        open({"Release notes"});
        if (automationRefused)
            d.desktop.appleEvents().setAutomation(browser.processID(), sim::SimAppleEvents::Automation::refused);
        d.log.clear();

        // As the tab switcher sends it.
        const quint32 tabClass = platform::fourCharCode(chromium ? "CrTb" : "bTab");
        const auto shown = BrowserTabAppleEvents::window(window);
        const auto object = tab > 0 ? BrowserTabAppleEvents::tab(tabClass, tab, shown)
            : tab == 0              ? BrowserTabAppleEvents::everyTab(tabClass, shown)
                                    : shown;
        bool closed = true;
        try {
            BrowserTabAppleEvents(*d.desktop.platform().appleEvents, browser.processID())
                .send(platform::fourCharCode("clos"), object);
        } catch (const BrowserTabScriptingError&) {
            closed = false;
        }
        QCOMPARE(closed, !lines.isEmpty());
        QCOMPARE(d.log.lines(), lines);
        QCOMPARE(d.desktop.accessibility().windows(browser.processID()).size(), windowsLeft);
    }

    void spotifyCommands()
    {
        Demo d;
        sim::SimSpotify& spotify = d.desktop.launchSpotify();
        platform::AppleEvents::Event event;
        event.eventClass = platform::fourCharCode("spfy");
        for (const quint32 id :
             {platform::fourCharCode("PlPs"), platform::fourCharCode("Next"), platform::fourCharCode("PlPs")}) {
            event.eventID = id;
            spotify.handle(event);
        }
        QCOMPARE(
            d.log.lines(),
            (QStringList{"Spotify play/pause: playing", "Spotify next track: playing", "Spotify play/pause: paused"}));
    }
};

QTEST_MAIN(TestSimDesktopChanges)
#include "tst_simdesktopchanges.moc"
