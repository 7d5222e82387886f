/*
 * Drives KeymapModel through test::KeymapModelFixture. The fixture supplies a simulated desktop
 * (workspace applications, input sources, event taps, permissions, accessibility windows), a
 * scheduler that moves only when advanced, user defaults and a profile session. Most tests create
 * the model with makeModel or prepareFront, change the simulated desktop, and then call
 * prepareForPresentation. They then check what the model derived: the target application, the
 * current and offered modes, window pages and key assignments, hidden windows, previews and hold
 * state. Because time moves only on request, delayed work, timers and settings writes are checked
 * deterministically. One test installs a German shared localization to check translated texts.
 */
#include "common/AppLocalization.h"
#include "common/Notifications.h"
#include "input/KeyEventCodes.h"
#include "keymap/KeymapModel.h"
#include "platform/InputSources.h"
#include "support/KeymapModelFixture.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace quillora;

// Lets KeymapMode be stored in a QVariant, as data columns and QSignalSpy arguments require.
Q_DECLARE_METATYPE(quillora::KeymapMode)

namespace {

// The name the tests use for this program itself in their app tables and activation lists.
constexpr auto self = "self";

QString nameOf(const std::optional<platform::RunningApplication>& app)
{
    // No application maps to an empty string, the same as the empty expected name meaning "no
    // target".
    return app ? app->localizedName : QString();
}

QStringList appNames(const QHash<quint16, ApplicationItem>& apps)
{
    QStringList names;
    for (const ApplicationItem& app : apps)
        names << app.name;
    // Sorted, so comparisons ignore the hash's iteration order.
    names.sort();
    return names;
}

QStringList texts(const QList<KeymapMode>& modes)
{
    QStringList out;
    for (KeymapMode mode : modes)
        out << toString(mode);
    return out;
}

quint16 keyOf(char c)
{
    // A character missing from the table gives QHash's default value, 0.
    return KeyboardLayout::alphanumericKeyCodesByCharacter().value(QLatin1Char(c));
}

} // namespace

class TestKeymapModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationReadsTheDesktop()
    {
        test::KeymapModelFixture x;
        x.f.desktop.inputSources().setKeyboardType(x.f.desktop.inputSources().isoKeyboardType);
        // Shift is set alongside caps lock; isCapsLockOn has to pick out caps lock from both
        // flags.
        x.f.desktop.eventTaps().setCurrentModifierFlags(ModifierFlag::capsLock | ModifierFlag::shift);
        x.f.desktop.permissions().setAccessibility(false);
        // Saved before the model exists, so the model must read it during creation.
        FavoriteAppBindingStore(x.f.defaults).save({{keyOf('m'), QStringLiteral("com.example.mail")}});
        const auto mail = x.scenario.launch(QStringLiteral("Mail"));
        x.scenario.activate(mail);

        KeymapModel& model = x.makeModel();
        // Modes are compared through toString, so a mismatch reports the mode names.
        QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));
        QVERIFY(model.isWindowsModeAvailable());
        QVERIFY(model.layout().physicalLayout == KeyboardPhysicalLayout::iso);
        QVERIFY(model.layout().legendStyle == KeyboardLegendStyle::modern);
        // Creation alone picks no target: there is no active application although Mail is
        // frontmost, while lastExternalApplication already holds Mail.
        QCOMPARE(model.activeApplicationName(), QStringLiteral("No Active App"));
        QVERIFY(!model.activeApplication());
        QVERIFY(model.isCapsLockOn());
        QVERIFY(!model.hasAccessibilityAccess());
        QCOMPARE(model.favoriteAppIDsByKeyCode().value(keyOf('m')), QStringLiteral("com.example.mail"));
        QCOMPARE(nameOf(model.lastExternalApplication()), QStringLiteral("Mail"));
        QVERIFY(model.windowPreviewsEnabled());
        QCOMPARE(model.windowPreviews().refreshInterval(), 2.0);

        // The activation observer keeps the last external application current and ignores this
        // program; once the model is gone it is no longer called.
        const auto notes = x.scenario.launch(QStringLiteral("Notes"));
        x.scenario.activate(notes);
        // Making this program frontmost afterwards leaves the last external application at Notes.
        x.f.desktop.workspace().setFrontmost(x.f.desktop.workspace().currentApplication().processID);
        QCOMPARE(nameOf(model.lastExternalApplication()), QStringLiteral("Notes"));

        // A repeating timer placed in hold tracking shows whether destroying the model cancels it.
        model.holdTracking().previewRefreshTimer = x.f.scheduler.repeating(0.12, [] {});
        const ScheduledHandle timer = model.holdTracking().previewRefreshTimer;
        x.model.reset();
        QVERIFY(timer.isCancelled());
        // This activation runs after the model is destroyed and has no assertion; it exercises the
        // observer having been removed.
        x.scenario.activate(mail);
    }

    void targetRules_data()
    {
        // Columns: the name made frontmost before creation, names activated after it, names
        // terminated, names marked terminated but still listed, the name passed to
        // prepareForPresentation (empty for none), and the expected target.
        QTest::addColumn<QString>("frontAtCreation");
        QTest::addColumn<QStringList>("activations");
        QTest::addColumn<QStringList>("quit");
        QTest::addColumn<QStringList>("stillListedButQuit");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");

        const QStringList none;
        QTest::newRow("given application") << "" << QStringList{"Notes"} << none << none << "Mail"
                                           << "Mail";
        // Given this program, the model falls back to the frontmost application, Notes.
        QTest::newRow("given is this program: frontmost")
            << "" << QStringList{"Notes"} << none << none << self << "Notes";
        QTest::newRow("given and frontmost are this program: last external")
            << "" << QStringList{"Mail", self} << none << none << self << "Mail";
        // Mail was frontmost at creation and only this program was activated since, so Mail is
        // still the target.
        QTest::newRow("front at creation is remembered") << "Mail" << QStringList{self} << none << none << ""
                                                         << "Mail";
        // This program being frontmost at creation is not remembered as a target.
        QTest::newRow("this program at creation is not") << self << none << none << none << ""
                                                         << "";
        // Given Mail, which has quit, the model falls back to the frontmost application, Notes.
        QTest::newRow("given has quit: frontmost")
            << "" << QStringList{"Notes"} << none << QStringList{"Mail"} << "Mail"
            << "Notes";
        // Activations are Notes, Mail, then this program, so Mail is the last external one; once
        // Mail has quit there is no target, and the model does not fall back to Notes.
        QTest::newRow("last external has quit: no target, not an older one")
            << "" << QStringList{"Notes", "Mail", self} << QStringList{"Mail"} << none << ""
            << "";
        // Mail, frontmost, is marked terminated while still listed, which leaves no target.
        QTest::newRow("frontmost quit but still listed: no target")
            << "" << QStringList{"Notes", "Mail"} << none << QStringList{"Mail"} << ""
            << "";
        // "?" marks an activation the desktop announces without its application.
        QTest::newRow("this program activated without an application: last external")
            << "" << QStringList{"Mail", "?self"} << none << none << ""
            << "Mail";
        // "?Notes" does not replace Mail as the last external application.
        QTest::newRow("another application activated without one: still the last named one")
            << "" << QStringList{"Mail", "?Notes", self} << none << none << ""
            << "Mail";
    }

    void targetRules()
    {
        QFETCH(QString, frontAtCreation);
        QFETCH(QStringList, activations);
        QFETCH(QStringList, quit);
        QFETCH(QStringList, stillListedButQuit);
        QFETCH(QString, given);
        QFETCH(QString, expected);

        test::KeymapModelFixture x;
        auto& workspace = x.f.desktop.workspace();
        QHash<QString, test::ScenarioApp> apps;
        apps.insert(QStringLiteral("Mail"), x.launchWithWindows(QStringLiteral("Mail"), 2));
        apps.insert(QStringLiteral("Notes"), x.launchWithWindows(QStringLiteral("Notes"), 2));
        // This program's entry carries its running data and an empty scenario part.
        apps.insert(QString::fromLatin1(self), test::ScenarioApp{workspace.currentApplication(), {}});
        const auto activate = [&](const QString& name) {
            // A leading '?' activates the named application without the desktop naming it; an
            // empty name sets pid 0, leaving nothing frontmost.
            if (name.startsWith(QLatin1Char('?')))
                workspace.setFrontmostWithoutApplication(apps.value(name.mid(1)).pid());
            else
                workspace.setFrontmost(name.isEmpty() ? 0 : apps.value(name).pid());
        };

        // Done before creation so the model sees this frontmost application when it is built.
        activate(frontAtCreation);
        KeymapModel& model = x.makeModel();
        for (const QString& name : activations)
            activate(name);
        for (const QString& name : quit)
            workspace.terminate(apps.value(name).pid());
        for (const QString& name : stillListedButQuit)
            workspace.markTerminated(apps.value(name).pid());

        model.prepareForPresentation(KeyboardLegendStyle::modern,
                                     given.isEmpty() ? std::nullopt : std::optional(apps.value(given).running));
        QCOMPARE(nameOf(model.activeRunningApplication()), expected);
        if (expected.isEmpty()) {
            QVERIFY(!model.activeApplication());
            QCOMPARE(model.activeApplicationName(), QStringLiteral("No Active App"));
            QCOMPARE(toString(model.mode()), toString(KeymapMode::apps));
            QVERIFY(!model.isWindowsModeAvailable());
            QVERIFY(model.windowPages().isEmpty());
        } else {
            QCOMPARE(model.activeApplication()->id, apps.value(expected).item.id);
            QCOMPARE(model.activeApplicationName(), expected);
            QCOMPARE(nameOf(model.lastExternalApplication()), expected);
            QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));
            // Every named application was launched with 2 windows, so a found target offers
            // windows mode.
            QCOMPARE(model.windowCount(), 2);
        }
    }

    void targetsWithoutWindows_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("bundlePath");
        QTest::addColumn<QString>("localizedName");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<bool>("hasItem");

        // Without trust the name comes from the bundle and an item exists. The trusted rows have
        // no bundle path: they get no item, the name falls back to the localized name, and then to
        // "Active App" when that is empty.
        QTest::newRow("no Accessibility trust") << false << "/Applications/Mail.app"
                                                << "Mail"
                                                << "Mail" << true;
        QTest::newRow("no bundle: localized name") << true << ""
                                                   << "Helper"
                                                   << "Helper" << false;
        QTest::newRow("no bundle, no name") << true << ""
                                            << ""
                                            << "Active App" << false;
    }

    void targetsWithoutWindows()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, bundlePath);
        QFETCH(QString, localizedName);
        QFETCH(QString, expectedName);
        QFETCH(bool, hasItem);

        test::KeymapModelFixture x;
        platform::RunningApplication running;
        running.bundleIdentifier = QStringLiteral("com.example.target");
        running.bundlePath = bundlePath;
        running.localizedName = localizedName;
        running.processID = x.f.desktop.workspace().launch(running);
        const auto app = test::ScenarioApp{running, {}};
        // Three windows are open, yet every row expects apps mode and no discovered windows.
        for (int i = 0; i < 3; ++i)
            x.scenario.open(app, QStringLiteral("Window %1").arg(i));
        x.scenario.activate(app);
        x.f.desktop.permissions().setAccessibility(trusted);

        KeymapModel& model = x.makeModel();
        // The legend style passed here replaces the one used at creation.
        model.prepareForPresentation(KeyboardLegendStyle::classic, std::nullopt);
        QVERIFY(model.layout().legendStyle == KeyboardLegendStyle::classic);
        QCOMPARE(model.activeRunningApplication()->processID, running.processID);
        QCOMPARE(model.activeApplication().has_value(), hasItem);
        QCOMPARE(model.activeApplicationName(), expectedName);
        QCOMPARE(model.hasAccessibilityAccess(), trusted);
        QCOMPARE(toString(model.mode()), toString(KeymapMode::apps));
        QVERIFY(!model.isWindowsModeAvailable());
        QVERIFY(model.discoveredWindows().isEmpty());
        QVERIFY(model.windowPages().isEmpty());
        // Without windows mode the menu offers the three other modes.
        QCOMPARE(texts(model.menuModes()), (QStringList{"apps", "favorites", "zen"}));
    }

    void preparationStartsAfresh()
    {
        test::KeymapModelFixture x;
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 3);
        KeymapModel& model = *x.model;
        QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));

        // Each call below leaves state that the next preparation must reset or re-read.
        model.selectMode(KeymapMode::zen);
        model.setAllowsModeAnimation(true);
        model.setAppPickerPresented(true);
        model.setShowsFullFavoriteKeyboard(true);
        model.setPresented(true);
        model.keyPressStates().setPressed(true, keyOf('j'));
        model.previewState().setPreview(KeymapHeldPreview{keyOf('j'), QStringLiteral("Mail 1"), {}, mail.item, {}, {}});
        // Caps lock goes down after creation; preparation re-reads the modifier flags, so it shows
        // as on.
        x.f.desktop.eventTaps().keyDown(keyOf('a'), ModifierFlag::capsLock);
        // A binding saved after creation must be reloaded by the preparation.
        FavoriteAppBindingStore(x.f.defaults).save({{keyOf('n'), QStringLiteral("com.example.notes")}});
        const int generation = model.holdTracking().directPreviewPrefetchGeneration;

        QSignalSpy modeSpy(&model, &KeymapModel::modeChanged);
        model.prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));
        // The mode returns from zen to windows, and modeChanged is emitted exactly once with
        // windows.
        QCOMPARE(modeSpy.size(), 1);
        QCOMPARE(toString(modeSpy.first().first().value<KeymapMode>()), toString(KeymapMode::windows));
        QVERIFY(!model.allowsModeAnimation());
        QVERIFY(!model.isAppPickerPresented());
        QVERIFY(!model.showsFullFavoriteKeyboard());
        QVERIFY(!model.isPresented());
        QVERIFY(model.keyPressStates().pressedKeyCodes().isEmpty());
        QVERIFY(!model.previewState().preview());
        // Raising the generation makes any prefetch started under the old value stale.
        QVERIFY(model.holdTracking().directPreviewPrefetchGeneration > generation);
        QVERIFY(model.isCapsLockOn());
        QCOMPARE(model.favoriteAppIDsByKeyCode().value(keyOf('n')), QStringLiteral("com.example.notes"));
    }

    // Every preparation saves the window and application keys; the settings file is written
    // later, once for all of them, on its own queue and not on the main thread.
    void preparingLeavesTheSettingsFileToItsQueue()
    {
        test::KeymapModelFixture x;
        const auto mail = x.launchWithWindows(QStringLiteral("Mail"), 3);
        x.launchWithWindows(QStringLiteral("Notes"), 1);
        x.scenario.activate(mail);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.cbor"));
        // In Manual mode, jobs wait until runAll, so pendingCount shows how many writes were
        // queued.
        WorkQueue writer(QStringLiteral("Quillora.Defaults"), 1, x.f.scheduler, WorkQueue::Mode::Manual);
        UserDefaults defaults(path, x.f.scheduler, writer);
        KeymapModel& model = x.makeModel(&defaults);
        // The guard is declared after defaults and runs before its destructor, so the model is
        // gone before the defaults and writer it uses.
        const auto modelFirst = qScopeGuard([&x] { x.model.reset(); }); // it saves into `defaults`
        for (int i = 0; i < 3; ++i)
            model.prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        QVERIFY(defaults.contains(QStringLiteral("keymap.windowBindings")));
        QVERIFY(defaults.contains(QStringLiteral("keymap.runningAppBindings")));
        // The keys are saved in memory, but nothing has reached the disk yet.
        QVERIFY(!QFile::exists(path));

        x.f.scheduler.advance(UserDefaults::writeDelay);
        // Three preparations within the delay give a single queued write.
        QCOMPARE(writer.pendingCount(), 1);
        QVERIFY(!QFile::exists(path));
        writer.runAll();
        // Reading the file back shows that the queued write carried the in-memory values.
        const UserDefaults written(path);
        for (const char* key : {"keymap.windowBindings", "keymap.runningAppBindings"})
            QCOMPARE(written.value(QString::fromLatin1(key)), defaults.value(QString::fromLatin1(key)));
    }

    void windowPages()
    {
        test::KeymapModelFixture x;
        const auto many = x.launchWithWindows(QStringLiteral("Editor"), 60);
        const auto one = x.launchWithWindows(QStringLiteral("Viewer"), 1);
        KeymapModel& model = x.makeModel();

        // One window: windows mode is not offered.
        model.prepareForPresentation(KeyboardLegendStyle::modern, one.running);
        QVERIFY(!model.isWindowsModeAvailable());
        QCOMPARE(toString(model.mode()), toString(KeymapMode::apps));
        QCOMPARE(model.windowCount(), 1);
        QCOMPARE(texts(model.menuModes()), (QStringList{"apps", "favorites", "zen"}));

        // 60 windows on 47 keys: two pages, turned without wrapping.
        model.prepareForPresentation(KeyboardLegendStyle::modern, many.running);
        // With 47 keys, 60 windows split into pages of 47 and 60 - 47 = 13.
        QCOMPARE(model.availableShortcutKeyCodes().size(), 47);
        QCOMPARE(model.windowPages().size(), 2);
        QCOMPARE(model.windowPages()[0].size(), 47);
        QCOMPARE(model.windowPages()[1].size(), 13);
        QCOMPARE(model.windowCount(), 60);
        QCOMPARE(model.windowsByKeyCode(), model.windowPages()[0]);

        QSignalSpy pageSpy(&model, &KeymapModel::windowPageIndexChanged);
        QVERIFY(model.moveWindowPage(+1));
        QCOMPARE(model.windowPageIndex(), 1);
        QCOMPARE(model.windowsByKeyCode(), model.windowPages()[1]);
        // On the last page another step still returns true but keeps the index, so the spy saw
        // only the first change.
        QVERIFY(model.moveWindowPage(+1));
        QCOMPARE(model.windowPageIndex(), 1);
        QCOMPARE(pageSpy.size(), 1);
        QVERIFY(model.moveWindowPage(-1));
        QCOMPARE(model.windowPageIndex(), 0);
        QCOMPARE(model.windowsByKeyCode(), model.windowPages()[0]);
        // The most negative step clamps to the first page instead of overflowing.
        QVERIFY(model.moveWindowPage(std::numeric_limits<int>::min()));
        QCOMPARE(model.windowPageIndex(), 0);

        model.moveWindowPage(+1);
        model.selectMode(KeymapMode::apps);
        // Outside windows mode paging is refused, and the index stays at 1.
        QVERIFY(!model.moveWindowPage(+1));
        QVERIFY(!model.moveWindowPage(-1));
        QCOMPARE(model.windowPageIndex(), 1);

        // A new preparation starts on the first page.
        model.prepareForPresentation(KeyboardLegendStyle::modern, many.running);
        QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));
        QCOMPARE(model.windowPageIndex(), 0);
        QCOMPARE(model.windowsByKeyCode(), model.windowPages()[0]);
    }

    void hidingAndRestoringWindows()
    {
        test::KeymapModelFixture x;
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 3);
        const auto notes = x.launchWithWindows(QStringLiteral("Notes"), 2);
        KeymapModel& model = *x.model;
        // Kept as values, so each window can be hidden after the list has changed.
        const QList<KeymapWindow> mailWindows = model.discoveredWindows();
        QCOMPARE(mailWindows.size(), 3);

        // A window of another application changes nothing.
        model.prepareForPresentation(KeyboardLegendStyle::modern, notes.running);
        const KeymapWindow notesWindow = model.discoveredWindows().first();
        model.prepareForPresentation(KeyboardLegendStyle::modern, mail.running);
        model.hideFromKeymap(notesWindow);
        QCOMPARE(model.windowCount(), 3);
        QVERIFY(!model.hasHiddenWindowsForActiveApplication());
        // Hiding another application's window leaves the hidden-window store unwritten.
        QVERIFY(x.f.defaults.value(HiddenKeymapWindowStore::defaultStorageKey()).isNull());

        model.hideFromKeymap(mailWindows[0]);
        QCOMPARE(model.windowCount(), 2);
        QVERIFY(model.isWindowsModeAvailable());
        QVERIFY(model.hasHiddenWindowsForActiveApplication());

        // The second-last: windows mode stays with one window, but is no longer offered.
        model.hideFromKeymap(mailWindows[1]);
        QCOMPARE(model.windowCount(), 1);
        QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));
        QVERIFY(!model.isWindowsModeAvailable());
        // The single remaining window is still on a key.
        QCOMPARE(model.windowsByKeyCode().size(), 1);

        // The last: apps mode.
        model.hideFromKeymap(mailWindows[2]);
        QVERIFY(model.windowsByKeyCode().isEmpty());
        QCOMPARE(toString(model.mode()), toString(KeymapMode::apps));

        // A hidden window that closed still counts until the list is restored.
        x.scenario.ax().closeWindow(x.scenario.ax().windows(mail.pid()).last());
        model.prepareForPresentation(KeyboardLegendStyle::modern, mail.running);
        QVERIFY(model.hasHiddenWindowsForActiveApplication());
        QCOMPARE(model.windowCount(), 0);
        model.restoreHiddenWindowsForActiveApplication();
        QVERIFY(!model.hasHiddenWindowsForActiveApplication());
        QCOMPARE(model.windowCount(), 2);
        QVERIFY(model.isWindowsModeAvailable());

        // Restoring with nothing hidden still writes the store.
        x.f.defaults.remove(HiddenKeymapWindowStore::defaultStorageKey());
        // The storage key was removed just before, so finding it again proves the store was
        // written.
        model.restoreHiddenWindowsForActiveApplication();
        QVERIFY(!x.f.defaults.value(HiddenKeymapWindowStore::defaultStorageKey()).isNull());
    }

    void hidingKeepsThePageWhileItExists()
    {
        test::KeymapModelFixture x;
        const auto editor = x.prepareFront(QStringLiteral("Editor"), 50);
        KeymapModel& model = *x.model;
        // 50 windows give pages of 47 and 3; the second page shows the 3.
        QCOMPARE(model.windowPages().size(), 2);
        QVERIFY(model.moveWindowPage(+1));
        QCOMPARE(model.windowsByKeyCode().size(), 3);

        // Hides whichever window comes first in the page's map.
        model.hideFromKeymap(model.windowsByKeyCode().begin().value());
        QCOMPARE(model.windowPageIndex(), 1);
        QCOMPARE(model.windowsByKeyCode().size(), 2);

        model.hideFromKeymap(model.windowsByKeyCode().begin().value());
        model.hideFromKeymap(model.windowsByKeyCode().begin().value());
        // Three hides leave 47 windows, one page's worth, so the index falls back to 0 and windows
        // mode stays.
        QCOMPARE(model.windowPages().size(), 1);
        QCOMPARE(model.windowPageIndex(), 0);
        QCOMPARE(model.windowsByKeyCode(), model.windowPages()[0]);
        QCOMPARE(toString(model.mode()), toString(KeymapMode::windows));
    }

    void modes_data()
    {
        QTest::addColumn<KeymapMode>("from");
        QTest::addColumn<bool>("windowsAvailable");
        QTest::addColumn<KeymapMode>("next");

        // The cycle is windows, apps, favorites, then windows again, and zen re-enters at windows;
        // when windows mode is unavailable it is skipped, so apps follows.
        QTest::newRow("windows") << KeymapMode::windows << true << KeymapMode::apps;
        QTest::newRow("apps") << KeymapMode::apps << true << KeymapMode::favorites;
        QTest::newRow("apps, no windows") << KeymapMode::apps << false << KeymapMode::favorites;
        QTest::newRow("favorites") << KeymapMode::favorites << true << KeymapMode::windows;
        QTest::newRow("favorites, no windows") << KeymapMode::favorites << false << KeymapMode::apps;
        QTest::newRow("zen") << KeymapMode::zen << true << KeymapMode::windows;
        QTest::newRow("zen, no windows") << KeymapMode::zen << false << KeymapMode::apps;
    }

    void modes()
    {
        QFETCH(KeymapMode, from);
        QFETCH(bool, windowsAvailable);
        QFETCH(KeymapMode, next);

        test::KeymapModelFixture x;
        // One window leaves windows mode unavailable.
        const auto mail = x.prepareFront(QStringLiteral("Mail"), windowsAvailable ? 2 : 1);
        KeymapModel& model = *x.model;
        QCOMPARE(model.isWindowsModeAvailable(), windowsAvailable);

        // Without an open session nothing is counted.
        model.selectMode(from);
        QCOMPARE(toString(model.mode()), toString(from));
        QCOMPARE(toString(model.nextMode()), toString(next));

        // From here the profile session counts mode changes.
        x.s.profile.beginKeymapShow(true);
        // Toggling the mode must drop a pending hold key.
        model.holdTracking().pendingHoldKeyCode = keyOf('j');
        model.toggleMode();
        QCOMPARE(toString(model.mode()), toString(next));
        QVERIFY(!model.holdTracking().pendingHoldKeyCode);
        model.selectMode(next); // the current mode: refused
        model.selectMode(KeymapMode::windows); // refused while unavailable
        QCOMPARE(toString(model.mode()), toString(windowsAvailable ? KeymapMode::windows : next));
        model.selectMode(KeymapMode::zen);
        QCOMPARE(toString(model.mode()), toString(KeymapMode::zen));
        // Toggling counts 1, reselecting next is refused, windows counts only if available and not
        // already current, and zen counts 1. For the "apps" row, 1 + 1 + 1 = 3; for "favorites",
        // windows is already current, so the count is 2.
        const int expectedCount = 2 + ((windowsAvailable && next != KeymapMode::windows) ? 1 : 0);
        QCOMPARE(x.s.endProfileSession().value(QStringLiteral("mode_change_count")).toInt(), expectedCount);
    }

    void enteringAppsAssignsKeysAgain()
    {
        test::KeymapModelFixture x;
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 2);
        KeymapModel& model = *x.model;
        // Only Mail was running when the model was prepared.
        QCOMPARE(appNames(model.appsByKeyCode()), QStringList{"Mail"});

        // Zebra starts after preparation; entering apps mode assigns keys again and includes it.
        const auto zebra = x.scenario.launch(QStringLiteral("Zebra"));
        model.toggleMode();
        QCOMPARE(toString(model.mode()), toString(KeymapMode::apps));
        QCOMPARE(appNames(model.appsByKeyCode()), (QStringList{"Mail", "Zebra"}));
        QVERIFY(model.runningAppIDs().contains(zebra.item.id));

        x.f.desktop.workspace().terminate(zebra.pid());
        // Leaving apps mode and entering it again reassigns keys, now without the quit Zebra.
        model.selectMode(KeymapMode::favorites);
        model.selectMode(KeymapMode::apps);
        QCOMPARE(appNames(model.appsByKeyCode()), QStringList{"Mail"});
    }

    void runningApplications()
    {
        test::KeymapModelFixture x;
        auto& workspace = x.f.desktop.workspace();
        const auto maps = x.scenario.launch(QStringLiteral("Maps"));
        const auto mail = x.scenario.launch(QStringLiteral("Mail"));
        // A second instance with the same id yields no second entry.
        x.scenario.launch(QStringLiteral("Maps")); // a second instance under the same id
        // A copy sharing this program's bundle identifier gets neither a key nor an id.
        x.scenario.launch(QStringLiteral("Copy of Quillora"), workspace.currentApplication().bundleIdentifier);
        platform::RunningApplication agent;
        agent.localizedName = QStringLiteral("Agent");
        agent.bundleIdentifier = QStringLiteral("com.example.agent");
        agent.bundlePath = QStringLiteral("/Applications/Agent.app");
        // An accessory application gets no key and is not in the id set.
        agent.activationPolicy = platform::ActivationPolicy::Accessory;
        workspace.launch(agent);
        // Without a bundle path this one gets no key, but its bundle identifier still appears in
        // runningAppIDs.
        platform::RunningApplication bundleless;
        bundleless.localizedName = QStringLiteral("Tool");
        bundleless.bundleIdentifier = QStringLiteral("com.example.tool");
        workspace.launch(bundleless);
        // Without a bundle identifier it still gets a key, and its bundle path serves as its id.
        platform::RunningApplication unnamed;
        unnamed.localizedName = QStringLiteral("Script");
        unnamed.bundlePath = QStringLiteral("/Applications/Script.app");
        workspace.launch(unnamed);
        const auto quitter = x.scenario.launch(QStringLiteral("Quitter"));
        // Marked terminated but still listed: no key, yet its id counts.
        workspace.markTerminated(quitter.pid());

        KeymapModel& model = x.makeModel();
        // Without an active application the workspace's order decides: Maps takes M.
        model.prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        // Only Mail, Maps and Script get keys; when nothing is active, Maps, launched first, takes
        // M.
        QCOMPARE(appNames(model.appsByKeyCode()), (QStringList{"Mail", "Maps", "Script"}));
        QCOMPARE(model.appsByKeyCode().value(keyOf('m')).id, maps.item.id);

        // The active application comes first: Mail takes M.
        x.scenario.activate(mail);
        model.prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        QCOMPARE(model.appsByKeyCode().value(keyOf('m')).id, mail.item.id);
        QCOMPARE(appNames(model.appsByKeyCode()), (QStringList{"Mail", "Maps", "Script"}));

        // Bundle identifiers and catalog ids; a quit application still listed counts.
        const QSet<QString> expectedIDs{maps.item.id, mail.item.id, QStringLiteral("com.example.tool"),
                                        unnamed.bundlePath, quitter.item.id};
        QCOMPARE(model.runningAppIDs(), expectedIDs);
    }

    void thumbnailsFollowPresentationModeAndSetting()
    {
        test::KeymapModelFixture x;
        const auto mail = x.prepareFront(QStringLiteral("Mail"), 3);
        KeymapModel& model = *x.model;

        // Not presented: nothing starts.
        model.refreshWindowPreviewsIfPresented();
        x.settlePreviews();
        // The model is not presented, so nothing started even after settling.
        QVERIFY(model.windowPreviews().placements().isEmpty());

        model.setPresented(true);
        model.refreshWindowPreviewsIfPresented();
        x.settlePreviews();
        // One placement and one image per Mail window.
        QCOMPARE(model.windowPreviews().placements().size(), 3);
        QCOMPARE(model.windowPreviews().images().size(), 3);

        // The setting off cancels at once; on again starts the current page.
        model.setWindowPreviewsEnabled(false);
        model.refreshWindowPreviewsIfPresented();
        // Both lists clear immediately, before any settling.
        QVERIFY(model.windowPreviews().placements().isEmpty());
        QVERIFY(model.windowPreviews().images().isEmpty());
        x.settlePreviews();
        QVERIFY(model.windowPreviews().placements().isEmpty());
        model.setWindowPreviewsEnabled(true);
        model.refreshWindowPreviewsIfPresented();
        x.settlePreviews();
        QCOMPARE(model.windowPreviews().placements().size(), 3);

        // Leaving windows mode cancels them too.
        model.toggleMode();
        QVERIFY(model.windowPreviews().placements().isEmpty());
    }

    void requestAccessibilityAccessPostsTheRequest()
    {
        test::KeymapModelFixture x;
        KeymapModel& model = x.makeModel();
        QVERIFY(model.hasAccessibilityAccess());
        QList<QVariant> objects;
        // The returned observation is kept for the whole test, and each posted note's object is
        // recorded.
        const auto observation =
            x.f.notifications.observe(Notifications::openPermissionSetupRequested(), nullptr,
                                      [&objects](const Notification& note) { objects << note.object; });

        // Access is revoked first, so the model reports it as missing when asked again.
        x.f.desktop.permissions().setAccessibility(false);
        model.requestAccessibilityAccess();
        QVERIFY(!model.hasAccessibilityAccess());
        QCOMPARE(objects.size(), 1);
        // The request posts exactly one note, naming the accessibility permission.
        QVERIFY(Notifications::permissionKind(objects.first()) == SetupPermissionKind::accessibility);
    }

    void cancelHoldTrackingDropsEveryHoldState()
    {
        test::KeymapModelFixture x;
        KeymapModel& model = x.makeModel();
        KeymapModel::HoldTracking& hold = model.holdTracking();
        bool revealed = false;
        // This delayed item would set revealed if it ever ran.
        hold.holdPreviewWorkItem = x.f.scheduler.postAfter(0.32, [&revealed] { revealed = true; });
        const ScheduledHandle workItem = hold.holdPreviewWorkItem;
        hold.previewRefreshTimer = x.f.scheduler.repeating(0.12, [] {});
        const ScheduledHandle timer = hold.previewRefreshTimer;
        hold.pendingHoldKeyCode = keyOf('j');
        hold.revealedHoldKeyCode = keyOf('j');
        hold.directPreviewPrefetchGeneration = 7;
        hold.directPreviewPrefetchIsRunning = true;
        hold.prefetchedDirectPreview =
            KeymapModel::DirectPreviewSnapshot{keyOf('j'), 12, QImage(4, 4, QImage::Format_ARGB32)};
        hold.awaitingDirectPreviewKeyCode = keyOf('j');
        model.previewState().setPreview(KeymapHeldPreview{keyOf('j'), QStringLiteral("Inbox"), {}, {}, {}, {}});

        QSignalSpy previewSpy(&model.previewState(), &KeymapPreviewState::previewChanged);
        model.cancelHoldTracking();
        QVERIFY(workItem.isCancelled());
        QVERIFY(timer.isCancelled());
        QVERIFY(!hold.holdPreviewWorkItem.isValid());
        QVERIFY(!hold.previewRefreshTimer.isValid());
        QVERIFY(!hold.pendingHoldKeyCode);
        QVERIFY(!hold.revealedHoldKeyCode);
        // Cancelling raises the generation by exactly one, from 7 to 8.
        QCOMPARE(hold.directPreviewPrefetchGeneration, 8);
        QVERIFY(!hold.directPreviewPrefetchIsRunning);
        QVERIFY(!hold.prefetchedDirectPreview);
        QVERIFY(!hold.awaitingDirectPreviewKeyCode);
        QVERIFY(!model.previewState().preview());
        // Clearing the preview emits previewChanged exactly once.
        QCOMPARE(previewSpy.size(), 1);
        x.f.scheduler.advance(1);
        // Advancing by 1 passes the 0.32 delay, and the cancelled item never runs.
        QVERIFY(!revealed);
    }

    void textsFollowTheInterfaceLanguage()
    {
        QStringList titles;
        // No shared localization is installed yet, so the titles are English.
        for (KeymapMode mode : allKeymapModes())
            titles << title(mode);
        QCOMPARE(titles, (QStringList{"Active Windows", "Running Apps", "Favorite Apps", "Zen"}));

        UserDefaults defaults;
        AppLocalization::Options german;
        german.preferredLanguages = QStringList{QStringLiteral("de")};
        AppLocalization localization(defaults, german);
        // The model built below reads its texts through this shared German localization.
        AppLocalization::setShared(&localization);
        test::KeymapModelFixture x;
        KeymapModel& model = x.makeModel();
        const QString created = model.activeApplicationName();
        model.prepareForPresentation(KeyboardLegendStyle::modern, std::nullopt);
        const QString prepared = model.activeApplicationName();
        const QString apps = title(KeymapMode::apps);
        // Cleared before the comparisons, which return early on failure, so the shared pointer
        // never outlives the local localization.
        AppLocalization::setShared(nullptr);
        // The German fallback name is used both at creation and after preparation.
        QCOMPARE(created, QStringLiteral("Keine aktive App"));
        QCOMPARE(prepared, QStringLiteral("Keine aktive App"));
        QCOMPARE(apps, QStringLiteral("Laufende Apps"));
    }
};

// Runs without a GUI application object; the model tests create no widgets.
QTEST_GUILESS_MAIN(TestKeymapModel)
#include "tst_keymapmodel.moc"
