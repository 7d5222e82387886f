/*
 * Drives WindowSwitcherSwipeRecognizer with scripted touch frames and checks the events it returns
 * and the phase it reports after each frame. Each frame carries a timestamp, the contacts down and
 * a typing flag. feed passes frames to update in order and turns each returned event list into
 * text with eventsText, so a whole swipe compares as one string per frame. The recognizer goes
 * from idle through waiting for a second finger and waiting for the trigger offset to active, or
 * into a blocked phase that lasts until every contact lifts. The tests cover admission, each block
 * reason, the progress arithmetic, direction hysteresis, the held-edge timer driven by
 * repeatHeldEdge, and endings by lifting or by reset, each starting from recognizer() so the
 * expected numbers follow from its settings.
 */
#include "gestures/WindowSwitcherSwipeRecognizer.h"
#include "support/TouchFrames.h"

#include <QTest>

using namespace quillora;
using test::contactAt;
using test::eventsText;

namespace {

using Contacts = QList<TwoFingerEdgeContact>;

// The input of one update call: time is in seconds, and typing marks keyboard input during that
// frame, which blocks the swipe only before it is active.
struct Frame {
    double time = 0;
    Contacts contacts;
    bool typing = false;
};
using Frames = QList<Frame>;

// The settings' defaults: band 0.03, grace 0.5 s, trigger 0.065, step 0.095.
WindowSwitcherSwipeRecognizer recognizer(int windowCount = 5, double step = 0.095)
{
    // For a swipe counted from its landing point, the expected progress is the whole and
    // fractional parts of (offset − 0.065) / step. An offset of 0.2 with step 0.095 gives 0.135 /
    // 0.095 = 1.4211, shown as progress(1, 0.4211, ...).
    WindowSwitcherSwipeRecognizer swipe;
    swipe.setLeftEdgeMaximumX(0.03);
    swipe.setSecondFingerGracePeriod(0.5);
    swipe.setTriggerOffsetThreshold(0.065);
    swipe.setWindowOffset(step);
    swipe.setWindowCount(windowCount);
    return swipe;
}

// The pair (ids 1 and 2) 0.01 apart around mean x `meanX`, the second finger a little higher.
// It lands in the band at mean x 0.02, so that the offset is meanX − 0.02.
Contacts pair(double meanX, double y = 0.5)
{
    // pair(landing) puts finger 1 at x 0.015 and finger 2 at x 0.025, both inside the 0.03 band.
    return {contactAt(1, meanX - 0.005, y), contactAt(2, meanX + 0.005, y + 0.05)};
}
// The offsets worked out in the comments below are measured from this mean; pair(0.085), for
// example, is exactly the 0.065 trigger offset.
constexpr double landing = 0.02;

// Adds contact 3 at (x, 0.7). The default x 0.5 is far outside the band, while x 0.02 puts it
// inside.
Contacts withThird(Contacts contacts, double x = 0.5)
{
    contacts.append(contactAt(3, x, 0.7));
    return contacts;
}

// A swipe that opened the switcher at offset 0.1, past the left edge's resting zone.
Frames opened()
{
    // Mean x goes 0.02, 0.05, 0.12. An offset of 0.03 stays under the 0.065 trigger, and 0.1 opens
    // the switcher; under the default step that is progress(0, 0.3684), since (0.1 − 0.065) /
    // 0.095 = 0.3684.
    return {{0, pair(landing)}, {0.01, pair(0.05)}, {0.02, pair(0.12)}};
}

// "Phase" or "Phase: reason"; a reason outside the blocked phase shows as a mismatch.
QString stateText(const WindowSwitcherSwipeRecognizer& swipe)
{
    // The phase is rendered by rawValue, the same strings statusTexts pins down, so expectations
    // read as the user-facing status.
    QString text = rawValue(swipe.phase());
    if (const auto reason = swipe.blockReason())
        text += QStringLiteral(": ") + rawValue(*reason);
    return text;
}

// Each frame's events, one entry per frame.
QStringList feed(WindowSwitcherSwipeRecognizer& swipe, const Frames& frames)
{
    // The recognizer keeps its state between calls, so frames must arrive in time order. An empty
    // string means that frame produced no events.
    QStringList perFrame;
    for (const Frame& frame : frames)
        perFrame.append(eventsText(swipe.update(frame.contacts, frame.time, frame.typing)));
    return perFrame;
}

// Feeds one frame, at time 1 unless another is given, and returns that frame's events text.
QString feedOne(WindowSwitcherSwipeRecognizer& swipe, const Contacts& contacts, double time = 1, bool typing = false)
{
    return feed(swipe, {{time, contacts, typing}}).constFirst();
}

QString optionalText(std::optional<WindowSwitcherDirection> direction)
{
    // An absent direction prints as "none", matching Step::repeating's default.
    if (!direction)
        return QStringLiteral("none");
    return *direction == WindowSwitcherDirection::forward ? QStringLiteral("forward") : QStringLiteral("backward");
}

// One step of a scripted swipe: a frame of the pair at mean x `meanX` (with a third finger when
// asked), or one tick of the held-edge timer when `meanX` is negative.
struct Step {
    // meanX defaults to tick, so a Step given without a position is a timer tick. events and
    // repeating are expectations: the step's events text and repeatingEdgeDirection afterwards.
    // third adds contact 3 to the frame.
    double meanX = -1;
    QString events;
    QString repeating = QStringLiteral("none");
    bool third = false;
};
using Steps = QList<Step>;
// Equal to Step::meanX's default. heldEdge compares meanX with it to choose repeatHeldEdge over
// update.
constexpr double tick = -1;

} // namespace

