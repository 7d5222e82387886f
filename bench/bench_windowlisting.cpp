// Lists and matches the windows of 40 running applications (200 windows in all) on the
// simulated desktop, the way the window switcher does on each discovery (one read of the window
// list, split per process) and the way a caller without a list does (each application reads
// it). Prints the time per full listing of all 40 applications.
#include "ManyWindowsDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

using namespace quillora;

namespace {

constexpr int Applications = bench::ManyWindowsDesktop::Applications;
constexpr int WindowsPerApplication = bench::ManyWindowsDesktop::WindowsPerApplication;
using Desktop = bench::ManyWindowsDesktop;

template <typename Listing>
double millisecondsPerListing(Listing listing, int iterations)
{
    listing(); // warm the text services' per-thread state
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        listing();
    return double(timer.nsecsElapsed()) / 1e6 / iterations;
}

void run(bool numberLookup)
{
    Desktop d(numberLookup);
    KeymapWindowProvider& provider = d.provider;
    WindowDiscoveryProvider discovery(*d.f.platform().windowServer);
    int listed = 0;

    const double sliced = millisecondsPerListing(
        [&] {
            QHash<platform::ProcessID, QList<DiscoveredWindow>> byProcess;
            for (const auto& w : discovery.allWindows())
                byProcess[w.processID].append(w);
            listed = 0;
            for (const auto& app : d.apps)
                listed += int(provider.windows(app.running, app.item, byProcess.value(app.pid()), true).size());
        },
        50);
    const double each = millisecondsPerListing(
        [&] {
            listed = 0;
            for (const auto& app : d.apps)
                listed += int(provider.windows(app.running, app.item).size());
        },
        50);
    std::printf("%-34s %3d windows listed  one list read: %7.2f ms  a read per application: %7.2f ms\n",
                numberLookup ? "matched by window number" : "matched by title and frame", listed, sliced, each);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Full listing of %d applications with %d windows in all (time per full listing):\n", Applications,
                Applications * WindowsPerApplication);
    run(true);
    run(false);
    return 0;
}
