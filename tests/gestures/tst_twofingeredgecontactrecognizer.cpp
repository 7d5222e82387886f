/*
 * Drives TwoFingerEdgeContactRecognizer, which takes frames of contacts with timestamps and moves
 * between idle, awaitingSecondFinger, tracking and blockedUntilLift, returning began or ended
 * events. Helpers place contacts in the left band, in the top band, in the middle or low as a
 * resting palm, feed frames, and render the phase with its block reason as text. A table checks
 * single transitions from a state reached by earlier frames, or by reset, together with invariants
 * on finger IDs and candidate fields. Further tests cover palms, which contact becomes the
 * candidate and where it starts, the second-finger grace period, blocked touches waiting for a
 * lift, and tracking ignoring finger counts until the last finger lifts.
 */
#include "gestures/TwoFingerEdgeContactRecognizer.h"
#include "support/TouchFrames.h"

#include <QTest>

using namespace quillora;
using test::contactAt;

namespace {

// Contacts seen at `time` seconds; recognizer times come only from these values.
struct Frame {
    double time = 0;
    QList<TwoFingerEdgeContact> contacts;
};
using Frames = QList<Frame>;

// The owners' settings: the switcher swipe's left band and the Keymap swipe's top band.
constexpr double bandDepth = 0.015;
// The rows show that on the left edge x 0.135 is still in the band and 0.14 is not; on the top
// edge y 0.98 is outside.
constexpr double bandWidth = 0.135;
// This is the longest gap, in seconds, allowed between the first finger and the second.
constexpr double gracePeriod = 0.5;

// Every recognizer in these tests shares the same band and grace settings and differs only in its
// edge.
TwoFingerEdgeContactRecognizer recognizerFor(TwoFingerEdge edge)
{
    return TwoFingerEdgeContactRecognizer(edge, bandDepth, bandWidth, gracePeriod);
}

// Contacts by where they are: in the left band, in the top band, in the middle, resting low.
TwoFingerEdgeContact left(int id, double y = 0.5)
{
    // x 0.05 lies inside the left band, whatever `y` is.
    return contactAt(id, 0.05, y);
}
TwoFingerEdgeContact top(int id, double x = 0.5)
{
    // y 0.995 lies inside the top band.
    return contactAt(id, x, 0.995);
}
TwoFingerEdgeContact middle(int id)
{
    // (0.5, 0.5) is outside both bands.
    return contactAt(id, 0.5, 0.5);
}
TwoFingerEdgeContact palm(int id)
{
    return contactAt(id, 0.6, 0.2); // the highest a palm lands
}

QString eventsText(const TwoFingerEdgeContactRecognizer::Events& events)
{
    QStringList names;
    // Events are joined with commas, so an empty list gives an empty string, which the tables
    // write as QString().
    for (const TwoFingerEdgeContactEvent event : events)
        names.append(event == TwoFingerEdgeContactEvent::began ? QStringLiteral("began") : QStringLiteral("ended"));
    return names.join(u',');
}

// "phase" or "phase(reason)": a reason outside the blocked phase shows as a mismatch.
QString stateText(const TwoFingerEdgeContactRecognizer& recognizer)
{
    QString text = toString(recognizer.phase());
    if (const auto reason = recognizer.blockReason())
        text += u'(' + toString(*reason) + u')';
    return text;
}

// Feeds the frames; returns the events of the last one.
QString feed(TwoFingerEdgeContactRecognizer& recognizer, const Frames& frames)
{
    // Only the last frame's events survive; an empty frame list returns an empty string.
    QString events;
    for (const Frame& frame : frames)
        events = eventsText(recognizer.update(frame.contacts, frame.time));
    return events;
}

} // namespace

// Registering these types lets Frame and TwoFingerEdge serve as data columns.
Q_DECLARE_METATYPE(Frame)
Q_DECLARE_METATYPE(TwoFingerEdge)

