// The main-thread work between the window switcher's shortcut and its first frame, with 200
// windows known from an earlier presentation: prepare, show (the rail's first layout) and the
// first frame painted.
#include "BenchSupport.h"
#include "ManyWindowsDesktop.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppStore.h"
#include "input/SettingsStore.h"
#include "switcher/WindowSwitcherOverlayManager.h"
#include "switcher/WindowSwitcherRootView.h"

#include <QApplication>
#include <QImage>

#include <cstdio>

using namespace quillora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::ManyWindowsDesktop desktop(true);
    desktop.f.desktop.permissions().setScreenRecording(false);
    ManualScheduler& scheduler = desktop.f.scheduler;
    WorkQueue catalogQueue(QStringLiteral("Quillora.AppStore"), 1, scheduler, WorkQueue::Mode::Manual);
    AppStore appStore(desktop.f.defaults, desktop.f.platform(), catalogQueue);
    SettingsStore settings(desktop.f.defaults);
    AppIconCache icons(desktop.f.desktop.workspace(), scheduler, WorkQueue::Mode::Manual);
    WindowSwitcherOverlayManager manager(
        settings, appStore,
        OverlayManager::Services{desktop.f.platform(), scheduler, scheduler, desktop.f.notifications, icons},
        WorkQueue::Mode::Manual, desktop.provider);
    RecentWindowsStore& store = manager.store();
    // Each pass runs the scheduler's pending tasks, then drains both of the store's queues. The
    // loop ends only when a pass finds both queues empty, because queued work and scheduler tasks
    // can each produce more of the other.
    auto settle = [&] {
        for (;;) {
            scheduler.runPending();
            if (store.discoveryQueue().runAll() + store.previewQueue().runAll() == 0)
                break;
        }
    };
    // An earlier presentation read the list and built the panel.
    manager.show(WindowSwitcherDirection::forward);
    settle();
    manager.cancel();
    // Moving the manual clock a second past the cancel is the same step `close` takes after every
    // timed pass, so each show starts from one closed state.
    scheduler.advance(1);
    std::printf("windows known: %lld\n", static_cast<long long>(store.windows().size()));

    auto close = [&](int) {
        manager.cancel();
        scheduler.advance(1);
    };
    // Each of the 40 timed passes is followed by `close`, outside the timing. The times come back
    // sorted, so the middle entry is the median and the first and last are the best and worst.
    const std::vector<double> shows = bench::sortedTimes(
        3, 40,
        [&] {
            manager.prepareForPresentation(WindowSwitcherDirection::forward);
            manager.show(WindowSwitcherDirection::forward);
        },
        close);
    std::printf("%-46s median %6.2f ms, best %6.2f, worst %6.2f\n", "prepare + show (first layout), 200 windows",
                shows[shows.size() / 2], shows.front(), shows.back());

    WindowSwitcherRootView& root = *manager.rootView();
    // The image has the root view's size, so `render` paints the whole view and its children into
    // it.
    QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
    const std::vector<double> frames = bench::sortedTimes(
        3, 40,
        [&] {
            manager.prepareForPresentation(WindowSwitcherDirection::forward);
            manager.show(WindowSwitcherDirection::forward);
            // Clearing to transparent first keeps the previous pass's pixels from carrying over
            // into this frame.
            frame.fill(Qt::transparent);
            root.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        },
        close);
    std::printf("%-46s median %6.2f ms, best %6.2f, worst %6.2f\n", "prepare + show + first frame painted",
                frames[frames.size() / 2], frames.front(), frames.back());
    return 0;
}
