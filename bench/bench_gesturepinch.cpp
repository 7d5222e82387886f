// Cost of the event-based pinch: the window system sends gesture events many times a second
// while fingers rest on the trackpad, and each one runs the pinch rule. Deliveries of five
// fingers that rest and close or spread in turn, the debounce letting some crossings fire, are run through the rule
// alone, and through the gesture manager's whole path from the monitor to its queue (run by hand), reporting the time
// per delivery.
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "gestures/GestureManager.h"
#include "gestures/GesturePinchDetector.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayManager.h"
#include "support/LauncherFixture.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

using namespace quillora;
using bench::median;
using platform::GestureEvents;

namespace {

constexpr int kDeliveries = 20000;
constexpr int kFingers = 5;

struct Delivery {
    QList<GesturePinchDetector::Sample> samples;
    QList<GestureEvents::Touch> touches;
    double time = 0;
};

std::vector<Delivery> pinchStream()
{
    std::vector<Delivery> stream;
    stream.reserve(kDeliveries);
    for (int d = 0; d < kDeliveries; ++d) {
        Delivery delivery;
        delivery.time = d / 120.0;
        // The fingers rest for six deliveries, then close or spread by 0.12 at once: a crossing
        // every 50 ms, of which the debounce lets about one in eight fire.
        const double radius = (d / 6) % 2 ? 0.27 : 0.15;
        for (int i = 0; i < kFingers; ++i) {
            const double angle = 2 * std::numbers::pi * i / kFingers;
            const QPointF position(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
            delivery.samples.append({quint64(i + 1), position});
            delivery.touches.append({quint64(i + 1), position, GestureEvents::TouchPhase::moved});
        }
        stream.push_back(std::move(delivery));
    }
    return stream;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<Delivery> stream = pinchStream();

    test::LauncherFixture launcher;
    launcher.settings.setEnableFiveFinger(true);

    int fired = 0;
    const std::vector<double> ruleTimes = bench::sortedTimes(2, 9, [&] {
        GesturePinchDetector detector;
        for (const Delivery& delivery : stream)
            fired += detector.handle(delivery.samples, kFingers, delivery.time, launcher.settings)
                != GesturePinchDetector::Action::none;
    });

    GlobalInputSafety safety(launcher.f.scheduler, launcher.f.notifications);
    safety.setEnabled(true);
    OverlayManager overlay(launcher.settings, launcher.store, launcher.services());
    GestureManager manager(launcher.settings, overlay,
                           {launcher.f.platform(), launcher.f.scheduler, safety, WorkQueue::Mode::Manual});
    manager.start();
    // The launcher's own actions are not measured: the queue's results wait in the scheduler.
    const std::vector<double> pathTimes = bench::sortedTimes(2, 9, [&] {
        for (const Delivery& delivery : stream) {
            launcher.f.desktop.gestureEvents().deliverToOtherApplication(
                {GestureEvents::gesture, delivery.touches, delivery.time, 0});
            manager.detectionQueue().runAll();
        }
    });

    const double perRule = median(ruleTimes) * 1000.0 / kDeliveries;
    const double perPath = median(pathTimes) * 1000.0 / kDeliveries;
    std::printf("gesture pinch: %d deliveries of %d fingers, %d crossings fired per run\n", kDeliveries, kFingers,
                fired / 11);
    std::printf("  pinch rule alone:          %.2f us per delivery (median of 9 runs)\n", perRule);
    std::printf("  monitor to queue and rule: %.2f us per delivery (median of 9 runs; target < 100 us)\n", perPath);
    return 0;
}
