// Cost of the trackpad listener's frame path: the trackpad sends about 120 frames a second while
// fingers rest on it, and the library's thread must never fall behind. Frames of two to five
// contacts (two-finger swipes in from the left edge and down from the top edge, a hand of three
// moving across, four fingers pinching in and five spreading out, with lifts in between) are
// handed to the listener as the library does, then its queue works through them, reporting the
// time per frame of each part: with the switcher's swipe alone, then with the Keymap's swipe, then
// with the pinch as well. What the gestures send to the main thread is not measured.
#include "BenchSupport.h"
#include "gestures/MultitouchSupportListener.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "platform/sim/SimMultitouch.h"
#include "support/LauncherFixture.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <numbers>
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

// Touches of 60 frames each, followed by a lift, in turn: two fingers swiping in from the left
// edge, two swiping down from the top edge, three moving across the middle, four pinching in and
// five spreading out.
std::vector<Frame> frameStream()
{
    std::vector<Frame> stream;
    stream.reserve(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        const int touch = f / (kFramesPerTouch + 1);
        const int step = f % (kFramesPerTouch + 1);
        const int kind = touch % 5;
        QList<SimMultitouch::Contact> contacts;
        if (step < kFramesPerTouch) {
            if (kind == 0) {
                for (int i = 0; i < 2; ++i)
                    contacts.append({i + 1, 4, {0.015 + i * 0.01 + step * 0.01, 0.4 + i * 0.05}});
            } else if (kind == 1) {
                for (int i = 0; i < 2; ++i)
                    contacts.append({i + 1, 4, {0.2 + i * 0.1, 0.99 - step * 0.005}});
            } else if (kind == 2) {
                for (int i = 0; i < 3; ++i)
                    contacts.append({i + 1, 4, {0.3 + i * 0.01 + step * 0.01, 0.4 + i * 0.05}});
            } else {
                // Four closing or five opening around the middle.
                const int fingers = kind == 3 ? 4 : 5;
                const double spread = kind == 3 ? 0.35 - step * 0.004 : 0.1 + step * 0.004;
                for (int i = 0; i < fingers; ++i) {
                    const double angle = 2 * std::numbers::pi * i / fingers;
                    contacts.append({i + 1, 4, {0.5 + spread * std::cos(angle), 0.5 + spread * std::sin(angle)}});
                }
            }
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
    // The pinches show the launcher over and over; the offscreen platform's warnings about it
    // would bury the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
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

    // The library's thread: gate, built-in query, copy, touching subset, hand-over; then the queue.
    struct Times {
        double arrival = 0;
        double queue = 0;
    };
    const auto measure = [&] {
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
            launcher.f.scheduler.advance(1);
            launcher.f.scheduler.runPending();
            if (round >= 2) {
                arrivalTimes.push_back(arrival);
                queueTimes.push_back(queue);
            }
        }
        return Times{median(arrivalTimes) * 1000.0 / kFrames, median(queueTimes) * 1000.0 / kFrames};
    };

    std::printf("multitouch listener: %d frames of 2 to 5 contacts (median of 9 runs; target < 100 us each)\n",
                kFrames);
    SettingsStore& settings = launcher.settings;
    const struct {
        const char* name;
        bool keymapSwipe;
        bool pinch;
    } configurations[] = {
        {"switcher swipe", false, false},
        {"switcher and Keymap swipes", true, false},
        {"both swipes and the pinch", true, true},
    };
    for (const auto& configuration : configurations) {
        settings.setEnableKeymapSwipe(configuration.keymapSwipe);
        settings.setEnableFourFinger(configuration.pinch);
        settings.setEnableFiveFinger(configuration.pinch);
        const Times times = measure();
        std::printf("  %-27s library thread %.2f us, queue %.2f us per frame\n", configuration.name, times.arrival,
                    times.queue);
    }
    return 0;
}
