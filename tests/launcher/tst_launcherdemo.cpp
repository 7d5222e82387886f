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
#include "support/SimFixture.h"

#include <QTest>

using namespace quillora;

// The launcher on the demo desktop of `make run`: its applications, typing and paging, driven
// the way a user drives it (keys into the panel).
class TestLauncherDemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensShowsFiltersAndTurnsPages()
    {
        test::SimFixture f;
        QVERIFY(f.desktop.loadScenario(test::sourcePath("resources/demo/scenario.json")));
        SettingsStore settings(f.defaults);
        WorkQueue queue(QStringLiteral("Quillora.AppStore"), 2, f.scheduler, WorkQueue::Mode::Manual);
        AppStore store(f.defaults, f.platform(), queue);
        AppIconCache icons(f.desktop.workspace(), f.scheduler, WorkQueue::Mode::Manual);
        OverlayManager launcher(settings, store, {f.platform(), f.scheduler, f.scheduler, f.notifications, icons});

        launcher.show();
        queue.runAll();
        f.scheduler.advance(1);
        OverlayRootView& root = *launcher.rootView();
        const int total = store.apps().size();
        QVERIFY2(total > 40, "the demo desktop fills more than one page");
        QCOMPARE(root.pageCount(), 2);
        QCOMPARE(root.grid().apps().size(), total);
        QVERIFY(root.searchFocused()); // will-show focused the field

        // Arrows turn pages even while the field edits.
        QWidget* field = launcher.existingWindowController()->window().focusWidget();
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
        f.scheduler.advance(1);
        QVERIFY(!launcher.isVisible());
        QCOMPARE(root.searchText(), QString());
        QCOMPARE(root.grid().apps().size(), total);
    }
};

QTEST_MAIN(TestLauncherDemo)
#include "tst_launcherdemo.moc"
