#include "base/PropertyList.h"
#include "support/BundleFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>

using namespace quillora;
using test::PlistFormat;

namespace {

using BinaryList = test::BinaryPropertyList;

// The longest any one list may take to read (or to be refused): generous for a loaded machine
// and a sanitizer build; the lists below that libplist is slow with took seconds to minutes.
constexpr qint64 ReadingBoundMs = 1000;

QByteArray xmlDictionary(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// A binary list of one key whose value is an array of `count` copies of one string.
QByteArray binaryArrayOf(int count)
{
    BinaryList list;
    const quint32 item = list.add(BinaryList::ascii("item"));
    const quint32 array = list.add(BinaryList::array(QList<quint32>(count, item)));
    const quint32 key = list.add(BinaryList::ascii("k"));
    return list.encoded(list.add(BinaryList::dict({key}, {array})));
}

// A binary list of one key whose value is `value`.
QByteArray binaryWithValue(const QByteArray& value)
{
    BinaryList list;
    const quint32 key = list.add(BinaryList::ascii("k"));
    const quint32 object = list.add(value);
    return list.encoded(list.add(BinaryList::dict({key}, {object})));
}

} // namespace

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
        QTest::newRow("truncated xml") << test::encodePropertyList({{"CFBundleName", "Mail"}}).left(120);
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
        QVERIFY(read);
        QCOMPARE(read->value("name").toString(), QString("ok"));

