// The window switcher's two steps of each refresh on a desktop of 40 applications with 200
// windows: reading the list (`discoverWindows`, on the discovery queue's thread) and merging it
// into the shown list (`applyMonitorSnapshot`, on the main thread, where it must stay well under
// a frame while the rail may be animating: target under 4 ms). The merge is timed with a list
// equal to the shown one (nothing published) and with a list whose window titles changed
// (published with its previews and selection), outside a presentation and during one.
#include "BenchSupport.h"
#include "ManyWindowsDesktop.h"
#include "catalog/AppStore.h"
#include "switcher/RecentWindowsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

constexpr int Reads = 20;
constexpr int Merges = 200;

struct Switcher : bench::ManyWindowsDesktop {
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, f.scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{f.defaults, f.platform(), catalogQueue};
    RecentWindowsStore store{appStore, [] { return false; }, f.platform(), f.scheduler, f.scheduler, provider};

    Switcher()
        : ManyWindowsDesktop(true)
    {
        scenario.activate(apps.last());
    }
};

/// Median and slowest milliseconds of `step` over `count` runs, after one unmeasured run.
template <typename Step>
std::pair<double, double> milliseconds(int count, Step step)
{
    step(0);
    std::vector<double> times;
    times.reserve(count);
    QElapsedTimer timer;
    for (int i = 1; i <= count; ++i) {
        timer.start();
        step(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return {bench::median(times), *std::max_element(times.cbegin(), times.cend())};
}

void printMerges(const char* what, Switcher& s, const QList<RecentWindow>& snapshot)
{
    QList<RecentWindow> retitled = snapshot;
    for (RecentWindow& window : retitled)
        window.title += QStringLiteral(" (edited)");
    s.store.applyMonitorSnapshot(snapshot);
    const auto unchanged = milliseconds(Merges, [&](int) { s.store.applyMonitorSnapshot(snapshot); });
    const auto changed =
        milliseconds(Merges, [&](int i) { s.store.applyMonitorSnapshot(i % 2 ? retitled : snapshot); });
    std::printf("merge of %lld windows, %-22s unchanged: %6.3f ms (slowest %6.3f)  changed: %6.3f ms (slowest %6.3f)\n",
                static_cast<long long>(s.store.windows().size()), what, unchanged.first, unchanged.second,
                changed.first, changed.second);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Switcher s;

    // The read runs where the store runs it: on its discovery queue's own thread.
    QList<RecentWindow> snapshot;
    std::pair<double, double> read;
    s.store.discoveryQueue().async(
        [&] { read = milliseconds(Reads, [&](int) { snapshot = s.store.discoverWindows(s.appStore.apps()); }); });
    s.store.discoveryQueue().waitForIdle();
    std::printf(
        "discoverWindows, %d applications, %lld windows listed: %7.2f ms (slowest %7.2f), off the main thread\n",
        bench::ManyWindowsDesktop::Applications, static_cast<long long>(snapshot.size()), read.first, read.second);

    printMerges("no presentation,", s, snapshot);
    s.store.prepare(1);
    s.store.applyMonitorSnapshot(snapshot); // the presentation's first list
    printMerges("during a presentation,", s, snapshot);
    s.store.finishPresentation();
    s.store.stopMonitoring();
    return 0;
}
