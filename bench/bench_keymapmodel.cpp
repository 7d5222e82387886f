// Prepares the Keymap for a front application with 40 windows among 30 running applications on
// the simulated desktop: the keyboard with its legends, the window listing, the window keys and
// the running applications' keys. This runs between the shortcut's press and its release, so it
// should stay well under 4 ms. Prints the median and the slowest of the runs, and the parts.
#include "common/KeyboardLayout.h"
#include "common/KeyboardPhysicalLayout.h"
#include "support/KeymapModelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

constexpr int Applications = 30;
constexpr int FrontWindows = 40;
constexpr int Runs = 200;

template <typename Work>
std::vector<double> millisecondsPerRun(Work work)
{
    work(); // warm the text services and the stores
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times;
}

void report(const char* what, const std::vector<double>& times)
{
    std::printf("%-34s median %.3f ms, slowest %.3f ms\n", what, times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::KeymapModelFixture x;
    test::ScenarioApp front;
    for (int a = 0; a < Applications; ++a) {
        const QString name = QStringLiteral("Application %1").arg(a);
        const int windows = a == 0 ? FrontWindows : 2;
        const auto launched = x.launchWithWindows(name, windows);
        if (a == 0)
            front = launched;
    }
    x.scenario.activate(front);
    KeymapModel& model = x.makeModel();

    int pages = 0;
    const auto prepare = millisecondsPerRun([&] {
        model.prepareForPresentation(KeyboardLegendStyle::modern, front.running);
        pages = int(model.windowPages().size());
    });
    std::printf("prepareForPresentation: %d windows on %d page(s), %d running applications with keys\n",
                model.windowCount(), pages, int(model.appsByKeyCode().size()));
    report("whole preparation", prepare);

    // The parts, for where the time goes.
    platform::InputSources& sources = *x.f.platform().inputSources;
    report("keyboard layout with legends", millisecondsPerRun([&] {
               KeyboardLayout layout(currentKeyboardPhysicalLayout(sources), KeyboardLegendStyle::modern, sources);
           }));
    report("window listing", millisecondsPerRun([&] { x.provider.windows(front.running, front.item); }));
    report("front window", millisecondsPerRun([&] { x.provider.frontmostWindowID(front.item); }));
    report("window keys", millisecondsPerRun([&] {
               model.assignVisibleWindows(front.item, x.provider.frontmostWindowID(front.item));
           }));
    report("running applications' keys", millisecondsPerRun([&] { model.refreshRunningAppsBindings(); }));
    return 0;
}
