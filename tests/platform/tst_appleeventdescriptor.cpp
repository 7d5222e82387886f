/*
 * Checks AppleEventDescriptor, which holds a four-character type code with either raw data or
 * nested items. A table-driven test builds descriptors from raw bytes or from the typed factories.
 * It checks what the text, 32-bit integer and Boolean readers each return, with an invalid
 * QVariant standing for an empty optional. The other tests cover one-based list and record access
 * and keyed parameters. They also cover nesting two hundred thousand levels deep, copies that
 * share nesting until one changes, and the type-code and process-ID readers.
 */
#include "platform/AppleEventDescriptor.h"

#include <QTest>

#include <cstring>
#include <limits>

using namespace quillora;
using platform::AppleEventDescriptor;
using platform::fourCharCode;

// Registers the descriptor with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(platform::AppleEventDescriptor)

namespace {

// Builds a descriptor whose data is the raw bytes of value, in host byte order and at the width
// sizeof(T) gives. For example, hostValue("shor", qint32(4)) puts four bytes under a 16-bit type
// code. The array reference only accepts a four-character literal plus its terminator.
template <typename T>
AppleEventDescriptor hostValue(const char (&type)[5], T value)
{
    // Leaving the bytes uninitialized is harmless because memcpy fills every one of them on the
    // next line.
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    std::memcpy(bytes.data(), &value, sizeof(T));
    return AppleEventDescriptor::fromData(fourCharCode(type), bytes);
}

// Encodes text as UTF-16 code units in host order, or with the two bytes of each unit exchanged
// when swapped is set. This lets the reader be fed both byte orders. Iterating a QString yields
// code units, so a character outside the basic plane comes out as its two surrogates.
QByteArray utf16(const QString& text, bool swapped)
{
    QByteArray bytes;
    for (const QChar c : text) {
        quint16 unit = c.unicode();
        if (swapped)
            unit = quint16((unit << 8) | (unit >> 8));
        bytes.append(reinterpret_cast<const char*>(&unit), 2);
    }
    return bytes;
}

} // namespace

