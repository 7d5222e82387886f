// Cost of the trackpad listener's frame path: the trackpad sends about 120 frames a second while
// fingers rest on it, and the library's thread must never fall behind. Frames of two to five
// contacts (two-finger swipes in from the left edge among resting and moving hands, with lifts in
// between) are handed to the listener as the library does, then its queue works through them,
// reporting the time per frame of each part. What the swipes send to the main thread is not
// measured.
#include "BenchSupport.h"
#include "gestures/MultitouchSupportListener.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "platform/sim/SimMultitouch.h"
#include "support/LauncherFixture.h"

#include <QApplication>

#include <cstdio>
#include <vector>

using namespace quillora;
using bench::median;
using sim::SimMultitouch;

namespace {

constexpr int kFrames = 20000;
constexpr int kFramesPerTouch = 60;

struct Frame {
    QByteArray records;
    qint32 count = 0;
    double time = 0;
};

// Touches of 60 frames each, followed by a lift; their contact count runs 2, 3, 4, 5 in turn. A
// two-finger touch swipes in from the left edge, the others move across the middle.
std::vector<Frame> frameStream()
{
    std::vector<Frame> stream;
    stream.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const int touch = f / (kFramesPerTouch + 1);
        const int step = f % (kFramesPerTouch + 1);
        const int fingers = 2 + touch % 4;
        QList<SimMultitouch::Contact> contacts;
        if (step < kFramesPerTouch) {
            const double startX = fingers == 2 ? 0.015 : 0.3;
            for (int i = 0; i < fingers; ++i)
                contacts.append({i + 1, 4, {startX + i * 0.01 + step * 0.01, 0.4 + i * 0.05}});
        }
        const double time = 1000.0 + f / 120.0;
        stream.push_back({SimMultitouch::records(contacts, f, time), qint32(contacts.size()), time});
    }
    return stream;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<Frame> stream = frameStream();

    test::LauncherFixture launcher;
    GlobalInputSafety safety(launcher.f.scheduler, launcher.f.notifications);
    safety.setEnabled(true);
    OverlayManager overlay(launcher.settings, launcher.store, launcher.services());
    SimMultitouch& multitouch = launcher.f.desktop.multitouch();
    multitouch.setDelivery(SimMultitouch::Delivery::atOnce);
    const auto trackpad = multitouch.connectTrackpad(true, 1);
    MultitouchSupportListener listener(
        launcher.settings, overlay, nullptr, nullptr,
        {launcher.f.platform(), launcher.f.scheduler, launcher.f.scheduler, safety, WorkQueue::Mode::Manual});
    if (!listener.start()) {
        std::printf("the listener did not start\n");
        return 1;
    }

    // The library's thread: gate, built-in query, copy, touching subset, hand-over.
    std::vector<double> arrivalTimes;
    std::vector<double> queueTimes;
    for (int round = 0; round < 11; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const Frame& frame : stream)
            multitouch.playRaw(trackpad, frame.records, frame.count, frame.time);
        const double arrival = timer.nsecsElapsed() / 1e6;
        timer.restart();
        listener.queue().runAll();
        const double queue = timer.nsecsElapsed() / 1e6;
        launcher.f.scheduler.runPending();
        if (round >= 2) {
            arrivalTimes.push_back(arrival);
            queueTimes.push_back(queue);
        }
    }

    const double perArrival = median(arrivalTimes) * 1000.0 / kFrames;
    const double perQueue = median(queueTimes) * 1000.0 / kFrames;
    std::printf("multitouch listener: %d frames of 2 to 5 contacts\n", kFrames);
    std::printf("  library thread (gate, copy, hand-over): %.2f us per frame (median of 9 runs; target < 100 us)\n",
                perArrival);
    std::printf("  queue (gate, switcher swipe):           %.2f us per frame (median of 9 runs; target < 100 us)\n",
                perQueue);
    return 0;
}
