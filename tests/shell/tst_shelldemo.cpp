/*
 * Drives the running shell end to end on the demo desktop. DemoFixture supplies an app built with
 * a given launcher shortcut and, optionally, an edit to the stored defaults. Tests act through
 * simulated hot keys, event taps, trackpad contacts, tray menu actions and widget clicks, then
 * check overlay visibility, store contents, recorded desktop actions and lines logged by the demo
 * desktop. Time moves only through the fixture's manual scheduler, so each test advances it, or
 * drains it together with the relevant work queues, before checking. The helpers here find tray
 * entries, open the switcher with Option held and type key chords.
 */
#include "gestures/MultitouchSupportListener.h"
#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayRootView.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "platform/sim/SimMultitouch.h"
#include "setup/OnboardingView.h"
#include "setup/OnboardingWindowController.h"
#include "setup/WindowTitleBar.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"
#include "support/CategoryLog.h"
#include "support/DemoFixture.h"
#include "switcher/RecentWindowsStore.h"
#include "switcher/WindowSwitcherHotkeyMonitor.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherWindowController.h"
#include "tabs/BrowserTabSwitcherOverlayManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

using test::DemoFixture;

// Only the text before the first tab is compared, so an entry is found whether or not a shortcut
// suffix is shown. Returns null when no title matches.
QAction* trayEntry(test::ShellFixture& f, const QString& title)
{
    for (QAction* action : f.desktop.statusItem().menu()->actions())
        if (action->text().section(u'\t', 0, 0) == title)
            return action;
    return nullptr;
}

// Option-Tab typed and Option held until the switcher shows.
void openSwitcher(DemoFixture& f)
{
    // Option goes down first so the taps see Tab with Option already held. Option is left down,
    // which keeps the switcher open for the caller.
    sim::SimEventTaps& keys = f.desktop.eventTaps();
    keys.flagsChanged(ModifierFlag::option);
    keys.keyDown(KeyCode::tab, ModifierFlag::option);
    keys.keyUp(KeyCode::tab, ModifierFlag::option);
    f.settle();
    // 0.14 seconds is the point at which the switcher appears. The Option-Tab test shows it still
    // hidden at 0.139.
    f.scheduler.advance(0.14);
    f.settle();
}

// The switcher's cards once the desktop has settled and Option-Tab opened it (Option still held).
QList<RecentWindow> switcherCards(DemoFixture& f)
{
    // Settling first lets the desktop's windows and front application be known before the switcher
    // reads them. Returns an empty list if it did not show, and the caller must release Option
    // afterwards.
    f.settle();
    openSwitcher(f);
    if (!f.switcher().isVisible())
        return {};
    return f.switcher().store().windows();
}

// A key typed on the desktop with `modifiers` held, and time for what it changed to settle (a
// window's move is animated, and its log line waits for it to end).
void typeOnDesktop(DemoFixture& f, quint16 key, quint64 modifiers)
{
    // The modifiers are pressed before the key and released after it, as a person would type the
    // chord.
    sim::SimEventTaps& keys = f.desktop.eventTaps();
    keys.flagsChanged(modifiers);
    keys.keyDown(key, modifiers);
    keys.keyUp(key, modifiers);
    keys.flagsChanged(0);
    // A whole second lets an animated window move finish, since its log line is written only at
    // the end.
    f.scheduler.advance(1);
}

} // namespace

class TestShellDemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aKeyShortcutTypedOnTheDesktopTogglesTheLauncher()
    {
        const quint64 modifiers = ModifierFlag::option | ModifierFlag::command;
        DemoFixture f(HotKeyShortcut{KeyCode::space, modifiers, QStringLiteral("Space")});
        // After the fixture is built, global input already runs and the tray item is present.
        QVERIFY(f.app->appState().isGlobalInputRunning());
        QVERIFY(f.desktop.statusItem().isInserted());

        // The hot-key service receives its own modifier encoding, converted from the app's flags.
        const quint32 carbon = HotKeyController::carbonModifiers(modifiers);
        f.desktop.hotKeys().press(KeyCode::space, carbon);
        f.desktop.hotKeys().release(KeyCode::space, carbon);
        QVERIFY(f.launcher().isVisible());
        f.scheduler.runPending();

        // A second press alone hides the launcher, so the toggle acts on the press, not the
        // release.
        f.desktop.hotKeys().press(KeyCode::space, carbon);
        QVERIFY(!f.launcher().isVisible());
    }

    void aModifierChordTypedOnTheDesktopOpensTheLauncher()
    {
        const quint64 chord = ModifierFlag::control | ModifierFlag::option;
        // A modifier-only shortcut is spotted from flag changes: Control, then Control with
        // Option, then all released.
        DemoFixture f(HotKeyShortcut{HotKeyShortcut::modifierOnlyKeyCode, chord, QString()});
        f.desktop.eventTaps().flagsChanged(ModifierFlag::control);
        f.desktop.eventTaps().flagsChanged(chord);
        f.desktop.eventTaps().flagsChanged(0);
        QVERIFY(!f.launcher().isVisible()); // taps hand their actions to the main queue
        f.scheduler.runPending();
        QVERIFY(f.launcher().isVisible());
    }

    void theTrayMenuOpensAndClosesTheLauncher()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        QAction* show = trayEntry(f, QStringLiteral("Show Launchpad"));
        QAction* hide = trayEntry(f, QStringLiteral("Hide Launchpad"));
        QVERIFY(show && hide);
        // The tray title carries the shortcut configured by the fixture.
        QCOMPARE(show->text(), QStringLiteral("Show Launchpad\t⌘Space"));
        QVERIFY(!hide->isEnabled());

        show->trigger();
        QVERIFY(f.launcher().isVisible());
        QVERIFY(hide->isEnabled());
        hide->trigger();
        QVERIFY(!f.launcher().isVisible());
    }

    void optionTabTypedOnTheDesktopSwitchesWindows()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        sim::SimEventTaps& keys = f.desktop.eventTaps();
        f.settle();
        f.desktop.recorder().clear();
        const platform::ProcessID front = f.desktop.workspace().frontmostApplication()->processID;

        const quint64 option = ModifierFlag::option;
        keys.flagsChanged(option);
        // A non-zero TapRef here, against the zero returned when the monitor has no tap in the
        // login-window test, shows the switcher's tap acted on the key.
        QVERIFY(keys.keyDown(KeyCode::tab, option) != 0);
        QVERIFY(keys.keyUp(KeyCode::tab, option) != 0);
        f.settle();
        // At 0.139 seconds the switcher is still hidden, so a quick Option-Tab can switch without
        // showing it. One more millisecond, reaching 0.14, shows it.
        f.scheduler.advance(0.139);
        QVERIFY(!f.switcher().isVisible()); // a quick switch still possible
        f.scheduler.advance(0.001);
        f.settle();
        QVERIFY(f.switcher().isVisible());
        const auto first = f.switcher().store().selectedWindow();
        QVERIFY(first);

        // The front application's windows come first; Tab moves on to another application's.
        std::optional<RecentWindow> chosen = first;
        // The loop is capped at the number of cards, so it ends even if every card belonged to the
        // front application. It stops as soon as the selection reaches another application's
        // window.
        for (qsizetype taps = 0;
             taps < f.switcher().store().windows().size() && chosen->runningApplication.processID == front; ++taps) {
            QVERIFY(keys.keyDown(KeyCode::tab, option) != 0);
            QVERIFY(keys.keyUp(KeyCode::tab, option) != 0);
            f.settle();
            chosen = f.switcher().store().selectedWindow();
            QVERIFY(chosen);
        }
        QVERIFY(chosen->id != first->id);

        QCOMPARE(keys.flagsChanged(0), platform::EventTaps::TapRef(0)); // the released Option reaches the application
        f.settle();
        QVERIFY(!f.switcher().isVisible());
        // Activation waits activationDelay after the switcher closes, so the recorded desktop
        // actions appear only after this advance.
        f.scheduler.advance(RecentWindowsStore::activationDelay);
        f.settle();

        // Shown: the previews captured and the panel's watch for clicks outside it. Released:
        // the chosen window's application (another than the one in front) brought forward with
        // the window raised in it, and window monitoring moved over to that application.
        QStringList actions = f.desktop.recorder().take();
        // Capture lines depend on how many windows were shown, so they are dropped before the
        // exact comparison.
        actions.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("capture-window ")); });
        const platform::ProcessID owner = chosen->runningApplication.processID;
        QVERIFY(owner != front);
        const quint32 window = chosen->id;
        // The expected order is the click monitor added at show, the owner opened and activated,
        // the accessibility observer moved from the old front application to the owner, then the
        // window un-minimised, made main, focused and raised.
        QCOMPARE(actions,
                 (QStringList{QStringLiteral("add-global-monitor m1 0x200000a"),
                              QStringLiteral("open-application %1 activates").arg(chosen->app.url.toLocalFile()),
                              QStringLiteral("ax-observer-release %1").arg(front),
                              QStringLiteral("ax-observer-create %1").arg(owner),
                              QStringLiteral("ax-observer-add %1 AXFocusedWindowChanged").arg(owner),
                              QStringLiteral("ax-observer-add %1 AXMainWindowChanged").arg(owner),
                              QStringLiteral("ax-observer-add %1 AXWindowCreated").arg(owner),
                              QStringLiteral("ax-set window %1 AXMinimized false").arg(window),
                              QStringLiteral("ax-set window %1 AXMain true").arg(window),
                              QStringLiteral("ax-set window %1 AXFocused true").arg(window),
                              QStringLiteral("ax-action window %1 AXRaise").arg(window)}));
    }

    void theTrayMenuShowsTheKeymapOverTheFrontApplication()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        f.settle();
        QAction* show = trayEntry(f, QStringLiteral("Show Keymap"));
        QVERIFY(show && show->isEnabled());
        show->trigger();
        // The Keymap opens over the demo's front application in windows mode.
        KeymapOverlayManager& keymap = f.app->appState().keymapOverlayManager();
        QVERIFY(keymap.isVisible());
        // The demo's front application, its dozen windows each on a key of its own.
        QCOMPARE(keymap.model().activeApplicationName(), QStringLiteral("Preview"));
        QCOMPARE(toString(keymap.model().mode()), toString(KeymapMode::windows));
        QCOMPARE(keymap.model().windowCount(), 12);
        // The key map has as many entries as the model has windows, so no two windows share a key.
        QCOMPARE(keymap.model().windowsByKeyCode().size(), 12);

        QAction* hide = trayEntry(f, QStringLiteral("Hide Keymap"));
        QVERIFY(hide && hide->isEnabled());
        hide->trigger();
        QVERIFY(!keymap.isVisible());
    }

    // Control and Command pressed together and let go show the Keymap over the front
    // application; the same again hides it.
    void controlCommandTypedOnTheDesktopTogglesTheKeymap()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        f.settle();
        KeymapOverlayManager& keymap = f.app->appState().keymapOverlayManager();
        // The scheduler is run once while both modifiers are down and again after release, since
        // each half hands its work to the main queue.
        const auto pressAndRelease = [&f] {
            f.desktop.eventTaps().flagsChanged(ModifierFlag::control);
            f.desktop.eventTaps().flagsChanged(ModifierFlag::control | ModifierFlag::command);
            f.scheduler.runPending();
            f.desktop.eventTaps().flagsChanged(ModifierFlag::control);
            f.desktop.eventTaps().flagsChanged(0);
            f.scheduler.runPending();
        };
        pressAndRelease();
        QVERIFY(keymap.isVisible());
        QCOMPARE(keymap.model().activeApplicationName(), QStringLiteral("Preview"));
        QCOMPARE(toString(keymap.model().mode()), toString(KeymapMode::windows));
        pressAndRelease();
        QVERIFY(!keymap.isVisible());
    }

    // A trackpad's contacts reach the Keymap's top-edge swipe and the launcher's pinch through
    // the listener the shell starts; fingers that only rest change nothing.
    void trackpadGesturesReachTheKeymapAndTheLauncher_data()
    {
        using Contacts = QList<sim::SimMultitouch::Contact>;
        // Two fingers 0.1 apart around `meanX` at height `y` (the top edge is y 1).
        const auto pair = [](double y, double meanX = 0.25) {
            // Two contacts with ids 1 and 2, each 0.05 either side of meanX. With meanX 0.25 they
            // sit at 0.2 and 0.3.
            return Contacts{{1, 4, {meanX - 0.05, y}}, {2, 4, {meanX + 0.05, y}}};
        };
        // Four fingers on the corners of a square around the middle, `spread` from its centre.
        const auto hand = [](double spread) {
            // 0.7071 is about one over the square root of two, so each corner lies `spread` from
            // the centre along a diagonal. For example, spread 0.3 gives d ≈ 0.212 and corners at
            // about 0.288 and 0.712.
            const double d = spread * 0.7071;
            return Contacts{{1, 4, {0.5 - d, 0.5 - d}},
                            {2, 4, {0.5 + d, 0.5 - d}},
                            {3, 4, {0.5 - d, 0.5 + d}},
                            {4, 4, {0.5 + d, 0.5 + d}}};
        };
        QTest::addColumn<QList<Contacts>>("frames");
        QTest::addColumn<QString>("keymapMode"); // empty: the Keymap stays hidden
        QTest::addColumn<bool>("launcherShows");
        // A rising y moves towards the top edge, so going from 0.99 to 0.96 is a swipe down from
        // it. Every row ends with an empty frame for the fingers lifting.
        QTest::newRow("two fingers down from the top edge, left half")
            << QList<Contacts>{pair(0.99), pair(0.98), pair(0.96), {}} << "windows" << false;
        // The same swipe on the right half, with meanX 0.75, opens the Keymap in apps mode instead
        // of windows mode.
        QTest::newRow("two fingers down from the top edge, right half")
            << QList<Contacts>{pair(0.99, 0.75), pair(0.98, 0.75), pair(0.96, 0.75), {}} << "apps" << false;
        // The spread shrinks from 0.3 to 0.1, bringing the four fingers together, which is read as
        // a pinch.
        QTest::newRow("four fingers pinching in")
            << QList<Contacts>{hand(0.3), hand(0.25), hand(0.18), hand(0.1), {}} << QString() << true;
        QTest::newRow("four fingers resting")
            << QList<Contacts>{hand(0.3), hand(0.3), hand(0.3), {}} << QString() << false;
        QTest::newRow("two fingers resting at the top edge")
            << QList<Contacts>{pair(0.99), pair(0.99), pair(0.99), {}} << QString() << false;
    }

    void trackpadGesturesReachTheKeymapAndTheLauncher()
    {
        QFETCH(QList<QList<sim::SimMultitouch::Contact>>, frames);
        QFETCH(QString, keymapMode);
        QFETCH(bool, launcherShows);
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        // Four-finger gestures are turned on here. The pinch row depends on this setting.
        f.app->appState().settings().setEnableFourFinger(true);
        sim::SimMultitouch& multitouch = f.desktop.multitouch();
        // Frames are handed over at once rather than paced, so each play() delivers within the
        // following pump.
        multitouch.setDelivery(sim::SimMultitouch::Delivery::atOnce);
        MultitouchSupportListener& listener = f.app->appState().multitouchListener();
        QVERIFY(listener.isStarted());
        // The listener's queue and the scheduler are drained together until both are idle, because
        // work on one can queue work on the other.
        const auto pump = [&] {
            f.settle();
            while (listener.queue().runAll() + f.scheduler.runPending() > 0) { }
        };
        // Plugged in while the program runs: the next rescan finds it.
        const auto trackpad = multitouch.connectTrackpad(true, 1);
        // The trackpad is connected after the listener started, so it is picked up only at the
        // next rescan. A single callback count shows it was registered once.
        f.scheduler.advance(MultitouchSupportListener::deviceRescanInterval);
        pump();
        QCOMPARE(multitouch.callbackCount(trackpad), 1);

        for (const auto& contacts : frames) {
            // Each frame is stamped with the current uptime, and 0.03 seconds pass between frames,
            // which gives the recogniser a timeline to measure motion over.
            multitouch.play(trackpad, {{f.scheduler.uptime(), contacts}});
            pump();
            f.scheduler.advance(0.03);
            pump();
        }
        // A further second lets any decision the recogniser defers come due before visibility is
        // checked.
        f.scheduler.advance(1);
        pump();
        KeymapOverlayManager& keymap = f.app->appState().keymapOverlayManager();
        QCOMPARE(keymap.isVisible(), !keymapMode.isEmpty());
        if (!keymapMode.isEmpty())
            QCOMPARE(toString(keymap.model().mode()), keymapMode);
        QCOMPARE(f.launcher().isVisible(), launcherShows);
    }

    // Control-Option-Tab opens the tab switcher with the demo browsers' tabs; Return switches to
    // the chosen one, and the next opening finds it in front in its window.
    void controlOptionTabOpensTheTabSwitcher()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        AppState& state = f.app->appState();
        BrowserTabSwitcherOverlayManager& tabSwitcher = state.browserTabSwitcherOverlayManager();
        BrowserTabStore& tabs = tabSwitcher.store();
        // Browser tab queries run on their own scripting queue, which is drained along with the
        // scheduler and the Qt event loop.
        const auto settle = [&] {
            QCoreApplication::processEvents();
            while (state.browserTabScriptingQueue().runAll() + f.scheduler.runPending() > 0) { }
        };
        const auto press = [&] {
            const quint32 carbon = HotKeyController::carbonModifiers(ModifierFlag::control | ModifierFlag::option);
            f.desktop.hotKeys().press(KeyCode::tab, carbon);
            f.desktop.hotKeys().release(KeyCode::tab, carbon);
        };
        // Scans the visible tabs for a title. If several match, the last one wins, and the result
        // is empty when none matches.
        const auto tabTitled = [&](const QString& title) {
            std::optional<BrowserTab> found;
            for (const BrowserTab& tab : tabs.visibleTabs())
                if (tab.title == title)
                    found = tab;
            return found;
        };

        // No browser in front: both of the demo's are shown.
        press();
        QVERIFY(tabSwitcher.isVisible());
        settle();
        // With no browser in front, both demo browsers are listed, in this order.
        QCOMPARE(tabs.browserOrder(), (QStringList{"com.apple.Safari", "com.google.Chrome"}));
        QVERIFY(tabTitled(QStringLiteral("Release notes")));
        const std::optional<BrowserTab> flight = tabTitled(QStringLiteral("Flight status LX 318"));
        QVERIFY(flight);
        // The chosen tab is not yet the active one in its window, so the later check that it
        // became active means something.
        QVERIFY(!flight->isActiveInWindow);

        tabs.select(flight->id);
        // Return is sent to the switcher window's native handle, as a key press would arrive, and
        // it confirms the selection.
        QTest::simulateEvent(tabSwitcher.existingWindowController()->window().windowHandle(), true, Qt::Key_Return, {},
                             QStringLiteral("\r"), false);
        QVERIFY(!tabSwitcher.isVisible());
        settle();
        // Switching to the tab brings the browser that owns it to the front.
        QCOMPARE(f.desktop.workspace().frontmostApplication()->bundleIdentifier, QStringLiteral("com.google.Chrome"));

        // Chrome in front now: the switcher shows its tabs alone, the chosen one active.
        press();
        settle();
        // With a browser now in front, only its tabs are listed, and the tab chosen earlier is
        // active in its window.
        QCOMPARE(tabs.browserOrder(), QStringList{"com.google.Chrome"});
        const std::optional<BrowserTab> chosen = tabTitled(QStringLiteral("Flight status LX 318"));
        QVERIFY(chosen);
        QVERIFY(chosen->isActiveInWindow);
        // A third press closes the switcher, so the shortcut toggles it.
        press();
        QVERIFY(!tabSwitcher.isVisible());
    }

    void globalInputSwitchesTheSwitchersShortcutOffAndOn()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")});
        WindowSwitcherHotkeyMonitor& monitor = f.app->appState().windowSwitcherHotkeyMonitor();
        QVERIFY(monitor.hasEventTap());

        f.bringToFront(QStringLiteral("com.apple.loginwindow"));
        // With the login window in front, the monitor drops its event tap, so Option-Tab passes
        // through with a zero TapRef.
        QVERIFY(!monitor.hasEventTap());
        f.desktop.eventTaps().flagsChanged(ModifierFlag::option);
        QCOMPARE(f.desktop.eventTaps().keyDown(KeyCode::tab, ModifierFlag::option), platform::EventTaps::TapRef(0));
        f.desktop.eventTaps().flagsChanged(0);

        f.bringToFront(QStringLiteral("com.example.editor"));
        // Bringing another application forward restores the tap, and Option-Tab is acted on again.
        QVERIFY(monitor.hasEventTap());
        f.desktop.eventTaps().flagsChanged(ModifierFlag::option);
        QVERIFY(f.desktop.eventTaps().keyDown(KeyCode::tab, ModifierFlag::option) != 0);
    }

    // The tour of a first start makes the program a regular application in front; closed, any
    // of its ways, it turns back into an accessory and the desktop gives the front back to the
    // application that had it (Preview in the demo), whose windows stand above the others: the
    // switcher starts at them.
    void theSwitcherStartsAtTheFrontApplicationOnceTheTourIsClosed_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("close button") << QStringList{"close"};
        QTest::newRow("skip tour, set up later") << QStringList{"secondary", "secondary"};
        QTest::newRow("done") << QStringList{"secondary", "primary", "primary"};
    }

    void theSwitcherStartsAtTheFrontApplicationOnceTheTourIsClosed()
    {
        QFETCH(QStringList, clicks);
        // Removing the stored flag makes this launch a first run, so the tour opens.
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")},
                      [](UserDefaults& defaults) { defaults.remove(QStringLiteral("didPresentInitialOnboarding")); });
        sim::SimWorkspace& workspace = f.desktop.workspace();
        // Preview's process id is found by name. It stays 0 if the scenario has no Preview, which
        // makes the later comparisons fail.
        platform::ProcessID preview = 0;
        for (const platform::RunningApplication& running : workspace.runningApplications())
            if (running.localizedName == QLatin1String("Preview"))
                preview = running.processID;
        AppState& state = f.app->appState();
        // Polls in 0.05-second steps, up to 100 turns or 5 seconds, until the tour's window is
        // both marked showing and visible.
        for (int turn = 0;
             turn < 100 && !(state.showingOnboarding() && state.onboardingWindowController().window().isVisible());
             ++turn)
            f.scheduler.advance(0.05);
        QVERIFY(state.onboardingWindowController().window().isVisible());
        // While the tour shows, the program itself is the front application.
        QCOMPARE(workspace.frontmostApplication()->processID, workspace.currentApplication().processID);

        // The spy counts activations from here on only, so the count below covers just the return
        // after the tour closes.
        QSignalSpy activations(&workspace, &platform::Workspace::didActivateApplication);
        OnboardingWindowController& tour = state.onboardingWindowController();
        for (const QString& click : std::as_const(clicks)) {
            if (click == QLatin1String("close"))
                tour.titleBar().closeButton()->click();
            else
                (click == QLatin1String("primary") ? tour.view().primaryButton() : tour.view().secondaryButton())
                    ->click();
            // Each click is followed by a second, which lets the tour's page changes and closing
            // finish.
            f.scheduler.advance(1);
        }
        QVERIFY(!state.showingOnboarding());
        QCOMPARE(workspace.frontmostApplication()->processID, preview);
        // Exactly one activation occurs, and it is Preview's, so the front is handed back
        // directly.
        QCOMPARE(activations.size(), 1);
        QCOMPARE(activations.first().first().value<platform::RunningApplication>().processID, preview);

        const QList<RecentWindow> cards = switcherCards(f);
        QVERIFY(cards.size() > 2);
        // The first two cards are Preview's windows. Option-Tab selects the second card, the
        // window just behind the front one.
        QCOMPARE(cards[0].runningApplication.processID, preview);
        QCOMPARE(cards[1].runningApplication.processID, preview);
        QCOMPARE(f.switcher().store().selectedWindow()->id, cards[1].id);
        f.desktop.eventTaps().flagsChanged(0);
    }

    // The demo draws none of the desktop's windows or levels: the log tells what the keyboard
    // controls changed, one line per key.
    void keyboardControlsTypedOnTheDesktopPrintTheirChange()
    {
        DemoFixture f(HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")},
                      [](UserDefaults& defaults) {
                          // Window management and volume and brightness control are off unless
                          // stored as on, and this test needs both.
                          defaults.setBool(QStringLiteral("windowManagementEnabled"), true);
                          defaults.setBool(QStringLiteral("volumeBrightnessEnabled"), true);
                      });
        // Running as a demo makes the desktop log its changes under the category read below.
        f.desktop.runAsDemo(f.scheduler);
        f.settle();
        // The log collects lines only from this point, so the setup's own changes are not
        // included.
        test::CategoryLog changes("Quillora.Demo.Desktop");
        typeOnDesktop(f, 37, ModifierFlag::control); // L
        QCOMPARE(changes.lines(), QStringList{QStringLiteral("Volume up: 56%")});
        changes.clear();
        typeOnDesktop(f, 38, ModifierFlag::option | ModifierFlag::command); // J: one cell to the left
        QCOMPARE(changes.lines(),
                 QStringList{QStringLiteral("Moved Preview “Annual Report 2026.pdf” to (0, 60) 920×640")});
    }

    // An application launched from the launcher opens its window in front, as on the desktop:
    // the keyboard controls move it, and the switcher starts at it.
    void anApplicationLaunchedFromTheLauncherOpensItsWindowInFront()
    {
        DemoFixture f(
            HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")},
            [](UserDefaults& defaults) { defaults.setBool(QStringLiteral("windowManagementEnabled"), true); });
        f.desktop.runAsDemo(f.scheduler);
        f.settle();
        trayEntry(f, QStringLiteral("Show Launchpad"))->trigger();
        // Loading the application catalog is run here so the launcher's grid has applications
        // before the typed filter is applied.
        f.app->appState().catalogQueue().runAll();
        f.scheduler.advance(1);
        QVERIFY(f.launcher().isVisible());
        // Typing into the launcher's focused widget filters the grid by name. The matching
        // application is then found among the shown items.
        QTest::keyClicks(f.launcher().existingWindowController()->window().focusWidget(), QStringLiteral("zen"));
        const QList<ApplicationItem> shown = f.launcher().rootView()->grid().apps();
        const auto timer = std::find_if(shown.cbegin(), shown.cend(), [](const ApplicationItem& app) {
            return app.name == QLatin1String("Zen Timer");
        });
        QVERIFY(timer != shown.cend());
        QWidget* cell = f.launcher().rootView()->grid().cellWidget(timer->id);
        QVERIFY(cell);
        test::CategoryLog changes("Quillora.Demo.Desktop");
        // Clicking the centre of the application's cell launches it. The advance and settle after
        // it let the launcher close and the desktop log both steps.
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        f.scheduler.advance(1);
        f.settle();
        QVERIFY(!f.launcher().isVisible());
        QCOMPARE(changes.lines(), (QStringList{"Launched Zen Timer", "Activated Zen Timer"}));
        const platform::ProcessID launched = f.desktop.workspace().frontmostApplication()->processID;
        // The window server lists the launched application's window first, above those of the
        // application that was in front before.
        QCOMPARE(f.desktop.windowServer().windows().first().ownerPID, launched);

        changes.clear();
        typeOnDesktop(f, 38, ModifierFlag::option | ModifierFlag::command); // J: one cell to the left
        // The newly opened window moves with the same keyboard control as the demo's front window
        // did in the previous test.
        QCOMPARE(changes.lines(), QStringList{QStringLiteral("Moved Zen Timer “Zen Timer” to (68.4, 277) 900×600")});

        const QList<RecentWindow> cards = switcherCards(f);
        QVERIFY(cards.size() > 1);
        QCOMPARE(cards[0].runningApplication.processID, launched);
        QCOMPARE(cards[0].title, QStringLiteral("Zen Timer"));
        // The second card belongs to the application that was in front before the launch.
        QCOMPARE(cards[1].runningApplication.localizedName, QStringLiteral("Preview")); // in front before
        f.desktop.eventTaps().flagsChanged(0);
    }

    void noShortcutWhileTheTourShows()
    {
        // A plain ShellFixture has no stored tour flag, so this is a first run, unlike AppFixture.
        test::ShellFixture f;
        f.desktop.loadScenario(test::sourcePath(QStringLiteral("resources/demo/scenario.json")));
        // The launcher shortcut is stored as JSON in the defaults before the app reads them at
        // construction.
        f.defaults.setData(QStringLiteral("launchpadShortcut"),
                           HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")}.toJson());
        QuilloraApp app(f.environment()); // a first run: the tour opens
        f.desktop.application().finishLaunching();
        f.scheduler.runPending();
        QVERIFY(app.appState().showingOnboarding());
        // A hot-key press while the tour shows leaves the launcher hidden.
        f.desktop.hotKeys().press(KeyCode::space, HotKeyController::carbonModifiers(ModifierFlag::command));
        QVERIFY(!app.appState().overlayManager().isVisible());
    }
};

QTEST_MAIN(TestShellDemo)
#include "tst_shelldemo.moc"