// Registers Frame and Step with Qt's meta-type system so QTest data columns can carry Frames and
// Steps.
Q_DECLARE_METATYPE(Frame)
Q_DECLARE_METATYPE(Step)

class TestWindowSwitcherSwipe : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Pins the text rawValue gives each phase and block reason; stateText and every expected phase
    // string below depend on these exact words.
    void statusTexts()
    {
        using P = WindowSwitcherSwipePhase;
        using R = WindowSwitcherSwipeBlockReason;
        const QList<std::pair<P, QString>> phases{
            {P::idle, "Idle"},
            {P::awaitingSecondFinger, "Waiting for second finger"},
            {P::awaitingTrigger, "Waiting for trigger offset"},
            {P::active, "Active"},
            {P::blockedUntilLift, "Blocked until lift"},
        };
        for (const auto& [phase, text] : phases)
            QCOMPARE(rawValue(phase), text);
        const QList<std::pair<R, QString>> reasons{
            {R::didNotStartAtLeftEdge, "First contact was not at the left edge"},
            {R::tooManyContacts, "More than two contacts"},
            {R::firstContactLifted, "First contact lifted before recognition"},
            {R::secondFingerTimedOut, "Second finger missed the tolerance window"},
            {R::contactIdentityChanged, "Contact identity changed"},
            {R::recentTyping, "Typing during gesture admission"},
            {R::invalidMovement, "Contacts did not swipe right together"},
        };
        for (const auto& [reason, text] : reasons)
            QCOMPARE(rawValue(reason), text);
    }

    // Every row must end with the pair active; events and phases hold one entry per frame, checked
    // after each update. In the lagging row the mean reaches (0.041 + 0.135) / 2 = 0.088, an
    // offset of 0.068, so the fraction is (0.068 − 0.065) / 0.095 = 0.03158.
    void admission_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("phases");
        const QString idle = QStringLiteral("Idle");
        const QString waiting = QStringLiteral("Waiting for second finger");
        const QString trigger = QStringLiteral("Waiting for trigger offset");
        const QString active = QStringLiteral("Active");
        const QString opens = QStringLiteral("began, progress(0, 0, forward)");

        // Mean 0.084 is an offset of 0.064, just under the 0.065 trigger, so only the frame at
        // 0.085 opens the switcher.
        QTest::newRow("pair slides right")
            << Frames{{0, pair(landing)}, {0.01, pair(0.05)}, {0.02, pair(0.084)}, {0.03, pair(0.085)}}
            << QStringList{"", "", "", opens} << QStringList{trigger, trigger, trigger, active};
        // The mean has travelled the trigger offset, but one finger only 0.02.
        QTest::newRow("one finger lags behind")
            << Frames{{0, pair(landing)},
                      {0.01, {contactAt(1, 0.035, 0.5), contactAt(2, 0.135, 0.55)}},
                      {0.02, {contactAt(1, 0.041, 0.5), contactAt(2, 0.135, 0.55)}}}
            << QStringList{"", "", "began, progress(0, 0.03158, forward)"} << QStringList{trigger, trigger, active};
        // The second finger lands at 0.5 s, exactly the grace period, and is still accepted;
        // blockedUntilLift_data refuses the same landing at 0.51 s.
        QTest::newRow("second finger within the grace period")
            << Frames{{0, {contactAt(1, 0.01, 0.5)}}, {0.5, pair(landing)}, {0.6, pair(0.085)}}
            << QStringList{"", "", opens} << QStringList{waiting, trigger, active};
        // A resting thumb is no finger of the swipe.
        QTest::newRow("with a resting thumb")
            << Frames{{0, {contactAt(9, 0.5, 0.1)}},
                      {0.01, {contactAt(9, 0.5, 0.1), pair(landing)[0], pair(landing)[1]}},
                      {0.02, {pair(0.085)[0], contactAt(9, 0.6, 0.1), pair(0.085)[1]}}}
            << QStringList{"", "", opens} << QStringList{idle, trigger, active};
        // Mean 0.22 is an offset of 0.2, past the trigger within a single frame, so began comes
        // with progress(1, 0.4211) rather than card 0.
        QTest::newRow("opening far out starts further on")
            << Frames{{0, pair(landing)}, {0.01, pair(0.22)}} << QStringList{"", "began, progress(1, 0.4211, forward)"}
            << QStringList{trigger, active};
        // Up to 0.005 to the left and 0.025 up or down are a finger settling, not a refusal.
        QTest::newRow("small drifts are tolerated")
            << Frames{{0, pair(landing)},
                      {0.01, {contactAt(1, 0.011, 0.524), contactAt(2, 0.021, 0.574)}},
                      {0.02, pair(0.085, 0.52)}}
            << QStringList{"", "", opens} << QStringList{trigger, trigger, active};
    }

    // Feeds the frames one at a time so the phase can be read after each. Once active, the
    // recognizer must hold ids 1 and 2 as its fingers, never the thumb with id 9, and must have
    // cleared the single-finger candidate data.
    void admission()
    {
        QFETCH(Frames, frames);
        QFETCH(QStringList, events);
        QFETCH(QStringList, phases);
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        QStringList seenPhases;
        QStringList seenEvents;
        for (const Frame& frame : frames) {
            seenEvents += feed(swipe, {frame});
            seenPhases.append(stateText(swipe));
        }
        QCOMPARE(seenEvents, events);
        QCOMPARE(seenPhases, phases);
        QCOMPARE(swipe.activeFingerIDs(), (QSet<std::int32_t>{1, 2}));
        QVERIFY(!swipe.candidateFingerID() && !swipe.candidateStartTimestamp() && !swipe.candidateStartX());
    }

    // Every row's frames must produce no events and leave the recognizer blocked with the given
    // reason.
    void blockedUntilLift_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<QString>("reason");
        const Contacts left1{contactAt(1, 0.01, 0.5)};

        // The first contact at x 0.04 lies outside the 0.03 band.
        QTest::newRow("first contact outside the band")
            << Frames{{0, {contactAt(1, 0.04, 0.5)}}, {0.1, pair(landing)}} << "First contact was not at the left edge";
        QTest::newRow("second finger outside the band") << Frames{{0, left1}, {0.1, {left1[0], contactAt(2, 0.2, 0.5)}}}
                                                        << "First contact was not at the left edge";
        // The third contact sits at x 0.02, inside the band, so the refusal comes from the count
        // and not from a position.
        QTest::newRow("three fingers land") << Frames{{0, withThird(pair(landing), 0.02)}} << "More than two contacts";
        QTest::newRow("a third finger during admission")
            << Frames{{0, pair(landing)}, {0.1, withThird(pair(0.05))}} << "More than two contacts";
        QTest::newRow("a finger replaced during admission")
            << Frames{{0, pair(landing)}, {0.1, {pair(0.05)[0], contactAt(3, 0.055, 0.55)}}}
            << "Contact identity changed";
        QTest::newRow("a finger lifted during admission")
            << Frames{{0, pair(landing)}, {0.1, {pair(0.05)[1]}}} << "Contact identity changed";
        // Contact 2 lands only after contact 1 has gone, so a pair never forms.
        QTest::newRow("first contact lifted")
            << Frames{{0, left1}, {0.1, {contactAt(2, 0.02, 0.5)}}} << "First contact lifted before recognition";
        // 0.51 s is 0.01 past the 0.5 s grace period.
        QTest::newRow("second finger late")
            << Frames{{0, left1}, {0.51, pair(landing)}} << "Second finger missed the tolerance window";
        QTest::newRow("typing with the pair down")
            << Frames{{0, pair(landing)}, {0.1, pair(0.05), true}} << "Typing during gesture admission";
        QTest::newRow("typing while waiting for the second finger")
            << Frames{{0, left1}, {0.1, left1, true}} << "Typing during gesture admission";
        // Typing on the very first frame blocks, even with both fingers in the band.
        QTest::newRow("typing as the pair lands")
            << Frames{{0, pair(landing), true}} << "Typing during gesture admission";
        // Finger 2 moves 0.026 in y, past the 0.025 tolerance, while the mean has moved only 0.02
        // to the right.
        QTest::newRow("vertical drift before moving right")
            << Frames{{0, pair(landing)}, {0.1, {contactAt(1, 0.035, 0.5), contactAt(2, 0.045, 0.576)}}}
            << "Contacts did not swipe right together";
        // Both fingers move 0.035 to the right, while finger 2 moves 0.04 in y.
        QTest::newRow("more vertical than right")
            << Frames{{0, pair(landing)}, {0.1, {contactAt(1, 0.05, 0.5), contactAt(2, 0.06, 0.59)}}}
            << "Contacts did not swipe right together";
        // Finger 1 moves from 0.015 to 0.009, 0.006 to the left.
        QTest::newRow("left by more than 0.005")
            << Frames{{0, pair(landing)}, {0.1, {contactAt(1, 0.009, 0.5), contactAt(2, 0.05, 0.55)}}}
            << "Contacts did not swipe right together";
    }

    // After the block, the same contacts and even a pair far to the right produce nothing. A frame
    // with no contacts returns the recognizer to idle, and a new pair from the band then opens as
    // it would on a fresh recognizer.
    void blockedUntilLift()
    {
        QFETCH(Frames, frames);
        QFETCH(QString, reason);
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        for (const Frame& frame : frames)
            QCOMPARE(feed(swipe, {frame}), QStringList{QString()});
        const QString blocked = QStringLiteral("Blocked until lift: ") + reason;
        QCOMPARE(stateText(swipe), blocked);

        // Whatever the fingers do now, nothing opens until they have all lifted.
        const Contacts stillDown = frames.constLast().contacts;
        QCOMPARE(feedOne(swipe, stillDown, 0.6), QString());
        QCOMPARE(feedOne(swipe, pair(0.3), 0.7), QString());
        QCOMPARE(stateText(swipe), blocked);
        // An empty contact list means every contact has lifted, and it is what releases the block
        // here.
        QCOMPARE(feedOne(swipe, {}, 0.8), QString());
        QCOMPARE(stateText(swipe), QStringLiteral("Idle"));

        QCOMPARE(feed(swipe, {{1, pair(landing)}, {1.1, pair(0.085)}}),
                 (QStringList{"", "began, progress(0, 0, forward)"}));
    }

    // Two recognizers get the same opened swipe and the same later moves, one with typing set on
    // every frame. Identical event lists show that typing is ignored once the swipe is active. The
    // last frame lifts every contact, so the events end with "ended".
    void typingOnlyMattersBeforeOpening()
    {
        const Frames moves{{0.1, pair(0.22)}, {0.2, pair(0.32)}, {0.3, pair(0.2)}, {0.4, {}}};
        WindowSwitcherSwipeRecognizer quiet = recognizer();
        WindowSwitcherSwipeRecognizer typing = recognizer();
        feed(quiet, opened());
        feed(typing, opened());
        QStringList expected = feed(quiet, moves);
        Frames typed = moves;
        for (Frame& frame : typed)
            frame.typing = true;
        QCOMPARE(feed(typing, typed), expected);
        QCOMPARE(expected.constLast(), QStringLiteral("ended"));
    }

    // Each row lands the pair and reaches the given mean x in one frame. In the 0.52 row the
    // offset is 0.5 and (0.5 − 0.065) / 0.095 = 4.5789, so the index is 4 although only three
    // windows exist. With zero windows, mean 0.32 gives the same progress as with five.
    void progressFollowsTheOffset_data()
    {
        QTest::addColumn<int>("windowCount");
        QTest::addColumn<double>("meanX");
        QTest::addColumn<QString>("progress");
        QTest::newRow("0.065, the trigger") << 5 << 0.085 << "progress(0, 0, forward)";
        QTest::newRow("0.2") << 5 << 0.22 << "progress(1, 0.4211, forward)";
        QTest::newRow("0.3") << 5 << 0.32 << "progress(2, 0.4737, forward)";
        // The store clamps the index; the swipe does not know how far the list goes.
        QTest::newRow("past the last window") << 3 << 0.52 << "progress(4, 0.5789, forward)";
        QTest::newRow("no windows known") << 0 << 0.32 << "progress(2, 0.4737, forward)";
    }

    void progressFollowsTheOffset()
    {
        QFETCH(int, windowCount);
        QFETCH(double, meanX);
        QFETCH(QString, progress);
        WindowSwitcherSwipeRecognizer swipe = recognizer(windowCount);
        QCOMPARE(feed(swipe, {{0, pair(landing)}, {0.1, pair(meanX)}}),
                 (QStringList{"", QStringLiteral("began, ") + progress}));
    }

    // Paths are mean x values fed after opened(). The direction turns only after more than 0.005
    // of movement against it, summed over frames: 0.22 to 0.214 is 0.006 and turns backward, while
    // creeping back to 0.2155 totals 0.0045 and stays forward.
    void directionHysteresis_data()
    {
        QTest::addColumn<QList<double>>("path");
        QTest::addColumn<QString>("direction");
        QTest::newRow("back less than 0.005 keeps forward") << QList<double>{0.22, 0.216} << "forward";
        QTest::newRow("back more than 0.005 turns backward") << QList<double>{0.22, 0.214} << "backward";
        QTest::newRow("creeping back keeps forward") << QList<double>{0.22, 0.218, 0.216, 0.2155} << "forward";
        QTest::newRow("on again less than 0.005 keeps backward")
            << QList<double>{0.22, 0.214, 0.21, 0.214} << "backward";
        QTest::newRow("on again more than 0.005 turns forward") << QList<double>{0.22, 0.214, 0.21, 0.216} << "forward";
    }

    void directionHysteresis()
    {
        QFETCH(QList<double>, path);
        QFETCH(QString, direction);
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        feed(swipe, opened());
        for (const double meanX : path)
            feedOne(swipe, pair(meanX));
        // opened() has already produced progress, so lastProgress holds a value here.
        QCOMPARE(optionalText(swipe.lastProgress()->movementDirection), direction);
    }

    // Progress is sent only when it changes. A repeat of x 0.22, a vertical move of the pair, or
    // an extra contact elsewhere each return no events.
    void anUnchangedPositionSendsNothing()
    {
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        feed(swipe, opened());
        QCOMPARE(feedOne(swipe, pair(0.22)), QStringLiteral("progress(1, 0.4211, forward)"));
        QCOMPARE(feedOne(swipe, pair(0.22)), QString());
        // Moving only up or down, or a thumb landing low, leaves the progress as it is.
        QCOMPARE(feedOne(swipe, pair(0.22, 0.6)), QString());
        QCOMPARE(feedOne(swipe, {pair(0.22, 0.6)[0], pair(0.22, 0.6)[1], contactAt(9, 0.5, 0.1)}), QString());
    }

    // Each row uses five windows and the given step; after the pair lands at time 0, steps are
    // either frames 0.05 s apart or timer ticks. With step 0.3, mean 0.92 is an offset of 0.9, and
    // (0.9 − 0.065) / 0.3 = 2.7833 gives card 2 with the timer armed forward.
    void heldEdge_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<Steps>("steps");

        // With a wide step the right edge comes before the last of five cards.
        const Steps wideStep{
            {0.2, "began, progress(0, 0.3833, forward)"},
            {0.92, "progress(2, 0.7833, forward)", "forward"},
            {0.93, "", "forward"}, // the timer steps, not the fingers
            {tick, "progress(3, 0, forward)", "forward"},
            {tick, "progress(4, 0, forward)"}, // the last card
            {tick, ""},
            {0.95, ""},
            {0.7, ""}, // leaving the edge starts card 4 where the fingers are
            {0.6, "progress(3, 0.6667, backward)"},
            {0.08, "progress(1, 0.9333, backward)", "backward"},
            {tick, "progress(0, 0, backward)"},
            {tick, ""},
            {0.3, ""},
            {0.4, "progress(0, 0.3333, forward)"},
        };
        QTest::newRow("wide step") << 0.3 << wideStep;

        // Leaving an edge before the timer stepped starts the card reached where the fingers
        // are, keeping the direction they were going.
        const Steps leavingTheEdges{
            {0.2, "began, progress(0, 0.3833, forward)"},
            {0.92, "progress(2, 0.7833, forward)", "forward"},
            {0.6, "progress(2, 0, forward)"},
            {0.08, "progress(0, 0.2667, backward)"},
            {0.2, "progress(0, 0, backward)"},
            {0.3, "progress(0, 0.3333, forward)"},
        };
        QTest::newRow("leaving the edges") << 0.3 << leavingTheEdges;

        // With step 0.095, mean 0.92 gives (0.9 − 0.065) / 0.095 = 8.7895, past the fifth card, so
        // repeating stays none.
        const Steps defaultStep{
            {0.2, "began, progress(1, 0.2105, forward)"},
            {0.92, "progress(8, 0.7895, forward)"}, // past the last card: no stepping
            {0.93, ""},
            {0.5, "progress(4, 0, forward)"}, // re-anchored at the last card
            {0.45, "progress(3, 0.4737, backward)"},
        };
        QTest::newRow("default step") << 0.095 << defaultStep;

        // With the usual band and trigger offset the switcher opens with the pair still in the
        // left edge's resting zone: on the first card there is nothing to step back to, and the
        // cards count from where the pair leaves the zone.
        const Steps openingAtTheLeftEdge{
            {0.085, "began, progress(0, 0, forward)"}, {0.095, ""}, {0.12, ""}, {0.2, "progress(0, 0.8421, forward)"},
            {0.25, "progress(1, 0.3684, forward)"},
        };
        // The 0.8421 at mean 0.2 is 0.08 / 0.095, so counting starts at mean 0.12, and mean 0.25
        // gives 0.13 / 0.095 = 1.3684.
        QTest::newRow("opening at the left edge") << 0.095 << openingAtTheLeftEdge;

        // A third finger while resting at the edge pauses the timer; once it lifts, the pair
        // starts again from the card reached.
        const Steps thirdFingerAtTheEdge{
            {0.2, "began, progress(0, 0.3833, forward)"},
            {0.92, "progress(2, 0.7833, forward)", "forward"},
            {0.92, "", "none", true},
            {0.6, "", "none", true},
            {0.6, "progress(2, 0, forward)"},
            {0.65, "progress(2, 0.1667, forward)"},
        };
        QTest::newRow("third finger at the edge") << 0.3 << thirdFingerAtTheEdge;

        // Away from the edges a third finger only pauses: the pair goes on from the old origin.
        const Steps thirdFingerInTheMiddle{
            {0.12, "began, progress(0, 0.3684, forward)"},
            {0.22, "progress(1, 0.4211, forward)"},
            {0.22, "", "none", true},
            {0.32, "", "none", true},
            {0.32, "progress(2, 0.4737, forward)"},
        };
        // After the pause, mean 0.32 gives 2.4737, the value (0.3 − 0.065) / 0.095 that an
        // unpaused swipe from the landing point would give.
        QTest::newRow("third finger away from the edges") << 0.095 << thirdFingerInTheMiddle;
    }

    void heldEdge()
    {
        QFETCH(double, step);
        QFETCH(Steps, steps);
        // Every row starts from the pair at the landing point at time 0, so the first frame, at
        // 0.05 s, can already open the switcher.
        WindowSwitcherSwipeRecognizer swipe = recognizer(5, step);
        feedOne(swipe, pair(landing), 0);
        double time = 0;
        for (const Step& s : steps) {
            // Time also advances on ticks, which do not use it, so frame timestamps keep
            // increasing.
            time += 0.05;
            // what names the failing step in messages, since one row holds many steps.
            const QString what = s.meanX == tick ? QStringLiteral("tick") : QString::number(s.meanX);
            const QString events = s.meanX == tick
                ? eventsText(swipe.repeatHeldEdge())
                : feedOne(swipe, s.third ? withThird(pair(s.meanX)) : pair(s.meanX), time);
            QVERIFY2(events == s.events, qPrintable(what + QStringLiteral(": ") + events));
            QVERIFY2(optionalText(swipe.repeatingEdgeDirection()) == s.repeating, qPrintable(what));
            QCOMPARE(stateText(swipe), QStringLiteral("Active"));
        }
    }

    // With step 0.3, mean 0.94 is an offset of 0.92, and (0.92 − 0.065) / 0.3 = 2.85 gives
    // progress(2, 0.85). The timer does nothing before opening, nothing while the window count is
    // zero even at the edge, steps once a count is set, and does nothing after reset.
    void theTimerStepsOnlyAnActiveSwipeAtAnEdge()
    {
        WindowSwitcherSwipeRecognizer swipe = recognizer(5, 0.3);
        feedOne(swipe, pair(landing), 0);
        QCOMPARE(eventsText(swipe.repeatHeldEdge()), QString()); // not open yet
        swipe.setWindowCount(0);
        QCOMPARE(feedOne(swipe, pair(0.94)), QStringLiteral("began, progress(2, 0.85, forward)"));
        QCOMPARE(optionalText(swipe.repeatingEdgeDirection()), QStringLiteral("none"));
        QCOMPARE(eventsText(swipe.repeatHeldEdge()), QString());
        swipe.setWindowCount(5);
        QCOMPARE(eventsText(swipe.repeatHeldEdge()), QStringLiteral("progress(3, 0, forward)"));
        // Past the last card, the stepping counts from the last card.
        swipe.setWindowCount(2);
        QCOMPARE(eventsText(swipe.repeatHeldEdge()), QStringLiteral("progress(1, 0, forward)"));
        QCOMPARE(eventsText(swipe.reset()), QStringLiteral("ended"));
        QCOMPARE(eventsText(swipe.repeatHeldEdge()), QString());
    }

    // byReset chooses the ending: reset(), or a frame at 5 s with only contact 9 down, so the pair
    // has lifted while a contact remains. events is "ended" only where a swipe had opened.
    void endings_data()
    {
        QTest::addColumn<Frames>("frames");
        QTest::addColumn<bool>("byReset");
        QTest::addColumn<QString>("events");
        // This swipe opened and moved to offset 0.2, so progress has already been reported.
        const Frames active = opened() + Frames{{0.1, pair(0.22)}};
        const Frames admitting{{0, pair(landing)}, {0.1, pair(0.05)}};
        QTest::newRow("lifting while active") << active << false << "ended";
        QTest::newRow("lifting before opening") << admitting << false << "";
        // Typing during admission blocks, so lifting has nothing to end.
        QTest::newRow("lifting while blocked") << Frames{{0, pair(landing)}, {0.1, pair(0.05), true}} << false << "";
        // One of the active pair is replaced by contact 3; the lifting frame must still report
        // ended.
        QTest::newRow("lifting a changed pair while active")
            << active + Frames{{0.2, {pair(0.3)[0], contactAt(3, 0.4, 0.6)}}} << false << "ended";
        QTest::newRow("reset while active") << active << true << "ended";
        QTest::newRow("reset before opening") << admitting << true << "";
        QTest::newRow("reset while waiting for the second finger")
            << Frames{{0, {contactAt(1, 0.01, 0.5)}}} << true << "";
    }

    // After either ending, all gesture state must be cleared, and a second reset must report
    // nothing, so one swipe ends only once.
    void endings()
    {
        QFETCH(Frames, frames);
        QFETCH(bool, byReset);
        QFETCH(QString, events);
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        feed(swipe, frames);
        const QString seen = byReset ? eventsText(swipe.reset()) : feedOne(swipe, {contactAt(9, 0.5, 0.1)}, 5);
        QCOMPARE(seen, events);
        QCOMPARE(stateText(swipe), QStringLiteral("Idle"));
        QVERIFY(!swipe.lastProgress() && !swipe.gestureOriginX() && !swipe.heldEdge());
        QVERIFY(swipe.activeFingerIDs().isEmpty() && swipe.admissionPositions().isEmpty());
        QCOMPARE(eventsText(swipe.reset()), QString()); // ended once
    }

    // reset ends the active swipe while fingers stay down. The next frames put the pair at x 0.295
    // and 0.305, outside the 0.03 band, so the recognizer blocks instead of reopening.
    void aResetSwipeWaitsForTheFingersToLift()
    {
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        feed(swipe, opened());
        QCOMPARE(eventsText(swipe.reset()), QStringLiteral("ended"));
        // The fingers still down are new to the recognizer and not at the edge any more.
        QCOMPARE(feed(swipe, {{1, pair(0.3)}, {1.1, pair(0.5)}}), (QStringList{"", ""}));
        QCOMPARE(stateText(swipe), QStringLiteral("Blocked until lift: First contact was not at the left edge"));
    }

    // The swipe's setters must reach its contactRecognizer. With the band widened to 0.06, a first
    // contact at 0.05 is accepted; with the grace cut to 0.2, a second finger at 0.3 s is refused.
    void parametersReachTheContactRecognizer()
    {
        WindowSwitcherSwipeRecognizer swipe = recognizer();
        swipe.setLeftEdgeMaximumX(0.06);
        swipe.setSecondFingerGracePeriod(0.2);
        QCOMPARE(swipe.contactRecognizer().leftEdgeMaximumX(), 0.06);
        QCOMPARE(swipe.contactRecognizer().secondFingerGracePeriod(), 0.2);
        QCOMPARE(feedOne(swipe, {contactAt(1, 0.05, 0.5)}, 0), QString());
        QCOMPARE(stateText(swipe), QStringLiteral("Waiting for second finger"));
        QCOMPARE(swipe.candidateFingerID(), std::optional<std::int32_t>(1));
        QCOMPARE(swipe.candidateStartX(), std::optional<double>(0.05));
        QCOMPARE(feedOne(swipe, {contactAt(1, 0.05, 0.5), contactAt(2, 0.05, 0.6)}, 0.3), QString());
        QCOMPARE(stateText(swipe), QStringLiteral("Blocked until lift: Second finger missed the tolerance window"));
        QVERIFY(!swipe.candidateFingerID());
    }
};

// The test needs no GUI. The class is declared in this .cpp, so its moc output is included here.
QTEST_GUILESS_MAIN(TestWindowSwitcherSwipe)
#include "tst_windowswitcherswipe.moc"
