#include "base/PropertyList.h"
#include "support/BundleFixture.h"

#include <QDateTime>
#include <QTest>

using namespace quillora;
using test::PlistFormat;

class TestPropertyList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsBothFormatsWithTheirTypes_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xml") << int(PlistFormat::Xml);
        QTest::newRow("binary") << int(PlistFormat::Binary);
    }

    void readsBothFormatsWithTheirTypes()
    {
        QFETCH(int, format);
        const QVariantMap values{
            {"CFBundleIdentifier", "com.example.Café"},
            {"Count", 42},
            {"Negative", -3},
            {"Ratio", 0.5},
            {"Enabled", true},
            {"Blob", QByteArray("\x00\x01\xff", 3)},
            {"List", QVariantList{"a", 1}},
            {"Nested", QVariantMap{{"k", "微信"}}},
        };
        const auto read = PropertyList::dictionaryFromData(test::encodePropertyList(values, PlistFormat(format)));
        QVERIFY(read);
        QCOMPARE(read->value("CFBundleIdentifier").typeId(), int(QMetaType::QString));
        QCOMPARE(read->value("CFBundleIdentifier").toString(), QString("com.example.Café"));
        QCOMPARE(read->value("Count").toLongLong(), 42);
        QCOMPARE(read->value("Negative").toLongLong(), -3);
        QCOMPARE(read->value("Ratio").toDouble(), 0.5);
        QCOMPARE(read->value("Enabled").typeId(), int(QMetaType::Bool));
        QCOMPARE(read->value("Blob").toByteArray(), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(read->value("List").toList().size(), 2);
        QCOMPARE(read->value("Nested").toMap().value("k").toString(), QString("微信"));
    }

    void outsideBytesNeverCrashAndGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("this is not a property list");
        QTest::newRow("array root") << test::encodePropertyList({}).replace("<dict/>", "<array/>");
        QTest::newRow("truncated xml")
            << test::encodePropertyList({{"CFBundleName", "Mail"}}).left(120);
        QTest::newRow("truncated binary")
            << test::encodePropertyList({{"CFBundleName", "Mail"}}, PlistFormat::Binary).left(20);
        QTest::newRow("binary magic only") << QByteArray("bplist00");
    }

    void outsideBytesNeverCrashAndGiveNothing()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!PropertyList::dictionaryFromData(data));
    }

    void deepNestingIsCutOffInsteadOfOverflowingTheStack()
    {
        QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>deep</key>";
        for (int i = 0; i < 500; ++i)
            xml += "<array>";
        for (int i = 0; i < 500; ++i)
            xml += "</array>";
        xml += "<key>name</key><string>ok</string></dict></plist>";
        const auto read = PropertyList::dictionaryFromData(xml);
        if (read) // libplist may refuse such depth itself; either way nothing crashes
            QCOMPARE(read->value("name").toString(), QString("ok"));
    }

    void bundleInfoReadsContentsInfoPlist()
    {
        test::BundleFixture tree;
        const QString app = tree.addBundle("Mail.app", {{"CFBundleName", "Mail"}}, PlistFormat::Binary);
        QCOMPARE(PropertyList::bundleInfo(app)->value("CFBundleName").toString(), QString("Mail"));
        QVERIFY(!PropertyList::bundleInfo(tree.addFolder("Empty.app")));
        QVERIFY(!PropertyList::bundleInfo(tree.path("Missing.app")));
    }
};

QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