class TestAppleEventDescriptor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each read of one descriptor: the expected text, 32-bit integer and Boolean, or an invalid
    // QVariant where the read gives no value.
    void scalarReads_data()
    {
        QTest::addColumn<AppleEventDescriptor>("descriptor");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QVariant>("integer");
        QTest::addColumn<QVariant>("boolean");
        const QVariant none;
        const auto utxt = fourCharCode("utxt");

        QTest::newRow("Unicode text") << AppleEventDescriptor::text(QStringLiteral("Grüße 😀")) << QVariant("Grüße 😀")
                                      << none << none;
        // A leading byte-order mark is dropped rather than returned, whether it is written in host
        // order or swapped as in the next row, so both rows read "ab".
        QTest::newRow("Unicode text with its byte-order mark")
            << AppleEventDescriptor::fromData(utxt, utf16(QString(QChar(0xFEFF)) + "ab", false)) << QVariant("ab")
            << none << none;
        QTest::newRow("Unicode text in the other byte order")
            << AppleEventDescriptor::fromData(utxt, utf16(QString(QChar(0xFEFF)) + "ab", true)) << QVariant("ab")
            << none << none;
        // Three bytes cannot hold whole UTF-16 units, so the text read gives nothing at all.
        QTest::newRow("Unicode text of an odd size")
            << AppleEventDescriptor::fromData(utxt, "abc") << none << none << none;
        // Reading an integer from text accepts surrounding spaces and a sign, while the text read
        // keeps the spaces. The next two rows give no integer: 2147483648 is one past the signed
        // 32-bit maximum, and "12ab" has trailing letters.
        QTest::newRow("UTF-8 number") << AppleEventDescriptor::fromData(fourCharCode("utf8"), " -7 ")
                                      << QVariant(" -7 ") << QVariant(-7) << none;
        QTest::newRow("text beyond 32 bits")
            << AppleEventDescriptor::text("2147483648") << QVariant("2147483648") << none << none;
        QTest::newRow("text that is no number")
            << AppleEventDescriptor::text("12ab") << QVariant("12ab") << none << none;
        QTest::newRow("16-bit") << hostValue("shor", qint16(-3)) << QVariant("-3") << QVariant(-3) << none;
        // Only the integers one and zero read as Booleans; the next rows show that two gives none.
        QTest::newRow("32-bit one") << AppleEventDescriptor::int32(1) << QVariant("1") << QVariant(1) << QVariant(true);
        QTest::newRow("32-bit zero") << AppleEventDescriptor::int32(0) << QVariant("0") << QVariant(0)
                                     << QVariant(false);
        QTest::newRow("32-bit two") << AppleEventDescriptor::int32(2) << QVariant("2") << QVariant(2) << none;
        // A 64-bit value reads as an integer only when it fits in 32 bits. The value 1 << 40 is
        // 1099511627776, which still reads as text.
        QTest::newRow("64-bit that fits") << hostValue("comp", qint64(-5)) << QVariant("-5") << QVariant(-5) << none;
        QTest::newRow("64-bit beyond 32 bits")
            << hostValue("comp", qint64(1) << 40) << QVariant("1099511627776") << none << none;
        // Numeric types need exactly their own width, so three bytes under a 32-bit type, or four
        // under a 16-bit type, read as nothing.
        QTest::newRow("32-bit of three bytes")
            << AppleEventDescriptor::fromData(fourCharCode("long"), QByteArray(3, 1)) << none << none << none;
        QTest::newRow("16-bit of four bytes") << hostValue("shor", qint32(4)) << none << none << none;
        QTest::newRow("Boolean") << AppleEventDescriptor::boolean(true) << none << none << QVariant(true);
        QTest::newRow("Boolean of two bytes")
            << AppleEventDescriptor::fromData(fourCharCode("bool"), QByteArray(2, 1)) << none << none << none;
        // The true and fals type codes carry no data, and the type alone gives the Boolean. An
        // enumerated value with the code fals also reads false.
        QTest::newRow("true") << AppleEventDescriptor::fromData(fourCharCode("true"), {}) << none << none
                              << QVariant(true);
        QTest::newRow("false") << AppleEventDescriptor::fromData(fourCharCode("fals"), {}) << none << none
                               << QVariant(false);
        QTest::newRow("enumerated false")
            << AppleEventDescriptor::enumCode(fourCharCode("fals")) << none << none << QVariant(false);
        QTest::newRow("missing value") << AppleEventDescriptor::typeCode(fourCharCode("msng")) << none << none << none;
        QTest::newRow("null") << AppleEventDescriptor::null() << none << none << none;
        QTest::newRow("plain text number")
            << AppleEventDescriptor::fromData(fourCharCode("TEXT"), "12") << QVariant("12") << QVariant(12) << none;
        QTest::newRow("plain text in Mac OS Roman")
            << AppleEventDescriptor::fromData(fourCharCode("TEXT"), "Caf\x8e \xd2q\xd3 \xdb") << QVariant("Café “q” €")
            << none << none;
        // Unsigned values read as 32-bit integers only up to the signed maximum: 65535 fits and
        // 4000000000 does not. 2^63 does not even read as text.
        QTest::newRow("unsigned 16-bit") << hostValue("ushr", quint16(65535)) << QVariant("65535") << QVariant(65535)
                                         << none;
        QTest::newRow("unsigned 32-bit beyond 31 bits")
            << hostValue("magn", quint32(4000000000u)) << QVariant("4000000000") << none << none;
        QTest::newRow("unsigned 64-bit beyond 63 bits") << hostValue("ucom", quint64(1) << 63) << none << none << none;
        // Reals never read as text. They read as integers only when whole and within signed 32
        // bits, so 2147483647.0 passes while 2147483648.0, 10.5, NaN and infinity do not.
        QTest::newRow("whole real") << hostValue("doub", -42.0) << none << QVariant(-42) << none;
        QTest::newRow("whole single-precision real") << hostValue("sing", 640.0f) << none << QVariant(640) << none;
        QTest::newRow("largest 32-bit real") << hostValue("doub", 2147483647.0) << none << QVariant(2147483647) << none;
        QTest::newRow("real just past 32 bits") << hostValue("doub", 2147483648.0) << none << none << none;
        QTest::newRow("real with a fraction") << hostValue("doub", 10.5) << none << none << none;
        QTest::newRow("real that is not a number")
            << hostValue("doub", std::numeric_limits<double>::quiet_NaN()) << none << none << none;
        QTest::newRow("infinite real") << hostValue("doub", -std::numeric_limits<double>::infinity()) << none << none
                                       << none;
        // A doub type code holding only a float's four bytes is rejected for its size.
        QTest::newRow("real of four bytes") << hostValue("doub", 3.0f) << none << none << none;
        QTest::newRow("unknown type") << AppleEventDescriptor::fromData(fourCharCode("PICT"), "12") << none << none
                                      << none;
        // Lists, like unknown type codes, give no scalar value through any reader.
        QTest::newRow("list") << AppleEventDescriptor::list({AppleEventDescriptor::int32(1)}) << none << none << none;
    }

    // Calls each reader once and compares the presence of a result with the validity of the column
    // before comparing values. A reader that returns a value where none is expected therefore
    // fails on has_value.
    void scalarReads()
    {
        QFETCH(AppleEventDescriptor, descriptor);
        QFETCH(QVariant, text);
        QFETCH(QVariant, integer);
        QFETCH(QVariant, boolean);

        const auto s = descriptor.stringValue();
        QCOMPARE(s.has_value(), text.isValid());
        if (s)
            QCOMPARE(*s, text.toString());
        const auto i = descriptor.int32Value();
        QCOMPARE(i.has_value(), integer.isValid());
        if (i)
            QCOMPARE(*i, integer.toInt());
        const auto b = descriptor.booleanValue();
        QCOMPARE(b.has_value(), boolean.isValid());
        if (b)
            QCOMPARE(*b, boolean.toBool());
    }

    // Items are numbered from one, so index zero and one past the count give empty results.
    // Setting a keyword that is already present replaces its value in place, which keeps want
    // first, now holding 9. A list answers no parameter lookups.
    void listsAndRecords()
    {
        const auto list = AppleEventDescriptor::list({AppleEventDescriptor::text("a"), AppleEventDescriptor::int32(2)});
        QCOMPARE(list.descriptorType(), AppleEventDescriptor::typeList);
        QCOMPARE(list.numberOfItems(), 2);
        QCOMPARE(list.item(1), AppleEventDescriptor::text("a"));
        QCOMPARE(list.item(2), AppleEventDescriptor::int32(2));
        QVERIFY(!list.item(0));
        QVERIFY(!list.item(3));
        QVERIFY(!list.parameter(fourCharCode("----")));

        auto record = AppleEventDescriptor::record();
        record.setParameter(fourCharCode("want"), AppleEventDescriptor::int32(1));
        record.setParameter(fourCharCode("from"), AppleEventDescriptor::null());
        record.setParameter(fourCharCode("want"), AppleEventDescriptor::int32(9)); // keeps its place
        QCOMPARE(record.numberOfItems(), 2);
        QCOMPARE(record.keywordAt(1), fourCharCode("want"));
        QCOMPARE(record.keywordAt(2), fourCharCode("from"));
        QCOMPARE(record.item(1), AppleEventDescriptor::int32(9));
        QCOMPARE(record.parameter(fourCharCode("from")), AppleEventDescriptor::null());
        QVERIFY(!record.parameter(fourCharCode("seld")));
        QVERIFY(!record.keywordAt(3));

        // Plain values hold no items and take no parameters.
        auto plain = AppleEventDescriptor::int32(4);
        plain.setParameter(fourCharCode("want"), AppleEventDescriptor::null());
        // Comparing equal to a fresh int32(4) shows that setParameter on a non-record value was
        // ignored and left no trace.
        QCOMPARE(plain, AppleEventDescriptor::int32(4));
        QCOMPARE(plain.numberOfItems(), 0);
        QVERIFY(!plain.item(1));
        QVERIFY(!plain.keywordAt(1));
    }

    // Runs the nesting test once with single-item lists and once with single-parameter records.
    void deepNesting_data()
    {
        QTest::addColumn<bool>("records");
        QTest::newRow("lists") << false;
        QTest::newRow("records") << true;
    }

    // A reply may nest as deeply as its sender likes: copying, comparing, changing and freeing it
    // must not take a stack frame per level.
    void deepNesting()
    {
        QFETCH(bool, records);
        // This many levels means any per-level recursion in copying, comparing or freeing would
        // risk exhausting the stack.
        constexpr int levels = 200000;
        // Wraps inner as the sole item of a list, or as the ---- parameter of a record, depending
        // on the data row.
        const auto wrap = [records](AppleEventDescriptor inner) {
            if (records) {
                auto record = AppleEventDescriptor::record();
                record.setParameter(fourCharCode("----"), inner);
                return record;
            }
            std::vector<AppleEventDescriptor> items;
            items.push_back(std::move(inner));
            return AppleEventDescriptor::list(std::move(items));
        };
        const auto nest = [&](qint32 bottom) {
            AppleEventDescriptor descriptor = AppleEventDescriptor::int32(bottom);
            for (int i = 0; i < levels; ++i)
                descriptor = wrap(std::move(descriptor));
            return descriptor;
        };
        AppleEventDescriptor deep = nest(7);
        // Depth counts wrapping levels. The bare integer is depth zero, so 200000 wraps give
        // 200000.
        QCOMPARE(deep.depth(), levels);
        QCOMPARE(deep.item(1)->depth(), levels - 1);
        // Built apart, so every level is compared.
        QCOMPARE(nest(7), deep);
        // The two chains differ only in the innermost integer, 8 against 7, so inequality shows
        // the comparison reaches the bottom level.
        QVERIFY(!(nest(8) == deep));

        // Copies share the nesting until one of them changes.
        auto holder = AppleEventDescriptor::record();
        holder.setParameter(fourCharCode("----"), deep);
        // changed starts as a copy of holder. Replacing its parameter must leave holder's nesting
        // untouched, and changed drops to depth 1.
        auto changed = holder;
        changed.setParameter(fourCharCode("----"), AppleEventDescriptor::int32(1));
        QCOMPARE(holder.depth(), levels + 1);
        QCOMPARE(changed.depth(), 1);
        QCOMPARE(holder.parameter(fourCharCode("----")), deep);
        // Dropping deep releases only that handle, and holder's shared chain stays levels + 1
        // deep.
        deep = {};
        QCOMPARE(holder.depth(), levels + 1);
    }

    void codesAndTargets()
    {
        // fourCharCode works at compile time and packs the first character into the most
        // significant byte.
        static_assert(fourCharCode("core") == 0x636F7265);
        QCOMPARE(AppleEventDescriptor::typeCode(fourCharCode("pnam")).typeCodeValue(), fourCharCode("pnam"));
        QCOMPARE(AppleEventDescriptor::processIDTarget(512).processIDValue(), 512);
        // processIDValue answers only for a process-ID target, and typeCodeValue only for a
        // well-formed type-code descriptor; a type descriptor with three data bytes gives nothing.
        QVERIFY(!AppleEventDescriptor::int32(512).processIDValue());
        QVERIFY(!AppleEventDescriptor::int32(512).typeCodeValue());
        QVERIFY(!AppleEventDescriptor::fromData(fourCharCode("type"), "abc").typeCodeValue());
    }
};

QTEST_GUILESS_MAIN(TestAppleEventDescriptor)
#include "tst_appleeventdescriptor.moc"
