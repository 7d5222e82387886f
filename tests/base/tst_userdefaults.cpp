#include "base/UserDefaults.h"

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

    // Every change writes the whole file, on the main thread. Keys the program does not know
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