        // Within the limits, a binary list whose objects share one string reads as usual.
        BinaryList shared;
        const quint32 name = shared.add(BinaryList::ascii("name"));
        const quint32 ok = shared.add(BinaryList::ascii("ok"));
        quint32 chain = shared.add(BinaryList::array({ok, ok}));
        for (int i = 0; i < 100; ++i)
            chain = shared.add(BinaryList::array({chain, ok}));
        const quint32 deep = shared.add(BinaryList::ascii("deep"));
        const auto binary =
            PropertyList::dictionaryFromData(shared.encoded(shared.add(BinaryList::dict({name, deep}, {ok, chain}))));
        QVERIFY(binary);
        QCOMPARE(binary->value("name").toString(), QString("ok"));
    }

    // Lists that the system's property-list library would take down the program with (its
    // stack, on a walk or on freeing a deep tree, also half-built after an error) or that it
    // would expand into gigabytes (references to shared objects, built anew at each one).
    void hostileListsGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("data");

        const QByteArray prolog = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
        QTest::newRow("xml nested 120,000 deep") << prolog + QByteArray("<array>").repeated(120000)
                + QByteArray("</array>").repeated(120000) + "</dict></plist>";
        QTest::newRow("xml nested 250,000 deep, never closed") << prolog + QByteArray("<array>").repeated(250000);

        BinaryList deep;
        quint32 inner = deep.add(BinaryList::array({}));
        for (int i = 0; i < 10000; ++i)
            inner = deep.add(BinaryList::array({inner}));
        QTest::newRow("binary nested 10,000 deep") << deep.encoded(inner);

        BinaryList doubling; // 2^40 nodes once expanded, from a few hundred bytes
        quint32 half = doubling.add(BinaryList::ascii("x"));
        for (int i = 0; i < 40; ++i)
            half = doubling.add(BinaryList::array({half, half}));
        const quint32 key = doubling.add(BinaryList::ascii("k"));
        QTest::newRow("binary references doubling 40 times")
            << doubling.encoded(doubling.add(BinaryList::dict({key}, {half})));

        BinaryList copies; // a megabyte of text, referred to 64 times 64 times
        quint32 text = copies.add(BinaryList::ascii(QByteArray(1 << 20, 'x')));
        quint32 many = copies.add(BinaryList::array(QList<quint32>(64, text)));
        many = copies.add(BinaryList::array(QList<quint32>(64, many)));
        const quint32 copiesKey = copies.add(BinaryList::ascii("k"));
        QTest::newRow("binary text copied 4,096 times")
            << copies.encoded(copies.add(BinaryList::dict({copiesKey}, {many})));

        BinaryList cycle;
        cycle.add(BinaryList::array({1}));
        cycle.add(BinaryList::array({0}));
        QTest::newRow("binary cycle") << cycle.encoded(0);

        BinaryList outside;
        outside.add(BinaryList::array({7}));
        QTest::newRow("binary reference outside the list") << outside.encoded(0);

        // libplist stops the program on a key whose text holds U+0000.
        BinaryList nulKey;
        const quint32 badKey = nulKey.add(BinaryList::utf16("CFBundle" + QString(QChar(0)) + "Name"));
        const quint32 mail = nulKey.add(BinaryList::ascii("Mail"));
        QTest::newRow("binary key of UTF-16 text with U+0000")
            << nulKey.encoded(nulKey.add(BinaryList::dict({badKey}, {mail})));
        BinaryList laterKey; // the text is met first as a value, then as a key
        const quint32 nulText = laterKey.add(BinaryList::utf16("a" + QString(QChar(0)) + "b"));
        const quint32 holder = laterKey.add(BinaryList::array({nulText}));
        const quint32 keyedByIt = laterKey.add(BinaryList::dict({nulText}, {holder}));
        const quint32 firstKey = laterKey.add(BinaryList::ascii("first"));
        const quint32 secondKey = laterKey.add(BinaryList::ascii("second"));
        QTest::newRow("binary key with U+0000 met before as a value")
            << laterKey.encoded(laterKey.add(BinaryList::dict({firstKey, secondKey}, {holder, keyedByIt})));

        // Dates libplist would convert to 32-bit seconds without a check.
        QTest::newRow("binary date 1e300") << binaryWithValue(BinaryList::date(1e300));
        QTest::newRow("binary date NaN") << binaryWithValue(BinaryList::date(std::nan("")));
        QTest::newRow("binary date in 2061") << binaryWithValue(BinaryList::date(1893456000.0));
        QTest::newRow("binary date in 1933") << binaryWithValue(BinaryList::date(-2114380801.0));
        QTest::newRow("xml date in 9999") << xmlDictionary("<key>k</key><date>9999-01-01T00:00:00Z</date>");
        QTest::newRow("xml date in 1933") << xmlDictionary("<key>k</key><date>1933-12-31T23:59:59Z</date>");
        QTest::newRow("xml date with a signed year") << xmlDictionary("<key>k</key><date>+2024-01-01T00:00:00Z</date>");
        QTest::newRow("xml date with its year in an entity")
            << xmlDictionary("<key>k</key><date>&#57;999-01-01T00:00:00Z</date>");

        // Lists libplist takes seconds or minutes over: reading array items by their index (4 s
        // and 78 s), the keys of a large XML dictionary, entities decoded by moving the text along.
        QTest::newRow("binary array of 65,535 items") << binaryArrayOf(65535);
        QTest::newRow("binary array of 262,140 items") << binaryArrayOf(262140);
        QByteArray keys;
        for (int i = 0; i < 80000; ++i)
            keys += "<key>k" + QByteArray::number(i) + "</key><true/>";
        QTest::newRow("xml dictionary of 80,000 keys") << xmlDictionary(keys);
        QTest::newRow("xml text of 400,000 entities")
            << xmlDictionary("<key>k</key><string>" + QByteArray("&amp;").repeated(400000) + "</string>");
    }

    void hostileListsGiveNothing()
    {
        QFETCH(QByteArray, data);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!PropertyList::dictionaryFromData(data));
        QVERIFY2(timer.elapsed() < ReadingBoundMs, qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    // Large lists within the limits: read whole, in order, and in little time.
    void largeListsAreReadQuickly_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("items"); // of the value of "k"

        QTest::newRow("binary array of 16,000 items") << binaryArrayOf(16000) << 16000;
        QByteArray keys;
        for (int i = 0; i < 8000; ++i)
            keys += "<key>key" + QByteArray::number(i) + "</key><true/>";
        QTest::newRow("xml dictionary of 8,000 keys") << xmlDictionary("<key>k</key><dict>" + keys + "</dict>") << 8000;
        QTest::newRow("xml text of 1 MiB with entities")
            << xmlDictionary("<key>k</key><string>" + QByteArray(1 << 20, 'x') + "&amp;&lt;&gt;</string>") << -1;
    }

    void largeListsAreReadQuickly()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, items);
        QElapsedTimer timer;
        timer.start();
        const auto read = PropertyList::dictionaryFromData(data);
        QVERIFY2(timer.elapsed() < ReadingBoundMs, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QVERIFY(read);
        const QVariant value = read->value("k");
        if (items < 0) {
            QCOMPARE(value.toString(), QString(QByteArray(1 << 20, 'x')) + "&<>");
        } else if (value.typeId() == QMetaType::QVariantList) {
            QCOMPARE(value.toList().size(), items);
            QCOMPARE(value.toList().last().toString(), QString("item"));
        } else {
            QCOMPARE(value.toMap().size(), items);
            QVERIFY(value.toMap().value("key7999").toBool());
        }
    }

    // libplist hands a date over as 32-bit seconds since 2001; lists with a date outside the
    // years it can do that safely for are refused (see hostileListsGiveNothing), the rest read.
    void datesWithinTheirYearsAreRead_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime first(QDate(1934, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime last(QDate(2060, 12, 31), QTime(23, 59, 59), Qt::UTC);
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("binary, first day") << binaryWithValue(BinaryList::date(reference.secsTo(first))) << first;
        QTest::newRow("binary, last second") << binaryWithValue(BinaryList::date(reference.secsTo(last))) << last;
        QTest::newRow("xml, first day") << xmlDictionary("<key>k</key><date>1934-01-01T00:00:00Z</date>") << first;
        QTest::newRow("xml, last second") << xmlDictionary("<key>k</key><date>\n2060-12-31T23:59:59Z</date>") << last;
    }

    void datesWithinTheirYearsAreRead()
    {
        QFETCH(QByteArray, data);
        QFETCH(QDateTime, expected);
        const auto read = PropertyList::dictionaryFromData(data);
        QVERIFY(read);
        QCOMPARE(read->value("k").toDateTime(), expected);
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
