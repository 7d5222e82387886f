/*
 * Tests how raw multitouch frames decode into MTTouch records and turn into TwoFingerEdgeContact
 * values. touchFrame encodes records into 96-byte blocks, and decodeFrame must give them back
 * field for field, even from an unaligned buffer. An incomplete trailing record is dropped. A
 * contact takes its identity from the path index and its position clamped into the unit square,
 * and two contacts are equal only when every value matches exactly.
 */
#include "gestures/MTTouch.h"
#include "gestures/TwoFingerEdgeContact.h"
#include "support/TouchFrames.h"

#include <QTest>

#include <limits>

using namespace quillora;
using test::touchAt;
using test::touchFrame;

namespace {

// Every field set, and set apart from every other, so that a field read at a neighbour's offset
// or with the wrong width shows.
MTTouch fullRecord(int n)
{
    MTTouch touch;
    touch.frame = 1000 + n;
    touch.timestamp = 3517.25 + n;
    touch.pathIndex = 10 + n;
    touch.state = std::uint32_t(n + 3);
    // Negative, so that a field read as unsigned would show.
    touch.fingerID = -(20 + n);
    touch.handID = 30 + n;
    touch.normalizedVector = {{0.125f * float(n + 1), 0.75f}, {-1.5f, 2.25f + float(n)}};
    touch.zTotal = 0.375f;
    touch.field9 = 0x7FFFFF00 + n;
    touch.angle = 1.5707964f;
    touch.majorAxis = 9.5f;
    touch.minorAxis = 7.25f;
    touch.absoluteVector = {{-40.5f, 60.25f}, {3.0f, -4.0f}};
    touch.field14 = -1;
    touch.field15 = 0x12345678;
    touch.zDensity = 0.0625f + float(n);
    return touch;
}

} // namespace

class TestContactRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framesDecodeFieldByField()
    {
        const QList<MTTouch> records{fullRecord(0), fullRecord(1), fullRecord(2)};
        const QByteArray frame = touchFrame(records);
        // Each record is 96 bytes in the encoded frame.
        QCOMPARE(frame.size(), 3 * 96);
        QCOMPARE(MTTouch::decodeFrame(frame), records);

        // A buffer that is not aligned for the record's fields reads the same.
        const QByteArray shifted = QByteArray(1, 'x') + frame;
        // Slicing one byte in starts the records at an odd offset.
        QCOMPARE(MTTouch::decodeFrame(QByteArrayView(shifted).sliced(1)), records);

        // A cut-off last record is not read.
        QCOMPARE(MTTouch::decodeFrame(QByteArrayView(frame).first(2 * 96 + 50)), records.first(2));
        QVERIFY(MTTouch::decodeFrame(QByteArrayView()).isEmpty());
    }

    void contactsFollowTheRecordsInOrder()
    {
        MTTouch first = touchAt(7, 0.25f, 0.75f);
        first.fingerID = 2; // the contact's identity is the path, not the finger
        // The fourth argument is the record's state, here 1; fromTouches still converts it.
        const MTTouch second = touchAt(3, 0.5f, 0.125f, 1);
        QCOMPARE(TwoFingerEdgeContact::fromTouches(MTTouch::decodeFrame(touchFrame({first, second}))),
                 (QList<TwoFingerEdgeContact>{{7, {0.25, 0.75}}, {3, {0.5, 0.125}}}));
    }

    void positionsAreClampedToTheUnitSquare_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::addColumn<double>("expectedX");
        QTest::addColumn<double>("expectedY");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float infinity = std::numeric_limits<float>::infinity();
        QTest::newRow("inside") << 0.25f << 0.625f << 0.25 << 0.625;
        QTest::newRow("edges stay") << 0.0f << 1.0f << 0.0 << 1.0;
        // Slight overshoot past either edge is clamped back to 0 or 1.
        QTest::newRow("slightly outside") << -0.0123f << 1.0078f << 0.0 << 1.0;
        QTest::newRow("past the other corner") << 1.5f << -0.5f << 1.0 << 0.0;
        QTest::newRow("negative zero") << -0.0f << 0.5f << 0.0 << 0.5;
        // Not-a-number maps to 0 on both axes.
        QTest::newRow("not a number") << nan << nan << 0.0 << 0.0;
        QTest::newRow("infinite") << infinity << -infinity << 1.0 << 0.0;
    }

    void positionsAreClampedToTheUnitSquare()
    {
        QFETCH(float, x);
        QFETCH(float, y);
        QFETCH(double, expectedX);
        QFETCH(double, expectedY);
        const TwoFingerEdgeContact contact = TwoFingerEdgeContact::fromTouch(touchAt(1, x, y));
        // Exact: a contact at 1.0 must be in a band that ends at 1.0.
        QVERIFY2(contact == (TwoFingerEdgeContact{1, {expectedX, expectedY}}),
                 qPrintable(QStringLiteral("(%1, %2)").arg(contact.position.x()).arg(contact.position.y())));
        // -0.0 == 0.0 is true, so only signbit shows that the sign was cleared.
        QVERIFY(!std::signbit(contact.position.x()));
    }

    void onlyStatesThreeAndFourAreTouching()
    {
        QList<MTTouch> records;
        // Each record's path index equals its state, so states 0 to 7 each appear once.
        for (std::uint32_t state = 0; state <= 7; ++state)
            records.append(touchAt(int(state), 0.5f, 0.5f, state));
        const QList<MTTouch> decoded = MTTouch::decodeFrame(touchFrame(records));

        QList<std::uint32_t> touching;
        for (const MTTouch& touch : decoded)
            if (touch.isTouching())
                touching.append(touch.state);
        QCOMPARE(touching, (QList<std::uint32_t>{3, 4}));
        // The edge recognizers see every record, landing and lifting ones too.
        QCOMPARE(TwoFingerEdgeContact::fromTouches(decoded).size(), 8);
    }

    void contactsAreEqualOnlyWhenExactlyEqual()
    {
        const TwoFingerEdgeContact contact{4, {0.5, 0.25}};
        // Fields compare with plain ==, not QPointF's fuzzy comparison.
        QVERIFY(contact == (TwoFingerEdgeContact{4, {0.5, 0.25}}));
        QVERIFY(!(contact == TwoFingerEdgeContact{5, {0.5, 0.25}}));
        QVERIFY(!(contact == TwoFingerEdgeContact{4, {0.5 + 1e-13, 0.25}})); // QPointF's own == would say equal
        QVERIFY(!(contact == TwoFingerEdgeContact{4, {0.5, 0.25 + 1e-13}}));
    }
};

QTEST_GUILESS_MAIN(TestContactRecords)
#include "tst_contactrecords.moc"
