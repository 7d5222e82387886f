// Cost of the keyboard controls' window moves: `adjust` reads the focused window and the displays
// and starts an animation, whose steps then write the window's frame through Accessibility at
// 60 Hz on the main thread. On the simulated desktop (two displays, one front application), moves,
// resizes and display changes take turns; each press is followed by its whole 0.16 s animation,
// and the time of the press and of every animation step is reported.
#include "base/ManualScheduler.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "controls/KeyboardControlsMonitor.h"
#include "controls/WindowFrameAnimator.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "platform/sim/SimDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;
using Direction = WindowGrid::Direction;

namespace {

struct Press {
    Direction direction;
    bool resizing;
    bool betweenDisplays;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    NotificationCenter notifications(scheduler);
    UserDefaults defaults;
    SettingsStore settings(defaults);
    GlobalInputSafety safety(scheduler, notifications);
    safety.setEnabled(true);

    platform::Screen main;
    main.displayID = 1;
    main.frame = QRectF(0, 0, 1728, 1117);
    main.visibleFrame = QRectF(0, 37, 1728, 1000);
    platform::Screen second;
    second.displayID = 2;
    second.frame = QRectF(1728, -300, 2560, 1440);
    second.visibleFrame = QRectF(1728, -270, 2560, 1410);
    desktop.displays().setScreens({main, second});

    platform::RunningApplication notes;
    notes.localizedName = QStringLiteral("Notes");
    notes.bundleIdentifier = QStringLiteral("com.example.notes");
    const platform::ProcessID pid = desktop.workspace().launch(notes);
    desktop.workspace().setFrontmost(pid);
    sim::SimAccessibility::WindowSpec spec;
    spec.title = QStringLiteral("Notes");
    spec.frame = QRectF(300, 150, 700, 500);
    desktop.accessibility().openWindow(pid, spec);

    KeyboardControlsMonitor monitor(settings, safety, desktop.platform(), scheduler, scheduler);

    // A round trip over both displays that keeps the window moving: every press has a new target.
    const std::vector<Press> presses{
        {Direction::right, false, false}, {Direction::down, false, false}, {Direction::right, true, false},
        {Direction::down, true, false},   {Direction::right, false, true}, {Direction::left, false, false},
        {Direction::up, false, false},    {Direction::left, true, false},  {Direction::up, true, false},
        {Direction::left, false, true},
    };

    std::vector<double> pressTimes;
    std::vector<double> stepTimes;
    std::vector<double> animationTimes;
    int animations = 0;
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        for (const Press& press : presses) {
            QElapsedTimer timer;
            timer.start();
            monitor.outlets.adjust(press.direction, press.resizing, press.betweenDisplays);
            pressTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!monitor.windowAnimator().target())
                continue;
            ++animations;
            double animation = 0;
            while (monitor.windowAnimator().target()) {
                timer.restart();
                scheduler.advance(WindowFrameAnimator::interval);
                const double step = double(timer.nsecsElapsed()) / 1e6;
                stepTimes.push_back(step);
                animation += step;
            }
            animationTimes.push_back(animation);
        }
        desktop.recorder().clear();
    }

    if (stepTimes.empty()) {
        std::fprintf(stderr, "no animation ran\n");
        return 1;
    }
    std::printf("%d presses, %d animations, %zu animation steps (%.1f per animation)\n", int(pressTimes.size()),
                animations, stepTimes.size(), double(stepTimes.size()) / animations);
    std::printf("adjust (read the window, choose the display, start): median %.4f ms, p99 %.4f ms\n",
                percentile(pressTimes, 0.5), percentile(pressTimes, 0.99));
    std::printf("animation step: median %.4f ms, p99 %.4f ms, worst %.4f ms (target under 4 ms)\n",
                percentile(stepTimes, 0.5), percentile(stepTimes, 0.99),
                *std::max_element(stepTimes.begin(), stepTimes.end()));
    const auto over = std::count_if(stepTimes.begin(), stepTimes.end(), [](double ms) { return ms >= 1.0; });
    std::printf("steps of 1 ms or more: %d of %zu\n", int(over), stepTimes.size());
    std::printf("whole 0.16 s animation: median %.4f ms of work\n", percentile(animationTimes, 0.5));
    return 0;
}
