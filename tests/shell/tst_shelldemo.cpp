#include "input/HotKeyController.h"
#include "input/KeyEventCodes.h"
#include "launcher/OverlayManager.h"
#include "shell/AppState.h"
#include "shell/QuilloraApp.h"
#include "support/ShellFixture.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace quillora;

namespace {

/// The program as `make run` builds it, on the demo desktop, after a first run (the tour was
/// offered then), with the launcher shortcut `stored`.
struct DemoFixture : test::ShellFixture {
    explicit DemoFixture(const HotKeyShortcut& stored)
    {
        desktop.loadScenario(test::sourcePath(QStringLiteral("resources/demo/scenario.json")));
        tourAlreadyOffered();
        defaults.setData(QStringLiteral("launchpadShortcut"), stored.toJson());
        app = std::make_unique<QuilloraApp>(environment());
        desktop.application().finishLaunching();
        scheduler.runPending();
    }

    OverlayManager& launcher() { return app->appState().overlayManager(); }

    std::unique_ptr<QuilloraApp> app;
};

QAction* trayEntry(test::ShellFixture& f, const QString& title)
{
    for (QAction* action : f.desktop.statusItem().menu()->actions())
        if (action->text().section(u'\t', 0, 0) == title)
            return action;
    return nullptr;
}

} // namespace

class TestShellDemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aKeyShortcutTypedOnTheDesktopTogglesTheLauncher()
    {
        const quint64 modifiers = ModifierFlag::option | ModifierFlag::command;
        DemoFixture f(HotKeyShortcut{KeyCode::space, modifiers, QStringLiteral("Space")});
        QVERIFY(f.app->appState().isGlobalInputRunning());
        QVERIFY(f.desktop.statusItem().isInserted());

        const quint32 carbon = HotKeyController::carbonModifiers(modifiers);
        f.desktop.hotKeys().press(KeyCode::space, carbon);
        f.desktop.hotKeys().release(KeyCode::space, carbon);
        QVERIFY(f.launcher().isVisible());
        f.scheduler.runPending();

        f.desktop.hotKeys().press(KeyCode::space, carbon);
        QVERIFY(!f.launcher().isVisible());
    }

    void aModifierChordTypedOnTheDesktopOpensTheLauncher()
    {
        const quint64 chord = ModifierFlag::control | ModifierFlag::option;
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
        QCOMPARE(show->text(), QStringLiteral("Show Launchpad\t⌘Space"));
        QVERIFY(!hide->isEnabled());

        show->trigger();
        QVERIFY(f.launcher().isVisible());
        QVERIFY(hide->isEnabled());
        hide->trigger();
        QVERIFY(!f.launcher().isVisible());
    }

    void noShortcutWhileTheTourShows()
    {
        test::ShellFixture f;
        f.desktop.loadScenario(test::sourcePath(QStringLiteral("resources/demo/scenario.json")));
        f.defaults.setData(QStringLiteral("launchpadShortcut"),
                           HotKeyShortcut{KeyCode::space, ModifierFlag::command, QStringLiteral("Space")}.toJson());
        QuilloraApp app(f.environment()); // a first run: the tour opens
        f.desktop.application().finishLaunching();
        f.scheduler.runPending();
        QVERIFY(app.appState().showingOnboarding());
        f.desktop.hotKeys().press(KeyCode::space, HotKeyController::carbonModifiers(ModifierFlag::command));
        QVERIFY(!app.appState().overlayManager().isVisible());
    }
};

QTEST_MAIN(TestShellDemo)
#include "tst_shelldemo.moc"
