/*
 * Tests AppStore, the catalog that scans on a WorkQueue, delivers the result on the main thread
 * through the scheduler, and keeps the user's order in defaults under "appOrder". CatalogFixture
 * wires a simulated desktop, a fixture tree, a manual queue and the store together. A test calls
 * refresh and then settle, which first runs the queued scans and then the pending deliveries;
 * apps() changes only after both steps. Further cases cover repairing the stored order, move, the
 * interplay of move and delete with a scan still in flight, the making of pinyin keys during the
 * scan, and the checks deleteApp makes before trashing.
 */
#include "catalog/AppStore.h"
#include "catalog/PinyinKey.h"

#include "base/WorkQueue.h"
#include "support/BundleFixture.h"
#include "support/SimFixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

namespace {

// A desktop whose only application folder is a fixture tree, with a catalog on a manual queue.
struct CatalogFixture {
    CatalogFixture()
    {
        // The constructor body runs after store is built, but the store does not scan until
        // refresh, so these folder settings are in place before any scan.
        desktop().fileManager().setApplicationDirectories({tree.path("Apps")});
        desktop().fileManager().setTrashFolder(tree.path("Trash"));
    }

    sim::SimDesktop& desktop() { return f.desktop; }

    // There are no system folders, and the Finder path names a bundle the tests never create, so
    // only what lies under Apps is listed.
    AppScanner scanner() const
    {
        AppScanner s;
        s.systemApplicationFolders = {};
        s.finderPath = tree.path("System/Finder.app");
        return s;
    }

    void addApp(const QString& id, const QString& name) { tree.addApp("Apps/" + name + ".app", id, name); }

    /// Runs the background scans and then their deliveries.
    void settle()
    {
        // Order matters: the scan must finish on the queue before its delivery is waiting on the
        // scheduler.
        queue.runAll();
        f.scheduler.runPending();
    }

    QStringList ids() const
    {
        QStringList out;
        for (const auto& app : store.apps())
            out << app.id;
        return out;
    }

    QVariant stored() const { return f.defaults.value("appOrder"); }

    // Members are built in declaration order. queue uses f.scheduler, and store uses f, queue and
    // scanner(), which reads tree, so these two members must stay above queue and store.
    test::SimFixture f;
    test::BundleFixture tree;
    // In Manual mode nothing queued runs until runAll is called.
    WorkQueue queue{"Quillora.AppStore", 2, f.scheduler, WorkQueue::Mode::Manual};
    AppStore store{f.defaults, f.platform(), queue, "appOrder", scanner()};
};

// W X Y Z in name order.
void addWXYZ(CatalogFixture& c)
{
    c.addApp("id.w", "W");
    c.addApp("id.x", "X");
    c.addApp("id.y", "Y");
    c.addApp("id.z", "Z");
}

} // namespace

class TestAppStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first delivery sorts by name without regard to case (alpha before Beta), stores that
    // order, and emits appsChanged once.
    void firstRefreshPublishesNameOrderAndStoresIt()
    {
        CatalogFixture c;
        c.addApp("com.x.b", "Beta");
        c.addApp("com.x.a", "alpha");
        QSignalSpy changed(&c.store, &AppStore::appsChanged);

        c.store.refresh();
        QVERIFY(c.store.apps().isEmpty()); // nothing before the scan is delivered
        c.settle();
        QCOMPARE(c.ids(), (QStringList{"com.x.a", "com.x.b"}));
        QCOMPARE(c.stored().toStringList(), c.ids());
        QCOMPARE(changed.count(), 1);

        // Nothing new: the same order is written again, nothing is republished.
        c.f.defaults.remove("appOrder");
        // An unchanged scan still rewrites the stored order but emits no second appsChanged.
        c.store.refresh();
        c.settle();
        QCOMPARE(c.stored().toStringList(), c.ids());
        QCOMPARE(changed.count(), 1);
    }

    // Rows show how the store repairs the order: a valid stored list is kept, unknown ids are
    // dropped, duplicates keep their first place, and applications missing from the list are
    // appended in name order. Any value that is not a list of strings is ignored and name order is
    // used; this includes a single string, which is not taken as a list of one.
    void storedOrderIsRepaired_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("kept as stored") << QVariant(QStringList{"id.z", "id.x", "id.w", "id.y"})
                                        << QStringList{"id.z", "id.x", "id.w", "id.y"};
        QTest::newRow("gone application dropped, new ones appended in name order")
            << QVariant(QStringList{"id.y", "id.gone", "id.w"}) << QStringList{"id.y", "id.w", "id.x", "id.z"};
        QTest::newRow("duplicate taken once at its first place")
            << QVariant(QStringList{"id.z", "id.x", "id.z", "id.w", "id.y"})
            << QStringList{"id.z", "id.x", "id.w", "id.y"};
        QTest::newRow("a number") << QVariant(qint64(5)) << QStringList{"id.w", "id.x", "id.y", "id.z"};
        QTest::newRow("a list of numbers")
            << QVariant(QVariantList{1, 2}) << QStringList{"id.w", "id.x", "id.y", "id.z"};
        QTest::newRow("a single text") << QVariant(QString("id.z")) << QStringList{"id.w", "id.x", "id.y", "id.z"};
    }

    void storedOrderIsRepaired()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        CatalogFixture c;
        addWXYZ(c);
        c.f.defaults.setValue("appOrder", stored);
        c.store.refresh();
        c.settle();
        QCOMPARE(c.ids(), expected);
        // After a repair the order is always written back as a QStringList, whatever type was
        // stored before.
        QCOMPARE(c.stored().typeId(), int(QMetaType::QStringList));
        QCOMPARE(c.stored().toStringList(), expected);
    }

    // W X Y Z, moving id.w onto id.y, gives X Y W Z because a move towards the end lands after the
    // target. Moving id.z onto id.x gives W Z X Y because a move towards the start lands before
    // it. An unknown id or a move onto itself leaves everything as it was.
    void move_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("writes");

        QTest::newRow("towards the end lands after the target")
            << "id.w"
            << "id.y" << QStringList{"id.x", "id.y", "id.w", "id.z"} << true;
        QTest::newRow("towards the start lands before the target")
            << "id.z"
            << "id.x" << QStringList{"id.w", "id.z", "id.x", "id.y"} << true;
        QTest::newRow("unknown source") << "id.q"
                                        << "id.x" << QStringList{"id.w", "id.x", "id.y", "id.z"} << false;
        QTest::newRow("unknown target") << "id.w"
                                        << "id.q" << QStringList{"id.w", "id.x", "id.y", "id.z"} << false;
        QTest::newRow("same id") << "id.x"
                                 << "id.x" << QStringList{"id.w", "id.x", "id.y", "id.z"} << false;
    }

    void move()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        QFETCH(bool, writes);
        CatalogFixture c;
        addWXYZ(c);
        c.store.refresh();
        c.settle();

        // The spies start after settle, so they count only the writes and signals that come from
        // move.
        QSignalSpy written(&c.f.defaults, &UserDefaults::valueChanged);
        QSignalSpy changed(&c.store, &AppStore::appsChanged);
        c.store.move(from, to);
        QCOMPARE(c.ids(), expected);
        QCOMPARE(c.stored().toStringList(), expected);
        QCOMPARE(written.isEmpty(), !writes);
        QCOMPARE(changed.count(), writes ? 1 : 0);
    }

    void moveDuringARefreshSurvivesIt()
    {
        CatalogFixture c;
        addWXYZ(c);
        c.store.refresh();
        c.settle();

        // The move happens between the end of the scan and its delivery, and the delivery must
        // keep the moved order rather than the order that was current when the scan began.
        c.store.refresh();
        c.queue.runAll(); // the scan has finished, its delivery waits for the main thread
        c.store.move("id.w", "id.y");
        c.f.scheduler.runPending();
        QCOMPARE(c.ids(), (QStringList{"id.x", "id.y", "id.w", "id.z"}));
        QCOMPARE(c.stored().toStringList(), c.ids());
    }

    void refreshMakesThePinyinKeysOfChineseNames()
    {
        // So that the first keystroke in the launcher does not pay for the transliterator on
        // the main thread: the scan's work makes the keys, before anything is delivered.
        CatalogFixture c;
        c.addApp("com.x.chat", QString::fromUtf8("企鹅聊天"));
        c.addApp("com.x.mail", "Post");
        QVERIFY(!PinyinKey::isCached(QString::fromUtf8("企鹅聊天")));
        c.store.refresh();
        // Only the queue runs, not the scheduler. The key for the Han name is made on the worker,
        // while no key is made for the Latin name Post.
        c.queue.runAll();
        QVERIFY(PinyinKey::isCached(QString::fromUtf8("企鹅聊天")));
        QVERIFY(!PinyinKey::isCached("Post"));
        QVERIFY(c.store.apps().isEmpty()); // not delivered yet
    }

    void deleteMovesToTheTrashAndRefreshes()
    {
        CatalogFixture c;
        addWXYZ(c);
        c.store.refresh();
        c.settle();
        const ApplicationItem x = c.store.apps()[1];
        QVERIFY(x.isDeletable);

        // A scan that ran before the deletion must not bring the application back.
        c.addApp("id.new", "New");
        // This scan completes before the deletion, so its result still contains X and New, and it
        // waits for delivery.
        c.store.refresh();
        c.queue.runAll();
        QSignalSpy changed(&c.store, &AppStore::appsChanged);

        // nullopt means success. The bundle is trashed through the file manager, which the
        // recorder shows as one "trash <path>" action.
        QCOMPARE(c.store.deleteApp(x), std::nullopt);
        QCOMPARE(c.desktop().recorder().actionsWithPrefix("trash "), QStringList{"trash " + x.bundlePath()});
        QVERIFY(QFileInfo::exists(c.tree.path("Trash/X.app")));
        // Settling twice runs and delivers both the earlier scan and the refresh that the
        // successful delete queued. The end result drops X, appends New after the stored order,
        // and emits appsChanged once.
        c.settle();
        c.settle();
        QCOMPARE(c.ids(), (QStringList{"id.w", "id.y", "id.z", "id.new"}));
        QCOMPARE(c.stored().toStringList(), c.ids());
        QCOMPARE(changed.count(), 1);
    }

    void failedDeleteReportsTheErrorAndChangesNothing()
    {
        CatalogFixture c;
        addWXYZ(c);
        c.store.refresh();
        c.settle();
        const ApplicationItem x = c.store.apps()[1];
        const platform::FileError refused{13, "Permission denied"};
        c.desktop().fileManager().failTrashing(x.bundlePath(), refused);
        QSignalSpy written(&c.f.defaults, &UserDefaults::valueChanged);

        // The trashing error is returned as it is. No refresh is queued, the order is neither
        // changed nor written, and the bundle stays on disk.
        QCOMPARE(c.store.deleteApp(x), std::optional(refused));
        QCOMPARE(c.queue.pendingCount(), 0); // no refresh
        QCOMPARE(c.ids(), (QStringList{"id.w", "id.x", "id.y", "id.z"}));
        QVERIFY(written.isEmpty());
        QVERIFY(QFileInfo::exists(x.bundlePath()));
    }

    void deleteChecksTheRecordAgain()
    {
        CatalogFixture c;
        addWXYZ(c);
        c.store.refresh();
        c.settle();
        ApplicationItem x = c.store.apps()[1];
        x.isDeletable = false;
        // A non-empty optional means refused: with the copy marked not deletable, nothing is
        // trashed.
        QVERIFY(c.store.deleteApp(x));
        QVERIFY(c.desktop().recorder().actionsWithPrefix("trash ").isEmpty());

        ApplicationItem system = c.store.apps()[2];
        system.url = QUrl::fromLocalFile("/System/Applications/Y.app");
        // The store checks the location again: a url under a system folder is refused even though
        // this copy's isDeletable is still true.
        QVERIFY(c.store.deleteApp(system)); // a stale record claiming a system bundle is deletable
        QVERIFY(c.desktop().recorder().actionsWithPrefix("trash ").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAppStore)
#include "tst_appstore.moc"
