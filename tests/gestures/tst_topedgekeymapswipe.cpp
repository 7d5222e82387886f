/*
 * Tests TopEdgeKeymapSwipeRecognizer by feeding it timestamped lists of touch contacts, one update
 * call per frame, and comparing the text of the events each call returns. Higher y is nearer the
 * top edge, so a swipe down lowers y. Each test builds a fresh recognizer with the listener's
 * settings and drives it through one or more touches. The touches cover opening, rejection,
 * dismissal, ending by lifting or by reset, and clamping of the constructor settings.
 */
#include "gestures/TopEdgeKeymapSwipeRecognizer.h"
#include "support/TouchFrames.h"

#include <QTest>

#include <limits>

using namespace quillora;
using test::contactAt;
using test::eventsText;

namespace {

using Contacts = QList<TwoFingerEdgeContact>;

// One update's input: the time passed to update and every contact present at that time.
struct Frame {
    double time = 0;
    Contacts contacts;
};
using Frames = QList<Frame>;

// As the listener builds it: a band 0.015 deep, 0.5 s for the second finger, reversals of 0.015.
TopEdgeKeymapSwipeRecognizer recognizer()
{
    // The arguments are activation depth, second-finger grace period and direction-change
    // threshold, in the order settingsAreClamped checks them.
    return TopEdgeKeymapSwipeRecognizer(0.015, 0.5, 0.015);
}

// The pair (ids 1 and 2) 0.1 apart around mean x `meanX`, both at height `y`; it lands in the
// top band at y 0.99.
Contacts pair(double y, double meanX = 0.25)
{
    // With the default meanX of 0.25 the fingers sit at x 0.2 and 0.3, both in the left half.
    return {contactAt(1, meanX - 0.05, y), contactAt(2, meanX + 0.05, y)};
}
// The band holds 0.986 but not 0.98 in the rejection rows, and 0.99 lies inside it.
constexpr double landing = 0.99;

// Each frame's events, one entry per frame.
QStringList feed(TopEdgeKeymapSwipeRecognizer& swipe, const Frames& frames)
{
    QStringList perFrame;
    // An update with no events gives an empty string, so a silent frame still takes its slot.
    for (const Frame& frame : frames)
        perFrame.append(eventsText(swipe.update(frame.contacts, frame.time)));
    return perFrame;
}

// The default time of 0.2 falls after the last frame of opened(), at 0.05.
QString feedOne(TopEdgeKeymapSwipeRecognizer& swipe, const Contacts& contacts, double time = 0.2)
{
    return feed(swipe, {{time, contacts}}).constFirst();
}

// A swipe down the left half that opened the Keymap, its lowest point at y 0.965.
Frames opened()
{
    // 0.965 is 0.025 below landing, the depth the first opening row needs.
    return {{0, pair(landing)}, {0.05, pair(0.965)}};
}

} // namespace

// Registers Frame so that Frames can serve as a QTest data column read by QFETCH.
Q_DECLARE_METATYPE(Frame)

