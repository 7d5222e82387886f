/*
 * Tests the application entry object as the program's main builds it, on a simulated desktop. The
 * areas covered are the start sequence and delegate callbacks, the menu-bar status item with its
 * menu, the application command menu, the menu-bar icon switch and the mapping from stored
 * shortcuts to menu key equivalents. Most tests go through AppFixture, which builds QuilloraApp
 * from the fixture's environment, fires the finished-launching callback and runs queued work. They
 * then trigger menu actions, change settings or call the simulated desktop, and check app state,
 * the status item and the recorder's action log. The probe test instead starts the built
 * executable as a child process.
 */
#include "common/AppLocalization.h"
#include "common/MenuBarIcon.h"
#include "common/Notifications.h"
#include "input/KeyEventCodes.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapModel.h"
#include "keymap/KeymapOverlayManager.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayWindow.h"
#include "setup/OnboardingWindowController.h"
#include "shell/AppDelegate.h"
#include "shell/AppState.h"
#include "shell/MenuKeyEquivalent.h"
#include "shell/QuilloraApp.h"
#include "shell/QuilloraCommands.h"
#include "shell/QuilloraMenuBarMenu.h"
#include "support/InputTestSupport.h"
#include "support/ShellFixture.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherWindowController.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using test::ShellFixture;
using Entry = QuilloraMenuBarMenu::Entry;
using Command = QuilloraCommands::Command;

namespace {

/// The entry as built by the program's `main`, on the simulated desktop.
struct AppFixture : ShellFixture {
    // Runs before any test builds an app, so every AppFixture launch starts past the first-run
    // tour. Tests that need the tour use a plain ShellFixture or edit the stored defaults instead.
    AppFixture() { tourAlreadyOffered(); }

    // The order matters: build the app, deliver the desktop's finished-launching callback, then
    // run the scheduler so the start call the app queued also runs. The returned reference is
    // owned by `app` and lives as long as the fixture. Calling launch again replaces the previous
    // app.
    QuilloraApp& launch()
    {
        app = std::make_unique<QuilloraApp>(environment());
        desktop.application().finishLaunching();
        scheduler.runPending();
        return *app;
    }

    // Counts recorded desktop actions by prefix. For example, "status-item" matches both
    // "status-item removed" and "status-item inserted".
    int count(const QString& prefix) { return desktop.recorder().actionsWithPrefix(prefix).size(); }

    // Stays null until launch() is called. Tests that build QuilloraApp on the stack leave it
    // empty.
    std::unique_ptr<QuilloraApp> app;
};

// Separators become an em dash, so expected lists can spell out where the dividers fall alongside
// the action titles.
QStringList texts(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return result;
}

// Takes the label before the modifiers, while HotKeyShortcut is brace-initialised as key code,
// modifiers, label. Keep the argument order in mind when adding rows.
HotKeyShortcut shortcut(quint32 keyCode, const QString& label, quint64 modifiers)
{
    return HotKeyShortcut{keyCode, modifiers, label};
}

} // namespace

// Registers the optional key equivalent with Qt's meta-type system, which QTest needs before it
// can add or fetch a data column of that type.
Q_DECLARE_METATYPE(std::optional<MenuKeyEquivalent>)

class TestQuilloraApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Entry and delegate

    void startRunsOnceWhicheverCallComesFirst_data()
    {
        // The two rows cover both orders in which the desktop's launch callback and the app's own
        // queued call can arrive.
        QTest::addColumn<bool>("launchCallbackFirst");
        QTest::newRow("launch callback first") << true;
        QTest::newRow("queued call first") << false;
    }

    // Start is reachable from two triggers, and whichever comes first must be the only one that
    // runs. Exactly one recorded "activate-app" proves the second trigger was ignored.
    void startRunsOnceWhicheverCallComesFirst()
    {
        QFETCH(bool, launchCallbackFirst);
        AppFixture f;
        // With accessibility off, start opens the settings window and activates the app, which
        // gives the test a visible, countable effect.
        f.desktop.permissions().setAccessibility(false); // so that start offers the settings window
        QuilloraApp app(f.environment());
        // Building the app alone starts nothing. Start waits for one of the two triggers.
        QVERIFY(!app.appState().didStart());
        if (launchCallbackFirst) {
            f.desktop.application().finishLaunching();
            f.scheduler.runPending();
        } else {
            // The queued call alone is enough to start. The launch callback and the second run
            // after it must then do nothing more.
            f.scheduler.runPending();
            QVERIFY(app.appState().didStart());
            f.desktop.application().finishLaunching();
            f.scheduler.runPending();
        }
        QVERIFY(app.appState().showingSettings());
        QCOMPARE(f.count(QStringLiteral("activate-app")), 1);
        // The icon is drawn off the main thread, then set.
        QCOMPARE(f.count(QStringLiteral("application-icon 1024x1024")), 0);
        // Each pass drains both the catalog queue and the scheduler, and the loop stops only once
        // both report no work. Work on one can queue more work on the other, so draining just one
        // would leave icon updates unapplied.
        while (app.appState().catalogQueue().runAll() + f.scheduler.runPending() > 0) { }
        // Once at launch, once more when the settings window opens.
        QCOMPARE(f.count(QStringLiteral("application-icon 1024x1024")), 2);
    }

    void reopenOpensTheSettingsOnlyWithoutAVisibleWindow_data()
    {
        QTest::addColumn<bool>("hasVisibleWindows");
        QTest::newRow("a window shows") << true;
        QTest::newRow("no window shows") << false;
    }

    void reopenOpensTheSettingsOnlyWithoutAVisibleWindow()
    {
        QFETCH(bool, hasVisibleWindows);
        AppFixture f;
        QuilloraApp& app = f.launch();
        // The delegate answers true in both rows. Settings open only when the desktop reports no
        // visible window.
        QVERIFY(app.appDelegate().applicationShouldHandleReopen(hasVisibleWindows));
        QCOMPARE(app.appState().showingSettings(), !hasVisibleWindows);
    }

    void openedUrlsAreEachHandled()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        // The first and third URLs name settings, one as a host and one as a path. The middle one
        // names something else. The test expects two activations in all.
        f.desktop.application().openUrls({QUrl(QStringLiteral("quillora://settings")),
                                          QUrl(QStringLiteral("quillora://other")),
                                          QUrl(QStringLiteral("quillora:///settings"))});
        f.scheduler.runPending();
        QVERIFY(app.appState().showingSettings());
        QCOMPARE(f.count(QStringLiteral("activate-app")), 2);
    }

    // A delegate built without a QuilloraApp still answers the reopen and URL callbacks. The only
    // recorded desktop action is the application icon set at launch.
    void aDelegateWithoutRootOnlyAppliesTheIcon()
    {
        ShellFixture f;
        AppDelegate delegate(f.desktop.application());
        f.desktop.application().finishLaunching();
        QVERIFY(delegate.applicationShouldHandleReopen(false));
        f.desktop.application().openUrls({QUrl(QStringLiteral("quillora://settings"))});
        f.scheduler.runPending();
        QCOMPARE(f.desktop.recorder().actions(), QStringList{"application-icon 1024x1024"});
    }

    // Runs the real executable with the probe flag in an empty temporary home. Any settings the
    // program wrote would land under that directory, where the final check looks for them.
    void aProbeRunEndsBeforeTheProgramIsBuilt()
    {
        const QString executable = qEnvironmentVariable("QUILLORA_EXECUTABLE");
        // Without the environment variable there is no executable to start, so the test is skipped
        // rather than failed.
        if (executable.isEmpty())
            QSKIP("QUILLORA_EXECUTABLE names the built program when run through ctest");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both HOME and XDG_CONFIG_HOME point inside the temporary directory, so the child cannot
        // reach the user's real configuration.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("HOME"), home.path());
        child.setProcessEnvironment(environment);
        child.start(executable, {QStringLiteral("--check-screen-recording")});
        // The wait is capped at 30 seconds. A hanging probe fails here instead of blocking the
        // test run.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), QByteArray("granted\n"));
        // The settings store writes every setting when it is built: nothing was written.
        QVERIFY(!QDir(home.path()).exists(QStringLiteral("config/Quillora")));
    }

    // Menu-bar extra

    void theMenuBarExtraShowsTheMenuWithTheTemplateIcon()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        // The status item the fixture's desktop holds should show the app's menu-bar menu, with a
        // template icon and an accessibility label.
        auto& item = f.desktop.statusItem();
        QVERIFY(item.isInserted());
        QCOMPARE(item.menu(), &app.menuBarMenu());
        QVERIFY(item.isTemplate());
        QCOMPARE(item.accessibilityLabel(), QStringLiteral("Quillora"));
        // Comparing cache keys checks that the same image object is used, not just that the pixels
        // match.
        QCOMPARE(item.icon().cacheKey(), MenuBarIcon::image().cacheKey());
        // The application's main menu is the separate commands menu, not the status item's menu.
        QCOMPARE(f.desktop.application().mainMenu(), &app.commands());
    }

    void menuEntriesInOrderWithTheDefaultShortcuts()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        // Option-Tab for the window switcher; the modifier-only Keymap shortcut and the absent
        // launcher shortcut show none.
        const QStringList expected{"Show Window Switcher\t⌥⇥",
                                   "Hide Window Switcher",
                                   "—",
                                   "Show Keymap",
                                   "Hide Keymap",
                                   "—",
                                   "Show Launchpad",
                                   "Hide Launchpad",
                                   "—",
                                   "Get Started…",
                                   "Settings…",
                                   "—",
                                   "Quit"};
        // The menu has 13 entries with 4 dividers. Only the window switcher shows a key equivalent
        // by default.
        QCOMPARE(texts(app.menuBarMenu()), expected);
        const QStringList commands{"Get Started…", "Show Window Switcher\t⌥⇥", "Show Keymap"};
        // The commands menu holds just three actions, with no dividers and no hide or quit
        // entries.
        QCOMPARE(texts(app.commands()), commands);

        // A named key carries an empty character string. Only character equivalents fill it in.
        const MenuKeyEquivalent optionTab{MenuKeyEquivalent::Key::tab, {}, ModifierFlag::option};
        QCOMPARE(app.menuBarMenu().keyEquivalent(Entry::showWindowSwitcher), std::optional(optionTab));
        QCOMPARE(app.commands().keyEquivalent(Command::showWindowSwitcher), std::optional(optionTab));
        // Neither the modifier-only Keymap shortcut nor the absent launcher shortcut yields an
        // equivalent.
        QCOMPARE(app.menuBarMenu().keyEquivalent(Entry::showKeymap), std::nullopt);
        QCOMPARE(app.menuBarMenu().keyEquivalent(Entry::showLaunchpad), std::nullopt);
        for (Entry entry : {Entry::getStarted, Entry::settings, Entry::quit})
            QVERIFY(app.menuBarMenu().action(entry)->isEnabled());
        QVERIFY(app.commands().action(Command::getStarted)->isEnabled());
    }

    void keyEquivalentsFollowTheShortcutSettings()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        SettingsStore& settings = app.appState().settings();
        // The settings store notifies the menus, so titles change right after each setter without
        // running the scheduler.
        settings.setKeymapShortcut(shortcut(0, QStringLiteral("A"), ModifierFlag::control | ModifierFlag::option));
        settings.setLaunchpadShortcut(shortcut(KeyCode::space, QStringLiteral("Space"), ModifierFlag::command));
        // Clearing the switcher shortcut removes the tab and key suffix from its title and the
        // equivalent from the commands menu.
        settings.setWindowSwitcherShortcut(std::nullopt);

        // A title and its keys are joined by a tab. The modifiers come in the order Control,
        // Option, then the key label.
        QCOMPARE(app.menuBarMenu().action(Entry::showKeymap)->text(), QStringLiteral("Show Keymap\t⌃⌥A"));
        QCOMPARE(app.commands().action(Command::showKeymap)->text(), QStringLiteral("Show Keymap\t⌃⌥A"));
        QCOMPARE(app.menuBarMenu().action(Entry::showLaunchpad)->text(), QStringLiteral("Show Launchpad\t⌘Space"));
        QCOMPARE(app.menuBarMenu().action(Entry::showWindowSwitcher)->text(), QStringLiteral("Show Window Switcher"));
        QCOMPARE(app.commands().keyEquivalent(Command::showWindowSwitcher), std::nullopt);
    }

    void showKeymapIsDisabledWhileTheKeymapIsOff()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        QVERIFY(app.menuBarMenu().action(Entry::showKeymap)->isEnabled());
        QVERIFY(app.commands().action(Command::showKeymap)->isEnabled());
        // Turning the Keymap off disables its show entry in both menus at once. The next lines
        // check the disabled state.
        app.appState().settings().setKeymapEnabled(false);
        QVERIFY(!app.menuBarMenu().action(Entry::showKeymap)->isEnabled());
        QVERIFY(!app.commands().action(Command::showKeymap)->isEnabled());
    }

    void menuShowsAndHidesTheLauncher()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        OverlayManager& launcher = app.appState().overlayManager();
        // Before anything is shown, only the show entry is enabled. Each hide entry follows the
        // visibility of its overlay.
        QVERIFY(app.menuBarMenu().action(Entry::showLaunchpad)->isEnabled());
        QVERIFY(!app.menuBarMenu().action(Entry::hideLaunchpad)->isEnabled());
        app.menuBarMenu().action(Entry::showLaunchpad)->trigger();
        QVERIFY(launcher.isVisible());
        QVERIFY(app.menuBarMenu().action(Entry::hideLaunchpad)->isEnabled());
        app.menuBarMenu().action(Entry::hideLaunchpad)->trigger();
        QVERIFY(!launcher.isVisible());
        QVERIFY(!app.menuBarMenu().action(Entry::hideLaunchpad)->isEnabled());
    }

    void menuAndCommandShowAndHideTheWindowSwitcher()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        WindowSwitcherOverlayManager& switcher = app.appState().windowSwitcherOverlayManager();
        QuilloraMenuBarMenu& menu = app.menuBarMenu();
        QVERIFY(menu.action(Entry::showWindowSwitcher)->isEnabled());
        QVERIFY(app.commands().action(Command::showWindowSwitcher)->isEnabled());
        QVERIFY(!menu.action(Entry::hideWindowSwitcher)->isEnabled());

        // Showing the switcher enables its hide entry. The show entry stays enabled, because
        // showing it again moves the selection on.
        menu.action(Entry::showWindowSwitcher)->trigger();
        QVERIFY(switcher.isVisible());
        QVERIFY(menu.action(Entry::hideWindowSwitcher)->isEnabled());
        // Shown again, it only moves on.
        QVERIFY(menu.action(Entry::showWindowSwitcher)->isEnabled());
        menu.action(Entry::hideWindowSwitcher)->trigger();
        QVERIFY(!switcher.isVisible());
        QVERIFY(!menu.action(Entry::hideWindowSwitcher)->isEnabled());

        // The command path must also create the switcher's window controller and show its window,
        // not just flip the manager's state.
        app.commands().action(Command::showWindowSwitcher)->trigger();
        QVERIFY(switcher.isVisible());
        QVERIFY(switcher.existingWindowController()->window().isVisible());
    }

    void menuAndCommandShowAndHideTheKeymap_data()
    {
        QTest::addColumn<bool>("fromCommand");
        QTest::newRow("menu-bar menu") << false;
        QTest::newRow("application menu") << true;
    }

    void menuAndCommandShowAndHideTheKeymap()
    {
        QFETCH(bool, fromCommand);
        AppFixture f;
        QuilloraApp& app = f.launch();
        KeymapOverlayManager& keymap = app.appState().keymapOverlayManager();
        OverlayManager& launcher = app.appState().overlayManager();
        QuilloraMenuBarMenu& menu = app.menuBarMenu();
        QVERIFY(!menu.action(Entry::hideKeymap)->isEnabled());
        // The launcher is shown and its queued work run before observing, so the show itself adds
        // nothing to `announced`.
        launcher.show();
        f.scheduler.runPending();
        QStringList announced;
        auto observation = f.notifications.observe(Notifications::overlayWillHide(), nullptr,
                                                   [&](const Notification& n) { announced << n.name; });

        // The launcher closes first (announced), then the Keymap shows for the application in
        // front.
        (fromCommand ? app.commands().action(Command::showKeymap) : menu.action(Entry::showKeymap))->trigger();
        // Exactly one will-hide notification arrives: the launcher closing before the Keymap takes
        // over.
        QCOMPARE(announced, QStringList{Notifications::overlayWillHide()});
        QVERIFY(!launcher.isVisible());
        QVERIFY(keymap.isVisible());
        // The Keymap is built for the application in front of the simulated desktop, which is
        // Finder by default.
        QCOMPARE(keymap.model().activeApplicationName(), QStringLiteral("Finder"));
        QVERIFY(menu.action(Entry::hideKeymap)->isEnabled());

        menu.action(Entry::hideKeymap)->trigger();
        QVERIFY(!keymap.isVisible());
        QVERIFY(!menu.action(Entry::hideKeymap)->isEnabled());
    }

    void menuEntriesOpenTheTourTheSettingsAndQuit()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        // The tour is closed between the two triggers, so the commands menu entry is seen to
        // reopen it rather than find it already shown.
        app.menuBarMenu().action(Entry::getStarted)->trigger();
        QVERIFY(app.appState().showingOnboarding());
        app.appState().onboardingWindowController().close();
        app.commands().action(Command::getStarted)->trigger();
        QVERIFY(app.appState().showingOnboarding());

        app.menuBarMenu().action(Entry::settings)->trigger();
        QVERIFY(app.appState().showingSettings());

        // The log is cleared first, so only what Quit records remains. A single "terminate" shows
        // no save or stop steps ran before it.
        f.desktop.recorder().clear();
        app.menuBarMenu().action(Entry::quit)->trigger();
        // Nothing is saved or stopped beforehand.
        QCOMPARE(f.desktop.recorder().actions(), QStringList{"terminate"});
    }

    void menusFollowTheInterfaceLanguage()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        // Changing the language retitles both menus at once and switches the scene locale. The
        // German titles keep the same key symbols.
        app.appState().settings().setLanguage(AppLanguage::German);
        QCOMPARE(app.menuBarMenu().action(Entry::getStarted)->text(), QStringLiteral("Los geht’s …"));
        QCOMPARE(app.menuBarMenu().action(Entry::showWindowSwitcher)->text(),
                 QStringLiteral("Fensterumschalter einblenden\t⌥⇥"));
        QCOMPARE(app.commands().action(Command::showKeymap)->text(), QStringLiteral("Keymap einblenden"));
        QCOMPARE(app.sceneLocale().language(), QLocale::German);

        app.appState().settings().setLanguage(AppLanguage::Arabic);
        // A right-to-left language mirrors the menu's layout direction.
        QCOMPARE(app.menuBarMenu().layoutDirection(), Qt::RightToLeft);
    }

    void theMenuIsDrawnWithItsShortcutColumn()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        QuilloraMenuBarMenu& menu = app.menuBarMenu();
        // adjustSize makes the widget take its natural size before grab, so the image shows the
        // full menu.
        menu.adjustSize();
        const QImage drawn = menu.grab().toImage();
        QVERIFY(!drawn.isNull());
        QCOMPARE(drawn.size(), menu.size());
        // Every entry plus the dividers fit; the widest line holds a title and its keys.
        const QFontMetrics metrics(menu.font());
        // The 13 entries minus 4 dividers leave 9 titled rows, each at least one font line tall,
        // giving a lower bound on the height.
        QVERIFY(drawn.height() >= 9 * metrics.height());
        // The two spaces stand in for the gap before the shortcut column. The menu must be wider
        // than the longest title plus its keys.
        QVERIFY(drawn.width() > metrics.horizontalAdvance(QStringLiteral("Show Window Switcher  ⌥⇥")));
    }

    // Menu-bar icon switch

    void turningTheIconOffMakesARegularApplication()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        f.desktop.recorder().clear();
        // Removing the status item happens right away. The activation policy only changes after
        // the scheduler runs.
        app.appState().settings().setShowMenuBarIcon(false);
        QVERIFY(!f.desktop.statusItem().isInserted());
        QVERIFY(!app.showMenuBarIcon());
        f.scheduler.runPending();
        QCOMPARE(platform::toString(f.desktop.application().activationPolicy()), QStringLiteral("regular"));

        // Turning the icon back on reinserts the item and returns to accessory. The recorder shows
        // exactly one removal followed by one insertion.
        app.appState().settings().setShowMenuBarIcon(true);
        f.scheduler.runPending();
        QVERIFY(f.desktop.statusItem().isInserted());
        QCOMPARE(platform::toString(f.desktop.application().activationPolicy()), QStringLiteral("accessory"));
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("status-item")),
                 (QStringList{"status-item removed", "status-item inserted"}));
    }

    void removingTheItemFromTheStatusAreaTurnsTheSettingOff()
    {
        AppFixture f;
        QuilloraApp& app = f.launch();
        // The user dragging the item away writes false to the stored defaults and the settings,
        // and later the app becomes regular.
        f.desktop.statusItem().removeByUser();
        QCOMPARE(f.defaults.boolValue(QStringLiteral("showMenuBarIcon")), std::optional<bool>(false));
        QVERIFY(!app.appState().settings().showMenuBarIcon());
        f.scheduler.runPending();
        QCOMPARE(platform::toString(f.desktop.application().activationPolicy()), QStringLiteral("regular"));
    }

    void aStoredOffSwitchKeepsTheItemOutFromLaunch()
    {
        AppFixture f;
        // The value is stored before launch, so the item is never inserted and not even one
        // "status-item" action is recorded.
        f.defaults.setBool(QStringLiteral("showMenuBarIcon"), false);
        QuilloraApp& app = f.launch();
        QVERIFY(!app.showMenuBarIcon());
        QVERIFY(!f.desktop.statusItem().isInserted());
        QCOMPARE(f.count(QStringLiteral("status-item")), 0);
        QCOMPARE(platform::toString(f.desktop.application().activationPolicy()), QStringLiteral("regular"));
    }

    // Key equivalents

    void keyEquivalentOfAShortcut_data()
    {
        using Key = MenuKeyEquivalent::Key;
        using test::CapsLock;
        using test::Command;
        using test::Control;
        using test::Option;
        using test::Shift;
        // Each row gives the stored shortcut, the expected equivalent and its display text. Rows
        // without an equivalent expect an empty display text.
        QTest::addColumn<std::optional<HotKeyShortcut>>("stored");
        QTest::addColumn<std::optional<MenuKeyEquivalent>>("expected");
        QTest::addColumn<QString>("shown");

        // Builds an equivalent for a named key, with an empty character.
        auto key = [](Key k, quint64 modifiers) { return std::optional(MenuKeyEquivalent{k, {}, modifiers}); };
        // Builds a character equivalent. The expected character is the label lower-cased, while
        // the display text keeps the label as stored.
        auto character = [](const QString& c, quint64 modifiers) {
            return std::optional(MenuKeyEquivalent{Key::character, c, modifiers});
        };
        QTest::newRow("Option-Tab") << std::optional(shortcut(48, "Tab", Option)) << key(Key::tab, Option) << "⌥⇥";
        // A modifier-only chord has no key to show, so it yields no equivalent.
        QTest::newRow("Control-Command, modifier-only")
            << std::optional(shortcut(HotKeyShortcut::modifierOnlyKeyCode, "", Control | Command))
            << std::optional<MenuKeyEquivalent>() << QString();
        QTest::newRow("F5") << std::optional(shortcut(96, "F5", Command)) << std::optional<MenuKeyEquivalent>()
                            << QString();
        QTest::newRow("A with Control-Option")
            << std::optional(shortcut(0, "A", Control | Option)) << character("a", Control | Option) << "⌃⌥A";
        // Caps Lock and any other bits outside the menu modifiers are dropped, so only Command
        // remains in both the equivalent and the text.
        QTest::newRow("Caps Lock and other bits are ignored")
            << std::optional(shortcut(0, "A", Command | CapsLock | 0x800000)) << character("a", Command) << "⌘A";
        QTest::newRow("keypad Enter is Return")
            << std::optional(shortcut(76, "Enter", Shift | Command)) << key(Key::returnKey, Shift | Command) << "⇧⌘↩";
        QTest::newRow("Return") << std::optional(shortcut(36, "Return", Control)) << key(Key::returnKey, Control)
                                << "⌃↩";
        QTest::newRow("Space") << std::optional(shortcut(49, "Space", Option)) << key(Key::space, Option) << "⌥Space";
        QTest::newRow("Delete") << std::optional(shortcut(51, "Delete", Command)) << key(Key::deleteKey, Command)
                                << "⌘⌫";
        QTest::newRow("Escape") << std::optional(shortcut(53, "Esc", Command)) << key(Key::escape, Command) << "⌘⎋";
        QTest::newRow("Home") << std::optional(shortcut(115, "Home", Command)) << key(Key::home, Command) << "⌘↖";
        QTest::newRow("Page Up") << std::optional(shortcut(116, "Page Up", Command)) << key(Key::pageUp, Command)
                                 << "⌘⇞";
        QTest::newRow("Forward Delete") << std::optional(shortcut(117, "Del", Command))
                                        << key(Key::forwardDelete, Command) << "⌘⌦";
        QTest::newRow("End") << std::optional(shortcut(119, "End", Command)) << key(Key::end, Command) << "⌘↘";
        QTest::newRow("Page Down") << std::optional(shortcut(121, "Page Down", Command)) << key(Key::pageDown, Command)
                                   << "⌘⇟";
        QTest::newRow("Left Arrow") << std::optional(shortcut(123, "←", Control)) << key(Key::leftArrow, Control)
                                    << "⌃←";
        QTest::newRow("Right Arrow") << std::optional(shortcut(124, "→", Control)) << key(Key::rightArrow, Control)
                                     << "⌃→";
        QTest::newRow("Down Arrow") << std::optional(shortcut(125, "↓", Control)) << key(Key::downArrow, Control)
                                    << "⌃↓";
        QTest::newRow("Up Arrow") << std::optional(shortcut(126, "↑", Control)) << key(Key::upArrow, Control) << "⌃↑";
        QTest::newRow("a digit") << std::optional(shortcut(18, "1", Command)) << character("1", Command) << "⌘1";
        // A letter followed by a combining accent counts as one character. The "two characters"
        // row, with two separate letters, yields nothing.
        QTest::newRow("one letter with a combining accent")
            << std::optional(shortcut(14, "E\u0301", Option)) << character("e\u0301", Option) << "⌥E\u0301";
        QTest::newRow("two characters") << std::optional(shortcut(0, "AB", Command))
                                        << std::optional<MenuKeyEquivalent>() << QString();
        QTest::newRow("no label") << std::optional(shortcut(0, "", Command)) << std::optional<MenuKeyEquivalent>()
                                  << QString();
        QTest::newRow("no shortcut") << std::optional<HotKeyShortcut>() << std::optional<MenuKeyEquivalent>()
                                     << QString();
    }

    // forShortcut takes the optional directly, so a missing shortcut is a valid input that gives
    // no equivalent.
    void keyEquivalentOfAShortcut()
    {
        QFETCH(std::optional<HotKeyShortcut>, stored);
        QFETCH(std::optional<MenuKeyEquivalent>, expected);
        QFETCH(QString, shown);
        const auto equivalent = MenuKeyEquivalent::forShortcut(stored);
        QCOMPARE(equivalent, expected);
        // displayText is read only when an equivalent exists. Otherwise an empty string is
        // compared against the row's empty text.
        QCOMPARE(equivalent ? equivalent->displayText() : QString(), shown);
    }
};

QTEST_MAIN(TestQuilloraApp)
#include "tst_quilloraapp.moc"
