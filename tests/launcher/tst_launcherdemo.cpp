#include "base/WorkQueue.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "common/Notifications.h"
#include "input/SettingsStore.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/OverlayManager.h"
#include "launcher/OverlayRootView.h"
#include "launcher/OverlayWindow.h"
#include "launcher/OverlayWindowController.h"
#include "support/BundleFixture.h"
#include "support/CategoryLog.h"
#include "support/SimFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// The launcher on the demo desktop, shown with its applications scanned; `prepare` changes the
// desktop before the scan.
struct DemoLauncher {
    explicit DemoLauncher(const std::function<void(sim::SimDesktop&)>& prepare = {})
        : loaded(f.desktop.loadScenario(test::sourcePath("resources/demo/scenario.json")))
    {
        if (prepare)
            prepare(f.desktop);
        store = std::make_unique<AppStore>(f.defaults, f.platform(), queue);
        launcher = std::make_unique<OverlayManager>(
            settings, *store, OverlayManager::Services{f.platform(), f.scheduler, f.scheduler, f.notifications, icons});
        launcher->show();
        queue.runAll();
        f.scheduler.advance(1);
    }

    OverlayRootView& root() { return *launcher->rootView(); }
    QWidget* field() { return launcher->existingWindowController()->window().focusWidget(); }

    test::SimFixture f;
    bool loaded = false;
    SettingsStore settings{f.defaults};
    WorkQueue queue{QStringLiteral("Quillora.AppStore"), 2, f.scheduler, WorkQueue::Mode::Manual};
    AppIconCache icons{f.desktop.workspace(), f.scheduler, WorkQueue::Mode::Manual};
    std::unique_ptr<AppStore> store;
    std::unique_ptr<OverlayManager> launcher;
};

} // namespace

// The launcher on the demo desktop of `make run`: its applications, typing and paging, driven
// the way a user drives it (keys into the panel).
class TestLauncherDemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensShowsFiltersAndTurnsPages()
    {
        DemoLauncher d;
        QVERIFY(d.loaded);
        OverlayManager& launcher = *d.launcher;
        OverlayRootView& root = d.root();
        const int total = d.store->apps().size();
        QVERIFY2(total > 40, "the demo desktop fills more than one page");
        QCOMPARE(root.pageCount(), 2);
        QCOMPARE(root.grid().apps().size(), total);
        QVERIFY(root.searchFocused()); // will-show focused the field

        // Arrows turn pages even while the field edits.
        QWidget* field = d.field();
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(root.pageIndex(), 1);
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(root.pageIndex(), 1); // no wrap-around

        // Typing filters (and returns to the first page).
        QTest::keyClicks(field, QStringLiteral("no"));
        QCOMPARE(root.searchText(), QStringLiteral("no"));
        QCOMPARE(root.pageIndex(), 0);
        QStringList names;
        for (const ApplicationItem& app : root.grid().apps())
            names << app.name;
        QVERIFY(names.contains(QStringLiteral("Notes")));
        QVERIFY(names.contains(QStringLiteral("Über Notes")));
        QVERIFY(names.size() < total);
        QCOMPARE(root.pageCount(), 1);

        // Escape closes it, and the next opening starts afresh.
        QTest::keyClick(field, Qt::Key_Escape);
        d.f.scheduler.advance(1);
        QVERIFY(!launcher.isVisible());
        QCOMPARE(root.searchText(), QString());
        QCOMPARE(root.grid().apps().size(), total);
    }

    // A click on an icon opens the application's URL, as the desktop's open does: a stopped
    // application is launched and comes forward, a running one comes forward, a bundle gone or
    // damaged since the scan opens nothing. The launcher goes away in every case.
    void clickingAnIconLaunchesOrBringsTheApplicationForward_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoil"); // what happens to the bundle after the scan
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("log"); // the change log's lines, "%1" for the bundle's path
        QTest::newRow("stopped") << "Zen Timer"
                                 << "" << true << "Launched Zen Timer|Activated Zen Timer";
        QTest::newRow("running") << "Notes"
                                 << "" << true << "Activated Notes";
        QTest::newRow("gone") << "Mayfly"
                              << "remove" << false << "Could not open %1: No such file or directory";
        QTest::newRow("damaged") << "Mayfly"
                                 << "damage" << false
                                 << "Could not open %1: The application is damaged: its Info.plist cannot be read";
    }

    void clickingAnIconLaunchesOrBringsTheApplicationForward()
    {
        QFETCH(QString, name);
        QFETCH(QString, spoil);
        QFETCH(bool, opens);
        QFETCH(QString, log);
        // One more application, in a folder of its own, that can go away.
        test::BundleFixture extra;
        const QString mayfly =
            extra.addApp(QStringLiteral("Mayfly.app"), QStringLiteral("com.example.mayfly"), QStringLiteral("Mayfly"));
        DemoLauncher d([&extra](sim::SimDesktop& desktop) {
            desktop.fileManager().setApplicationDirectories(desktop.applicationFolders() << extra.root());
        });
        QVERIFY(d.loaded);
        test::SimFixture& f = d.f;
        OverlayRootView& root = d.root();
        QTest::keyClicks(d.field(), name);
        const QList<ApplicationItem> shown = root.grid().apps();
        const auto found =
            std::find_if(shown.cbegin(), shown.cend(), [&](const ApplicationItem& a) { return a.name == name; });
        QVERIFY(found != shown.cend());
        const ApplicationItem app = *found;
        if (spoil == QLatin1String("remove"))
            QVERIFY(QDir(mayfly).removeRecursively());
        else if (spoil == QLatin1String("damage"))
            QVERIFY(QFile::remove(mayfly + QStringLiteral("/Contents/Info.plist")));

        sim::SimWorkspace& workspace = f.desktop.workspace();
        const platform::ProcessID before = workspace.frontmostApplication()->processID;
        const qsizetype running = workspace.runningApplications().size();
        QSignalSpy activations(&workspace, &platform::Workspace::didActivateApplication);
        f.desktop.changeLog().start(f.scheduler);
        test::CategoryLog changes("Quillora.Demo.Desktop");
        QWidget* cell = root.grid().cellWidget(app.id);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        f.scheduler.advance(1);

        QVERIFY(!d.launcher->isVisible());
        QCOMPARE(changes.lines(), log.arg(app.bundlePath()).split(u'|'));
        const auto front = workspace.frontmostApplication();
        if (!opens) {
            QCOMPARE(front->processID, before);
            QCOMPARE(workspace.runningApplications().size(), running);
            QCOMPARE(activations.size(), 0);
            return;
        }
        QCOMPARE(front->localizedName, name);
        QCOMPARE(QDir::cleanPath(front->bundlePath), QDir::cleanPath(app.bundlePath()));
        QCOMPARE(workspace.runningApplications().size(), running + (name == QLatin1String("Zen Timer") ? 1 : 0));
        QCOMPARE(activations.size(), 1);
        QCOMPARE(activations.first().first().value<platform::RunningApplication>().processID, front->processID);
    }
};

QTEST_MAIN(TestLauncherDemo)
#include "tst_launcherdemo.moc"
