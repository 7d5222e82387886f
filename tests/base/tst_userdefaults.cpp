#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "base/WorkQueue.h"

#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

class TestUserDefaults : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesKeepTheirTypesAcrossAReload()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nested/defaults.cbor");
        {
            UserDefaults d(path);
            d.setBool("flag", true);
            d.setInteger("count", 3);
            d.setDouble("ratio", 0.092);
            d.setDouble("whole", 2.0);
            d.setString("name", "modern");
            d.setData("blob", QByteArray("{\"keyCode\":48}"));
            d.setStringList("order", {"com.a", "com.b"});
            d.setStringList("empty", {});
            d.setDictionary("map", {{"k", QStringList{"x"}}, {"n", 1}});
        }
        UserDefaults d(path);
        QCOMPARE(d.boolValue("flag"), std::optional<bool>(true));
        QCOMPARE(d.integerValue("count"), std::optional<qint64>(3));
        QCOMPARE(d.doubleValue("count"), std::optional<double>(3.0)); // a number either way
        QCOMPARE(d.doubleValue("ratio"), std::optional<double>(0.092));
        QCOMPARE(d.doubleValue("whole"), std::optional<double>(2.0));
        QVERIFY(!d.integerValue("whole")); // a double stays a double
        QCOMPARE(d.stringValue("name"), std::optional<QString>("modern"));
        QVERIFY(!d.stringValue("blob")); // data is not text
        QCOMPARE(d.dataValue("blob"), std::optional<QByteArray>("{\"keyCode\":48}"));
        QCOMPARE(d.stringListValue("order"), std::optional<QStringList>(QStringList{"com.a", "com.b"}));
        QCOMPARE(d.dictionaryValue("map")->value("k").toStringList(), QStringList{"x"});
    }

    void typedReadsRefuseOtherTypes()
    {
        UserDefaults d;
        d.setString("flag", "true");
        d.setBool("number", true);
        d.setValue("list", QVariantList{1, "a"});
        QVERIFY(!d.boolValue("flag"));
        QVERIFY(!d.doubleValue("number"));
        QVERIFY(!d.integerValue("number"));
        QVERIFY(!d.stringListValue("list"));
        QVERIFY(!d.boolValue("missing"));
        QVERIFY(!d.contains("missing"));
    }

    void corruptFileIsKeptAsideAndTheStoreStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("not settings at all");
        QTest::newRow("truncated") << QByteArray("QLDF1\n\xa2\x61");
        QTest::newRow("not a map") << QByteArray("QLDF1\n\x01");
        QTest::newRow("empty") << QByteArray();
    }

    void corruptFileIsKeptAsideAndTheStoreStartsEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.cbor");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        UserDefaults d(path);
        QVERIFY(d.keys().isEmpty());
        QVERIFY(!d.quarantinedFilePath().isEmpty());
        QFile kept(d.quarantinedFilePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        d.setBool("fresh", true);
        UserDefaults again(path);
        QCOMPARE(again.boolValue("fresh"), std::optional<bool>(true));
    }

    void setValuesWritesOnceAndSignalsEachKey()
    {
        UserDefaults d;
        QStringList changed;
        connect(&d, &UserDefaults::valueChanged, this, [&](const QString& k) { changed << k; });
        d.setValues({{"a", true}, {"b", 2.5}});
        changed.sort();
        QCOMPARE(changed, (QStringList{"a", "b"}));
        QCOMPARE(d.doubleValue("b"), std::optional<double>(2.5));
    }

    // Given a scheduler, changes are written off the main thread, together, `writeDelay` after
    // the first of them: the file is not touched until the queue runs the one write.
    void changesAreWrittenTogetherOnTheQueue()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nested/defaults.cbor");
        ManualScheduler scheduler;
        WorkQueue writer("Quillora.Defaults", 1, scheduler, WorkQueue::Mode::Manual);
        UserDefaults d(path, scheduler, writer);
        for (int i = 0; i < 100; ++i)
            d.setInteger("count", i);
        d.setBool("flag", true);
        QVERIFY(!QFile::exists(path));
        scheduler.advance(UserDefaults::writeDelay - 0.01);
        QCOMPARE(writer.pendingCount(), 0);
        scheduler.advance(0.02);
        QCOMPARE(writer.pendingCount(), 1);
        QVERIFY(!QFile::exists(path)); // not on this thread
        QVERIFY(!d.hasUnsavedChanges());

        writer.runAll();
        const UserDefaults reloaded(path);
        QCOMPARE(reloaded.integerValue("count"), std::optional<qint64>(99));
        QCOMPARE(reloaded.boolValue("flag"), std::optional<bool>(true));
        scheduler.advance(10 * UserDefaults::writeDelay);
        QCOMPARE(writer.pendingCount(), 0); // nothing changed since
    }

    // A change made while a write is under way is never lost: the next write takes it, and at
    // the end the store writes what is left before it goes; an older write still queued then
    // does not put back older values.
    void noChangeIsLost_data()
    {
        QTest::addColumn<bool>("storeGoesAway");
        QTest::newRow("the next write takes it") << false;
        QTest::newRow("written when the store goes") << true;
    }

    void noChangeIsLost()
    {
        QFETCH(bool, storeGoesAway);
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.cbor");
        ManualScheduler scheduler;
        WorkQueue writer("Quillora.Defaults", 1, scheduler, WorkQueue::Mode::Manual);
        auto d = std::make_unique<UserDefaults>(path, scheduler, writer);
        d->setString("first", "a");
        scheduler.advance(UserDefaults::writeDelay); // the write of "first" is handed over
        d->setString("second", "b"); // ... and this comes while it waits or runs
        QVERIFY(d->hasUnsavedChanges());
        if (storeGoesAway) {
            d.reset();
        } else {
            writer.runAll();
            QVERIFY(!UserDefaults(path).contains("second"));
            scheduler.advance(UserDefaults::writeDelay);
        }
        writer.runAll();
        const UserDefaults reloaded(path);
        QCOMPARE(reloaded.stringValue("first"), std::optional<QString>("a"));
        QCOMPARE(reloaded.stringValue("second"), std::optional<QString>("b"));
    }

    // A write that fails keeps the values unsaved; the next one writes them.
    void aFailedWriteIsTriedAgain()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("settings");
        {
            QFile blocker(folder); // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QString path = folder + "/defaults.cbor";
        ManualScheduler scheduler;
        WorkQueue writer("Quillora.Defaults", 1, scheduler, WorkQueue::Mode::Manual);
        UserDefaults d(path, scheduler, writer);
        d.setBool("flag", true);
        scheduler.advance(UserDefaults::writeDelay);
        writer.runAll();
        scheduler.runPending();
        QVERIFY(d.hasUnsavedChanges());

        QVERIFY(QFile::remove(folder));
        QVERIFY(d.flush());
        QVERIFY(!d.hasUnsavedChanges());
        QCOMPARE(UserDefaults(path).boolValue("flag"), std::optional<bool>(true));
    }

    // Without a scheduler every change writes the whole file at once. Keys the program does not know
    // (another version's, or written by hand) are kept, and many of them must not make a change
    // slow: 200,000 of them took 84 s to write when each key was looked up on insertion, and take
    // a tenth of a second now (the bound leaves room for a loaded machine and a sanitizer build).
    void manyUnknownKeysAreKeptAndWrittenQuickly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.cbor");
        QVariantMap unknown;
        for (int i = 0; i < 200000; ++i)
            unknown.insert(QString("other.key.%1").arg(i), i);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("QLDF1\n");
            file.write(QCborValue(QCborMap::fromVariantMap(unknown)).toCbor());
        }

        UserDefaults d(path);
        QCOMPARE(d.keys().size(), 200000);
        QElapsedTimer timer;
        timer.start();
        d.setBool("showMenuBarIcon", false);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed()) + " ms"));

        const UserDefaults reloaded(path);
        QCOMPARE(reloaded.keys().size(), 200001);
        QCOMPARE(reloaded.integerValue("other.key.0"), std::optional<qint64>(0));
        QCOMPARE(reloaded.integerValue("other.key.199999"), std::optional<qint64>(199999));
        QCOMPARE(reloaded.boolValue("showMenuBarIcon"), std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