class TestTwoFingerEdgeContactRecognizer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transitions_data()
    {
        QTest::addColumn<TwoFingerEdge>("edge");
        QTest::addColumn<Frames>("before");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("byReset"); // the owner's reset instead of `frame`
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("events");
        const auto L = TwoFingerEdge::left;
        const auto T = TwoFingerEdge::top;
        // These are the starting states: one finger in the band is awaiting, two in the band are
        // tracking, and one finger in the middle is blocked because it did not start at the edge.
        const Frames awaiting{{10, {left(1)}}};
        const Frames tracking{{10, {left(1), left(2, 0.7)}}};
        const Frames blocked{{10, {middle(1)}}};
        const QString blockedBy = QStringLiteral("blockedUntilLift(%1)");

        QTest::newRow("idle, one in the band")
            << L << Frames{} << QStringLiteral("idle") << false << Frame{10, {left(1)}}
            << QStringLiteral("awaitingSecondFinger") << QString();
        // A contact exactly at x = bandWidth still counts as in the band.
        QTest::newRow("idle, two in the band, one on its inner edge")
            << L << Frames{} << QStringLiteral("idle") << false << Frame{10, {left(1), contactAt(2, bandWidth, 0.6)}}
            << QStringLiteral("tracking") << QStringLiteral("began");
        // y 1.0 is the very top and counts as in the band.
        QTest::newRow("idle, two in the top band")
            << T << Frames{} << QStringLiteral("idle") << false << Frame{10, {top(1, 0.4), contactAt(2, 0.6, 1.0)}}
            << QStringLiteral("tracking") << QStringLiteral("began");
        // One contact just past the band blocks the whole touch, even though the other is in the
        // band.
        QTest::newRow("idle, one just outside the band")
            << L << Frames{} << QStringLiteral("idle") << false << Frame{10, {left(1), contactAt(2, 0.14, 0.5)}}
            << blockedBy.arg("didNotStartAtEdge") << QString();
        QTest::newRow("idle, one below the top band")
            << T << Frames{} << QStringLiteral("idle") << false << Frame{10, {contactAt(1, 0.5, 0.98)}}
            << blockedBy.arg("didNotStartAtEdge") << QString();
        QTest::newRow("idle, three in the band")
            << L << Frames{} << QStringLiteral("idle") << false << Frame{10, {left(1), left(2, 0.6), left(3, 0.7)}}
            << blockedBy.arg("tooManyContacts") << QString();
        QTest::newRow("awaiting, first finger lifted")
            << L << awaiting << QStringLiteral("awaitingSecondFinger") << false << Frame{10.1, {}}
            << blockedBy.arg("firstContactLifted") << QString();
        // Contact 2 is a new ID, so the candidate counts as lifted even though another finger sits
        // in the band.
        QTest::newRow("awaiting, first finger replaced by another in the band")
            << L << awaiting << QStringLiteral("awaitingSecondFinger") << false << Frame{10.1, {left(2)}}
            << blockedBy.arg("firstContactLifted") << QString();
        // 10.6 − 10 = 0.6 s, which is past the 0.5 s grace period.
        QTest::newRow("awaiting, grace period exceeded")
            << L << awaiting << QStringLiteral("awaitingSecondFinger") << false << Frame{10.6, {left(1)}}
            << blockedBy.arg("secondFingerTimedOut") << QString();
        QTest::newRow("awaiting, three") << L << awaiting << QStringLiteral("awaitingSecondFinger") << false
                                         << Frame{10.1, {left(1), left(2, 0.6), left(3, 0.7)}}
                                         << blockedBy.arg("tooManyContacts") << QString();
        // The second finger arrives 0.2 s after the first, well inside the grace period.
        QTest::newRow("awaiting, second in the band")
            << L << awaiting << QStringLiteral("awaitingSecondFinger") << false << Frame{10.2, {left(1), left(2, 0.7)}}
            << QStringLiteral("tracking") << QStringLiteral("began");
        // Only the second finger has to land in the band; the first may have moved on.
        QTest::newRow("awaiting, second in the band, first moved out")
            << L << awaiting << QStringLiteral("awaitingSecondFinger") << false << Frame{10.2, {middle(1), left(2)}}
            << QStringLiteral("tracking") << QStringLiteral("began");
        // The second finger must land in the band itself, or the touch blocks.
        QTest::newRow("awaiting, second outside the band")
            << L << awaiting << QStringLiteral("awaitingSecondFinger") << false << Frame{10.2, {left(1), middle(2)}}
            << blockedBy.arg("didNotStartAtEdge") << QString();
        QTest::newRow("tracking, all lifted") << L << tracking << QStringLiteral("tracking") << false << Frame{10.5, {}}
                                              << QStringLiteral("idle") << QStringLiteral("ended");
        // The palm was down before the pair, so when only the palm remains the gesture counts as
        // fully lifted and ends.
        QTest::newRow("tracking, only a palm left")
            << L << Frames{{10, {palm(9)}}, {10.1, {palm(9), left(1), left(2, 0.7)}}} << QStringLiteral("tracking")
            << false << Frame{10.5, {palm(9)}} << QStringLiteral("idle") << QStringLiteral("ended");
        // Lifting every finger leaves the blocked phase without any event.
        QTest::newRow("blocked, all lifted") << L << blocked << blockedBy.arg("didNotStartAtEdge") << false
                                             << Frame{10.1, {}} << QStringLiteral("idle") << QString();
        // Of the reset rows, only reset from tracking reports ended.
        QTest::newRow("reset while tracking") << L << tracking << QStringLiteral("tracking") << true << Frame{}
                                              << QStringLiteral("idle") << QStringLiteral("ended");
        QTest::newRow("reset while awaiting") << T << Frames{{10, {top(1)}}} << QStringLiteral("awaitingSecondFinger")
                                              << true << Frame{} << QStringLiteral("idle") << QString();
        QTest::newRow("reset while blocked") << L << blocked << blockedBy.arg("didNotStartAtEdge") << true << Frame{}
                                             << QStringLiteral("idle") << QString();
        // Reset clears palm IDs even with the palm still down, which is checked below.
        QTest::newRow("reset while idle with a palm down") << L << Frames{{10, {palm(9)}}} << QStringLiteral("idle")
                                                           << true << Frame{} << QStringLiteral("idle") << QString();
    }

    void transitions()
    {
        QFETCH(TwoFingerEdge, edge);
        QFETCH(Frames, before);
        QFETCH(QString, from);
        QFETCH(bool, byReset);
        QFETCH(Frame, frame);
        QFETCH(QString, to);
        QFETCH(QString, events);

        TwoFingerEdgeContactRecognizer recognizer = recognizerFor(edge);
        feed(recognizer, before);
        QCOMPARE(stateText(recognizer), from);

        if (byReset) {
            // After reset, all three contact lists are empty in every reset row.
            QCOMPARE(eventsText(recognizer.reset()), events);
            QVERIFY(recognizer.knownContactIDs().isEmpty());
            QVERIFY(recognizer.palmContactIDs().isEmpty());
            QVERIFY(recognizer.gestureContacts().isEmpty());
        } else {
            QCOMPARE(feed(recognizer, {frame}), events);
        }
        QCOMPARE(stateText(recognizer), to);
        // Active finger IDs exist only while tracking, and candidate fields only while awaiting or
        // tracking.
        if (recognizer.phase() != TwoFingerEdgeContactPhase::tracking)
            QVERIFY(recognizer.activeFingerIDs().isEmpty());
        if (recognizer.phase() != TwoFingerEdgeContactPhase::awaitingSecondFinger
            && recognizer.phase() != TwoFingerEdgeContactPhase::tracking) {
            QVERIFY(!recognizer.candidateFingerID() && !recognizer.candidateStartTimestamp()
                    && !recognizer.candidateStartPosition());
        }
    }

    void restingPalmsAreLeftOut()
    {
        TwoFingerEdgeContactRecognizer recognizer = recognizerFor(TwoFingerEdge::left);
        // A first contact at y 0.2 is taken as a palm, so the recognizer stays idle.
        QCOMPARE(feed(recognizer, {{0, {palm(9)}}}), QString());
        QCOMPARE(stateText(recognizer), QStringLiteral("idle"));

        // The thumb stays a palm wherever it moves while it is down.
        const QList<TwoFingerEdgeContact> pair{left(1), left(2, 0.7)};
        // Contact 9 has moved into the band but stays a palm, so the pair still begins and is the
        // only gesture contact.
        QCOMPARE(feed(recognizer, {{0.1, {contactAt(9, 0.05, 0.6), pair[0], pair[1]}}}), QStringLiteral("began"));
        QCOMPARE(recognizer.gestureContacts(), pair);
        QCOMPARE(recognizer.activeFingerIDs(), (QSet<std::int32_t>{1, 2}));

        // Lifted and put down again higher up, the same path counts as a finger.
        feed(recognizer, {{0.2, {}}, {0.3, {contactAt(9, 0.05, 0.3)}}});
        QCOMPARE(stateText(recognizer), QStringLiteral("awaitingSecondFinger"));
        QCOMPARE(recognizer.palmContactIDs(), QSet<std::int32_t>());

        // A finger that lands higher and then slides down low is no palm either.
        recognizer = recognizerFor(TwoFingerEdge::left);
        // The finger lands in the band at y 0.5 and slides down to 0.1, below palm height, yet
        // remains the one gesture contact.
        feed(recognizer, {{0, {left(1)}}, {0.1, {contactAt(1, 0.05, 0.1)}}});
        QCOMPARE(recognizer.gestureContacts().size(), 1);
        QCOMPARE(stateText(recognizer), QStringLiteral("awaitingSecondFinger"));

        // A thumb landing higher than the palm zone together with the pair is a third finger.
        recognizer = recognizerFor(TwoFingerEdge::left);
        // y 0.25 is above the palm height of 0.2, so with the pair it makes three fingers and
        // blocks the touch.
        QCOMPARE(feed(recognizer, {{0, {contactAt(9, 0.6, 0.25), left(1), left(2, 0.7)}}}), QString());
        QCOMPARE(stateText(recognizer), QStringLiteral("blockedUntilLift(tooManyContacts)"));
    }

    void candidateIsTheFirstContact_data()
    {
        QTest::addColumn<TwoFingerEdge>("edge");
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<int>("candidate");
        QTest::addColumn<QPointF>("start");
        QTest::newRow("one finger") << TwoFingerEdge::left << Frames{{3, {contactAt(4, 0.1, 0.4)}}} << 4
                                    << QPointF(0.1, 0.4);
        // Contact 4 has moved to 0.12 by the second frame, yet its start stays at its first
        // position.
        QTest::newRow("second finger later keeps the first's start")
            << TwoFingerEdge::left
            << Frames{{3, {contactAt(4, 0.1, 0.4)}}, {3.1, {contactAt(4, 0.12, 0.4), contactAt(5, 0.02, 0.5)}}} << 4
            << QPointF(0.1, 0.4);
        // Landing together on the left edge, the pair starts where its outer finger is.
        QTest::newRow("left pair together, outer second")
            << TwoFingerEdge::left << Frames{{3, {contactAt(4, 0.1, 0.4), contactAt(5, 0.02, 0.5)}}} << 4
            << QPointF(0.02, 0.5);
        // Here the first contact is also the outer one, so the start is its own position.
        QTest::newRow("left pair together, outer first")
            << TwoFingerEdge::left << Frames{{3, {contactAt(4, 0.02, 0.4), contactAt(5, 0.1, 0.5)}}} << 4
            << QPointF(0.02, 0.4);
        // On the top edge the start is contact 4's own position, even though contact 5 at y 1.0 is
        // nearer the edge.
        QTest::newRow("top pair together")
            << TwoFingerEdge::top << Frames{{3, {contactAt(4, 0.6, 0.99), contactAt(5, 0.4, 1.0)}}} << 4
            << QPointF(0.6, 0.99);
    }

    void candidateIsTheFirstContact()
    {
        QFETCH(TwoFingerEdge, edge);
        QFETCH(Frames, frames);
        QFETCH(int, candidate);
        QFETCH(QPointF, start);
        TwoFingerEdgeContactRecognizer recognizer = recognizerFor(edge);
        feed(recognizer, frames);
        QCOMPARE(recognizer.candidateFingerID(), std::optional<std::int32_t>(candidate));
        // The timestamp is the first frame's, 3.0, even when the second finger arrives at 3.1.
        QCOMPARE(recognizer.candidateStartTimestamp(), std::optional<double>(3.0));
        QCOMPARE(recognizer.candidateStartPosition(), std::optional<QPointF>(start));
    }

    void secondFingerGracePeriod_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("second");
        QTest::addColumn<bool>("firstStillDown");
        QTest::addColumn<QString>("state");
        // In doubles 1.07 − 0.57 comes out a hair above 0.5.
        QTest::newRow("exactly at the grace period") << 0.57 << 1.07 << true << QStringLiteral("tracking");
        // An excess of about 0.0000009 s over the grace period still begins tracking.
        QTest::newRow("within the allowance") << 0.0 << 0.5000009 << true << QStringLiteral("tracking");
        // An excess of about 0.000002 s blocks, which places the tolerance between these two rows.
        QTest::newRow("just after") << 100.1 << 100.600002 << true
                                    << QStringLiteral("blockedUntilLift(secondFingerTimedOut)");
        // The clock is read only while the first finger is down.
        QTest::newRow("first finger lifted after the grace period")
            << 100.1 << 101.0 << false << QStringLiteral("blockedUntilLift(firstContactLifted)");
    }

    // The second frame adds contact 2 and keeps contact 1 only when the row says it is still down.
    void secondFingerGracePeriod()
    {
        QFETCH(double, start);
        QFETCH(double, second);
        QFETCH(bool, firstStillDown);
        QFETCH(QString, state);
        TwoFingerEdgeContactRecognizer recognizer = recognizerFor(TwoFingerEdge::top);
        QList<TwoFingerEdgeContact> later{top(2, 0.6)};
        if (firstStillDown)
            later.prepend(top(1));
        feed(recognizer, {{start, {top(1)}}, {second, later}});
        QCOMPARE(stateText(recognizer), state);
    }

    void aBlockedTouchWaitsForEveryFingerButPalms()
    {
        TwoFingerEdgeContactRecognizer recognizer = recognizerFor(TwoFingerEdge::left);
        // The middle finger blocks the touch, and the pair that arrives later cannot revive it;
        // contact 3 still being down keeps it blocked.
        const Frames frames{
            {0, {palm(9)}},
            {0.1, {palm(9), middle(1)}},
            {0.2, {palm(9), middle(1), left(2), left(3, 0.7)}}, // a pair in the band, too late
            {0.3, {palm(9), left(3, 0.7)}},
        };
        for (const Frame& frame : frames)
            QCOMPARE(eventsText(recognizer.update(frame.contacts, frame.time)), QString());
        QCOMPARE(stateText(recognizer), QStringLiteral("blockedUntilLift(didNotStartAtEdge)"));

        // The palm alone does not hold the block, so the touch returns to idle.
        QCOMPARE(feed(recognizer, {{0.4, {palm(9)}}}), QString());
        QCOMPARE(stateText(recognizer), QStringLiteral("idle"));
        // A new pair in the band begins tracking even with the palm still resting.
        QCOMPARE(feed(recognizer, {{0.5, {palm(9), left(4), left(5, 0.7)}}}), QStringLiteral("began"));
    }

    void trackingIgnoresFingerCountsUntilTheLastLifts()
    {
        TwoFingerEdgeContactRecognizer recognizer = recognizerFor(TwoFingerEdge::left);
        QCOMPARE(feed(recognizer, {{0, {left(1), left(2, 0.7)}}}), QStringLiteral("began"));
        // A third finger, the pair lifting, and new fingers outside the band all leave tracking in
        // place with the original pair as the active IDs.
        const Frames frames{
            {0.1, {middle(1), left(2, 0.7), middle(3)}}, // a third finger
            {0.2, {middle(3)}}, // the pair lifted, the third still down
            {0.3, {middle(3), middle(4), middle(5)}},
        };
        for (const Frame& frame : frames) {
            QCOMPARE(eventsText(recognizer.update(frame.contacts, frame.time)), QString());
            QCOMPARE(stateText(recognizer), QStringLiteral("tracking"));
            QCOMPARE(recognizer.activeFingerIDs(), (QSet<std::int32_t>{1, 2}));
            // While tracking, the gesture contacts are the frame's whole contact list, including
            // fingers that are not part of the pair.
            QCOMPARE(recognizer.gestureContacts(), frame.contacts);
        }
        // The gesture ends only when no contact at all remains, not when the pair lifts.
        QCOMPARE(feed(recognizer, {{0.4, {}}}), QStringLiteral("ended"));
        QCOMPARE(feed(recognizer, {{0.5, {}}}), QString()); // ended once
    }
};

// The recognizer needs no GUI, so a GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestTwoFingerEdgeContactRecognizer)
#include "tst_twofingeredgecontactrecognizer.moc"
