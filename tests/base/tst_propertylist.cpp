#include "base/PropertyList.h"
#include "support/BundleFixture.h"

#include <QDateTime>
#include <QTest>

using namespace quillora;
using test::PlistFormat;

namespace {

// A binary property list put together object by object, so that a test can write what no
// well-behaved writer would: deep chains, shared and circular references.
class BinaryList {
public:
    static QByteArray ascii(const QByteArray& text) { return sized(0x50, quint64(text.size())) + text; }
    static QByteArray array(const QList<quint32>& references) { return sized(0xA0, quint64(references.size())) + refs(references); }
    static QByteArray dict(const QList<quint32>& keys, const QList<quint32>& values)
    {
        return sized(0xD0, quint64(keys.size())) + refs(keys) + refs(values);
    }

    quint32 add(const QByteArray& object)
    {
        m_objects.append(object);
        return quint32(m_objects.size() - 1);
    }

    QByteArray encoded(quint32 root) const
    {
        QByteArray out = "bplist00";
        QList<quint64> offsets;
        for (const QByteArray& object : m_objects) {
            offsets.append(quint64(out.size()));
            out += object;
        }
        const quint64 table = quint64(out.size());
        for (quint64 offset : offsets)
            out += bigEndian(offset, 4);
        out += QByteArray(6, '\0') + char(4) + char(4);
        out += bigEndian(quint64(m_objects.size()), 8) + bigEndian(root, 8) + bigEndian(table, 8);
        return out;
    }

private:
    static QByteArray bigEndian(quint64 value, int size)
    {
        QByteArray out(size, '\0');
        for (int i = size - 1; i >= 0; --i, value >>= 8)
            out[i] = char(value & 0xFF);
        return out;
    }
    static QByteArray sized(int type, quint64 count)
    {
        if (count < 15)
            return QByteArray(1, char(type | int(count)));
        return QByteArray(1, char(type | 0x0F)) + char(0x13) + bigEndian(count, 8);
    }
    static QByteArray refs(const QList<quint32>& references)
    {
        QByteArray out;
        for (quint32 reference : references)
            out += bigEndian(reference, 4);
        return out;
    }

    QList<QByteArray> m_objects;
};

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
        const auto binary = PropertyList::dictionaryFromData(shared.encoded(shared.add(BinaryList::dict({name, deep}, {ok, chain}))));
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
        QTest::newRow("xml nested 200,000 deep") << prolog + QByteArray("<array>").repeated(200000)
                + QByteArray("</array>").repeated(200000) + "</dict></plist>";
        QTest::newRow("xml nested 300,000 deep, never closed") << prolog + QByteArray("<array>").repeated(300000);

        BinaryList deep;
        quint32 inner = deep.add(BinaryList::array({}));
        for (int i = 0; i < 100000; ++i)
            inner = deep.add(BinaryList::array({inner}));
        QTest::newRow("binary nested 100,000 deep") << deep.encoded(inner);

        BinaryList doubling; // 2^40 nodes once expanded, from a few hundred bytes
        quint32 half = doubling.add(BinaryList::ascii("x"));
        for (int i = 0; i < 40; ++i)
            half = doubling.add(BinaryList::array({half, half}));
        const quint32 key = doubling.add(BinaryList::ascii("k"));
        QTest::newRow("binary references doubling 40 times") << doubling.encoded(doubling.add(BinaryList::dict({key}, {half})));

        BinaryList copies; // a megabyte of text, referred to 64 times 64 times
        quint32 text = copies.add(BinaryList::ascii(QByteArray(1 << 20, 'x')));
        quint32 many = copies.add(BinaryList::array(QList<quint32>(64, text)));
        many = copies.add(BinaryList::array(QList<quint32>(64, many)));
        const quint32 copiesKey = copies.add(BinaryList::ascii("k"));
        QTest::newRow("binary text copied 4,096 times") << copies.encoded(copies.add(BinaryList::dict({copiesKey}, {many})));

        BinaryList cycle;
        cycle.add(BinaryList::array({1}));
        cycle.add(BinaryList::array({0}));
        QTest::newRow("binary cycle") << cycle.encoded(0);

        BinaryList outside;
        outside.add(BinaryList::array({7}));
        QTest::newRow("binary reference outside the list") << outside.encoded(0);
    }

    void hostileListsGiveNothing()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!PropertyList::dictionaryFromData(data));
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