class TestTopEdgeKeymapSwipe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the frames of one touch and the event text expected after each frame.
    void opening_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QStringList>("events");
        // At 0.975 the pair is 0.015 below landing and nothing opens; at 0.965, 0.025 below, it
        // opens.
        QTest::newRow("left half, down 0.025") << Frames{{0, pair(landing)}, {0.05, pair(0.975)}, {0.1, pair(0.965)}}
                                               << QStringList{"", "", "began(leftHalf)"};
        // A mean x of exactly 0.5 is assigned to the right half.
        QTest::newRow("the middle counts as the right half")
            << Frames{{0, pair(landing, 0.5)}, {0.1, pair(0.965, 0.5)}} << QStringList{"", "began(rightHalf)"};
        QTest::newRow("right half") << Frames{{0, pair(landing, 0.8)}, {0.1, pair(0.965, 0.8)}}
                                    << QStringList{"", "began(rightHalf)"};
        // The half is the one the pair landed in, wherever it goes down.
        QTest::newRow("half chosen on landing")
            << Frames{{0, pair(landing, 0.49)}, {0.1, {contactAt(1, 0.45, 0.9), contactAt(2, 0.6, 0.9)}}}
            << QStringList{"", "began(leftHalf)"};
        // One finger down 0.025 is not enough: both must be.
        QTest::newRow("one finger behind")
            << Frames{{0, pair(landing)}, {0.1, {contactAt(1, 0.2, 0.95), contactAt(2, 0.3, 0.97)}}, {0.2, pair(0.96)}}
            << QStringList{"", "", "began(leftHalf)"};
        // The second finger joins exactly 0.5 s after the first, at the edge of the grace period,
        // and is still admitted.
        QTest::newRow("second finger later") << Frames{{0, {pair(landing)[0]}}, {0.5, pair(landing)}, {0.6, pair(0.95)}}
                                             << QStringList{"", "", "began(leftHalf)"};
        // The 0.5 s count from when the pair was admitted, not from the first finger.
        QTest::newRow("moving down 0.5 s after admission")
            << Frames{{10, {pair(landing)[0]}}, {10.25, pair(landing)}, {10.75, pair(0.95)}}
            << QStringList{"", "", "began(leftHalf)"};
        // 0.988 to 0.992 rises 0.004, within the rise the recognizer allows; the first rejection
        // row shows that a rise of 0.006 is too much.
        QTest::newRow("up by 0.004, then down") << Frames{{0, pair(0.988)}, {0.05, pair(0.992)}, {0.1, pair(0.95)}}
                                                << QStringList{"", "", "began(leftHalf)"};
        // The mean drifts 0.024 sideways while only 0.01 down and is kept; the matching rejection
        // row drifts 0.026.
        QTest::newRow("a little sideways, then down")
            << Frames{{0, pair(landing)}, {0.05, pair(0.98, 0.274)}, {0.1, pair(0.9, 0.3)}}
            << QStringList{"", "", "began(leftHalf)"};
        // Contact 9 stays at y 0.1, far from the band, through every frame without hindering the
        // pair.
        QTest::newRow("with a resting thumb")
            << Frames{{0, {contactAt(9, 0.5, 0.1)}},
                      {0.05, {contactAt(9, 0.5, 0.1), pair(landing)[0], pair(landing)[1]}},
                      {0.1, {contactAt(9, 0.5, 0.1), pair(0.96)[0], pair(0.96)[1]}}}
            << QStringList{"", "", "began(leftHalf)"};
    }

    void opening()
    {
        QFETCH(Frames, frames);
        QFETCH(QStringList, events);
        TopEdgeKeymapSwipeRecognizer swipe = recognizer();
        QCOMPARE(feed(swipe, frames), events);
        // Fresh line: After feeding the whole touch, the recognizer reports it has begun.
        QVERIFY(swipe.didBegin());
        // Once open, further frames down send nothing more.
        QCOMPARE(feedOne(swipe, pair(0.5), frames.constLast().time + 0.1), QString());
    }

    void rejected_data()
    {
        QTest::addColumn<Frames>("frames");
        // When false, the touch never reached the swipe, so rejected() stays false although
        // nothing opens.
        QTest::addColumn<bool>("rejected"); // by the swipe rather than its contact recognizer
        QTest::newRow("up more than 0.005") << Frames{{0, pair(0.986)}, {0.05, pair(0.992)}} << true;
        QTest::newRow("sideways before moving down") << Frames{{0, pair(landing)}, {0.05, pair(0.98, 0.276)}} << true;
        // Down 0.04 but sideways 0.045, so the sideways move outweighs the downward one.
        QTest::newRow("more sideways than down") << Frames{{0, pair(landing)}, {0.05, pair(0.95, 0.295)}} << true;
        // Only finger 2 moves, from x 0.3 to 0.35, while both drop 0.03.
        QTest::newRow("one finger sideways")
            << Frames{{0, pair(landing)}, {0.05, {contactAt(1, 0.2, 0.96), contactAt(2, 0.35, 0.96)}}} << true;
        // 0.51 s at the landing height is just past the 0.5 s allowed before moving down.
        QTest::newRow("resting more than 0.5 s") << Frames{{0, pair(landing)}, {0.51, pair(landing)}} << true;
        QTest::newRow("landing below the band") << Frames{{0, pair(0.98)}} << false;
        QTest::newRow("three fingers") << Frames{{0, {pair(landing)[0], pair(landing)[1], contactAt(3, 0.7, landing)}}}
                                       << false;
    }

    void rejected()
    {
        QFETCH(Frames, frames);
        QFETCH(bool, rejected);
        TopEdgeKeymapSwipeRecognizer swipe = recognizer();
        // No frame of a rejected or unadmitted touch may produce any event.
        for (const QString& events : feed(swipe, frames))
            QCOMPARE(events, QString());
        QCOMPARE(swipe.rejected(), rejected);

        // A clean swipe down with the same fingers opens nothing until they lift.
        const double t = frames.constLast().time;
        // The empty contact list at t + 0.03 is the lift that ends the rejected touch.
        QCOMPARE(feed(swipe, {{t + 0.01, pair(0.9)}, {t + 0.02, pair(0.8)}, {t + 0.03, {}}}),
                 (QStringList{"", "", ""}));
        // The lift clears the rejection, so the next landing is judged afresh.
        QVERIFY(!swipe.rejected());
        QCOMPARE(feed(swipe, {{t + 0.1, pair(landing)}, {t + 0.2, pair(0.9)}}), (QStringList{"", "began(leftHalf)"}));
    }

    void dismissal_data()
    {
        QTest::addColumn<QList<double>>("heights"); // after opening at 0.965
        QTest::addColumn<QStringList>("events");
        // From the low of 0.9, 0.914 is only 0.014 back up; 0.916 is 0.016 up and dismisses.
        QTest::newRow("back up 0.015 from the lowest point")
            << QList<double>{0.9, 0.914, 0.916} << QStringList{"", "", "dismissed"};
        // 0.981 is 0.016 above the opening low of 0.965.
        QTest::newRow("straight back up from the opening") << QList<double>{0.981} << QStringList{"dismissed"};
        // Once dismissed, going down and up again does nothing until the fingers lift.
        QTest::newRow("once per touch") << QList<double>{0.9, 0.92, 0.7, 0.8, 0.99}
                                        << QStringList{"", "dismissed", "", "", ""};
        // Each rise, 0.01 and then 0.011 above the newest low, stays under 0.015.
        QTest::newRow("wobbling less than 0.015")
            << QList<double>{0.9, 0.91, 0.899, 0.91, 0.85} << QStringList{"", "", "", "", ""};
    }

    void dismissal()
    {
        QFETCH(QList<double>, heights);
        QFETCH(QStringList, events);
        TopEdgeKeymapSwipeRecognizer swipe = recognizer();
        QCOMPARE(feed(swipe, opened()).constLast(), QStringLiteral("began(leftHalf)"));
        Frames frames;
        for (const double y : heights)
            frames.append({0.1 + frames.size() * 0.05, pair(y)});
        QCOMPARE(feed(swipe, frames), events);
        // Lifting ends the touch with "ended" whether or not it was dismissed.
        QCOMPARE(feedOne(swipe, {}, 5), QStringLiteral("ended"));
    }

    void onlyThePairCanDismiss()
    {
        TopEdgeKeymapSwipeRecognizer swipe = recognizer();
        feed(swipe, opened());
        // 0.99 is 0.025 above the low of 0.965, enough to dismiss once the pair alone is present.
        const Contacts up = pair(0.99);
        // A third finger, or a finger lifted, leaves the open Keymap alone.
        QCOMPARE(feedOne(swipe, {up[0], up[1], contactAt(3, 0.6, 0.5)}), QString());
        // Only finger 2 remains, so this frame keeps the touch alive without dismissing.
        QCOMPARE(feedOne(swipe, {up[1]}), QString());
        QCOMPARE(feedOne(swipe, {up[0], contactAt(3, 0.2, 0.99)}), QString());
        // The pair back on its own: still the same touch, so it may dismiss.
        QCOMPARE(feedOne(swipe, up), QStringLiteral("dismissed"));
        QVERIFY(swipe.didDismiss());
    }

    void endings_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<bool>("byReset");
        QTest::addColumn<QString>("events");
        // The last frame rises 0.025 from the low and dismisses.
        const Frames dismissed = opened() + Frames{{0.1, pair(0.99)}};
        // Admitted but only 0.01 down, so the Keymap never opened.
        const Frames admitting{{0, pair(landing)}, {0.05, pair(0.98)}};
        QTest::newRow("lifting after opening") << opened() << false << "ended";
        QTest::newRow("lifting after dismissing") << dismissed << false << "ended";
        QTest::newRow("lifting before opening") << admitting << false << "";
        QTest::newRow("reset after opening") << opened() << true << "ended";
        QTest::newRow("reset after dismissing") << dismissed << true << "ended";
        QTest::newRow("reset before opening") << admitting << true << "";
    }

    void endings()
    {
        QFETCH(Frames, frames);
        QFETCH(bool, byReset);
        QFETCH(QString, events);
        TopEdgeKeymapSwipeRecognizer swipe = recognizer();
        feed(swipe, frames);
        // Lifting is modelled as a frame in which the pair is gone but contact 9 remains, far from
        // the band.
        QCOMPARE(byReset ? eventsText(swipe.reset()) : feedOne(swipe, {contactAt(9, 0.5, 0.1)}, 1), events);
        // Whatever the ending, every flag and tracked value is cleared, so nothing from the old
        // touch carries into the next.
        QVERIFY(!swipe.didBegin() && !swipe.didDismiss() && !swipe.rejected());
        QVERIFY(!swipe.gestureOriginY() && !swipe.directionExtremumY() && !swipe.admissionTimestamp());
        QVERIFY(!swipe.pendingRegion() && swipe.admissionPositions().isEmpty());
        // A second reset has nothing left to end and returns no events.
        QCOMPARE(eventsText(swipe.reset()), QString()); // ended once
    }

    void aResetSwipeWaitsForTheFingersToLift()
    {
        TopEdgeKeymapSwipeRecognizer swipe = recognizer();
        feed(swipe, opened());
        // Fresh line: Reset ends the open swipe at once, even though the fingers are still down.
        QCOMPARE(eventsText(swipe.reset()), QStringLiteral("ended"));
        // The fingers still down are new to the recognizer and no longer in the band.
        QCOMPARE(feed(swipe, {{1, pair(0.9)}, {1.1, pair(0.95)}, {1.2, pair(0.8)}}), (QStringList{"", "", ""}));
        // The empty frame at 1.3 lifts the fingers; only after that can a landing at 0.99 open
        // again.
        QCOMPARE(feed(swipe, {{1.3, {}}, {1.4, pair(landing)}, {1.5, pair(0.9)}}),
                 (QStringList{"", "", "began(leftHalf)"}));
    }

    void settingsAreClamped_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("depth");
        QTest::addColumn<double>("grace");
        QTest::addColumn<double>("reversal");
        QTest::addColumn<double>("clampedDepth");
        QTest::addColumn<double>("clampedGrace");
        QTest::addColumn<double>("clampedReversal");
        QTest::newRow("as built") << 0.015 << 0.5 << 0.015 << 0.015 << 0.5 << 0.015;
        // Negative settings clamp to zero.
        QTest::newRow("negative") << -0.1 << -1.0 << -0.2 << 0.0 << 0.0 << 0.0;
        // Depth is capped at 1, while a grace period of 2.0 and a reversal of 0.3 are kept as
        // given.
        QTest::newRow("too deep") << 1.5 << 2.0 << 0.3 << 1.0 << 2.0 << 0.3;
        // NaN clamps to zero for all three settings.
        QTest::newRow("not numbers") << nan << nan << nan << 0.0 << 0.0 << 0.0;
    }

    void settingsAreClamped()
    {
        QFETCH(double, depth);
        QFETCH(double, grace);
        QFETCH(double, reversal);
        QFETCH(double, clampedDepth);
        QFETCH(double, clampedGrace);
        QFETCH(double, clampedReversal);
        const TopEdgeKeymapSwipeRecognizer swipe(depth, grace, reversal);
        // Depth and grace are handed to the inner contact recognizer for the top edge, while the
        // reversal threshold stays on the swipe itself.
        QCOMPARE(swipe.contactRecognizer().edge(), TwoFingerEdge::top);
        QCOMPARE(swipe.contactRecognizer().topEdgeActivationThreshold(), clampedDepth);
        QCOMPARE(swipe.contactRecognizer().secondFingerGracePeriod(), clampedGrace);
        QCOMPARE(swipe.directionChangeThreshold(), clampedReversal);
    }
};

// This supplies main with a QCoreApplication and no GUI; the moc include below is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestTopEdgeKeymapSwipe)
#include "tst_topedgekeymapswipe.moc"
