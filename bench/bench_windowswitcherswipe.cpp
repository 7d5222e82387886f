// Time per contact frame of the window-switcher swipe recognizer. Frames arrive 120 times a
// second on the multitouch queue beside everything else the machine does, so a frame should cost
// well under 0.1 ms. The recording is a two-second swipe at 120 Hz (240 frames) with a resting
// thumb: two fingers land at the left edge, slide right to the far edge, rest there while the
// held-edge timer steps every 0.2 s, slide back to the middle and lift.
#include "BenchSupport.h"
#include "gestures/WindowSwitcherSwipeRecognizer.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

constexpr double frameRate = 120;
constexpr int frameCount = 240;
constexpr int repeatEveryFrames = 24; // the held-edge timer's 0.2 s at 120 Hz

struct RecordedFrame {
    double time = 0;
    QList<TwoFingerEdgeContact> contacts;
    bool timerTick = false; // the held-edge timer fires after this frame
};

QList<TwoFingerEdgeContact> pairAt(int frame, double meanX)
{
    // A little vertical wobble, as real fingers have.
    const double wobble = 0.004 * std::sin(frame * 0.3);
    return {{9, {0.62, 0.08}}, {4, {meanX - 0.006, 0.46 + wobble}}, {5, {meanX + 0.006, 0.52 - wobble}}};
}

double between(double from, double to, double fraction)
{
    return from + (to - from) * fraction;
}

std::vector<RecordedFrame> recording()
{
    std::vector<RecordedFrame> frames;
    for (int i = 0; i < frameCount; ++i) {
        RecordedFrame frame;
        frame.time = 1000 + i / frameRate;
        if (i < 6)
            frame.contacts = pairAt(i, 0.02); // landing
        else if (i < 96)
            frame.contacts = pairAt(i, between(0.02, 0.93, (i - 6) / 90.0)); // out to the right edge
        else if (i < 168) {
            frame.contacts = pairAt(i, 0.93); // resting at the edge
            frame.timerTick = (i - 96) % repeatEveryFrames == repeatEveryFrames - 1;
        } else if (i < 228)
            frame.contacts = pairAt(i, between(0.93, 0.5, (i - 168) / 60.0)); // back to the middle
        else
            frame.contacts = {{9, {0.62, 0.08}}}; // lifted, the thumb still resting
        frames.push_back(frame);
    }
    return frames;
}

// The listener's recognizer with the settings' defaults and a dozen windows, so that the held
// edge has cards left to step through.
WindowSwitcherSwipeRecognizer freshRecognizer()
{
    WindowSwitcherSwipeRecognizer swipe;
    swipe.setLeftEdgeMaximumX(0.03);
    swipe.setSecondFingerGracePeriod(0.5);
    swipe.setTriggerOffsetThreshold(0.065);
    swipe.setWindowOffset(0.095);
    swipe.setWindowCount(12);
    return swipe;
}

struct Tally {
    int began = 0;
    int progress = 0;
    int ended = 0;
    int repeats = 0;
};

void count(const WindowSwitcherSwipeRecognizer::Events& events, Tally& tally)
{
    for (const WindowSwitcherSwipeEvent& event : events) {
        switch (event.kind) {
        case WindowSwitcherSwipeEvent::Kind::began:
            ++tally.began;
            break;
        case WindowSwitcherSwipeEvent::Kind::progressChanged:
            ++tally.progress;
            break;
        case WindowSwitcherSwipeEvent::Kind::ended:
            ++tally.ended;
            break;
        }
    }
}

// Feeds the whole recording; the events go to `tally` when given.
void replay(const std::vector<RecordedFrame>& frames, Tally* tally = nullptr)
{
    WindowSwitcherSwipeRecognizer swipe = freshRecognizer();
    for (const RecordedFrame& frame : frames) {
        const auto events = swipe.update(frame.contacts, frame.time, false);
        if (tally)
            count(events, *tally);
        if (frame.timerTick && swipe.repeatingEdgeDirection()) {
            const auto steps = swipe.repeatHeldEdge();
            if (tally) {
                count(steps, *tally);
                tally->repeats += int(steps.size());
            }
        }
    }
}

} // namespace

int main()
{
    const std::vector<RecordedFrame> frames = recording();

    Tally tally;
    replay(frames, &tally);
    std::printf("recording: %d frames, %.2f s; events: began %d, progress %d (of them held-edge steps %d), ended %d\n",
                frameCount, frameCount / frameRate, tally.began, tally.progress, tally.repeats, tally.ended);
    if (tally.began != 1 || tally.ended != 1 || tally.repeats == 0) {
        std::fprintf(stderr, "bench_windowswitcherswipe: the recording was not recognised as one swipe\n");
        return 1;
    }

    // Whole recordings: the mean cost of a frame.
    const std::vector<double> rounds = bench::sortedTimes(200, 2000, [&] { replay(frames); });
    const double perFrame = 1000.0 / frameCount; // ms per round → µs per frame
    std::printf("per frame over whole recordings (2000 rounds): median %.3f us, best %.3f us, worst %.3f us\n",
                bench::median(rounds) * perFrame, rounds.front() * perFrame, rounds.back() * perFrame);

    // Single frames: the slow ones (landing, opening, re-anchoring) against the target.
    std::vector<double> single;
    single.reserve(std::size_t(frameCount) * 200);
    for (int round = 0; round < 200; ++round) {
        WindowSwitcherSwipeRecognizer swipe = freshRecognizer();
        for (const RecordedFrame& frame : frames) {
            QElapsedTimer timer;
            timer.start();
            const auto events = swipe.update(frame.contacts, frame.time, false);
            single.push_back(double(timer.nsecsElapsed()) / 1e3);
            (void)events;
        }
    }
    std::sort(single.begin(), single.end());
    std::printf(
        "single frames (%zu timed): median %.3f us, 99th percentile %.3f us, slowest %.3f us; target < 100 us\n",
        single.size(), single[single.size() / 2], single[single.size() * 99 / 100], single.back());
    return 0;
}
