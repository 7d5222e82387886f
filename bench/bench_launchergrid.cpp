// Cost of painting one full launcher page (40 icons with their names) at 2560 by 1600 points,
// as each frame of a page turn or a fade repaints it, at one and two pixels per point.
//
// Usage: bench_launchergrid [--cpu]
// With --cpu the figures are the process's processor time instead of the time on the wall.
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "catalog/AppIconCache.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/LaunchpadPageState.h"
#include "platform/sim/SimDesktop.h"
#include "support/LauncherApps.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

void measure(const char* label, LaunchpadGridView& grid, double scale)
{
    QImage frame(grid.size() * scale, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    auto paint = [&] {
        frame.fill(Qt::transparent);
        grid.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    for (int i = 0; i < 5; ++i)
        paint(); // warm caches (glyphs, text layout)
    constexpr int rounds = 60;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const bench::Stopwatch timer;
        paint();
        times.push_back(timer.milliseconds());
    }
    std::sort(times.begin(), times.end());
    std::vector<double> clears;
    for (int i = 0; i < rounds; ++i) {
        const bench::Stopwatch timer;
        frame.fill(Qt::transparent);
        clears.push_back(timer.milliseconds());
    }
    std::sort(clears.begin(), clears.end());
    std::printf("%-40s median %6.2f ms (of which clearing the frame %5.2f ms), best %6.2f, worst %6.2f\n", label,
                times[rounds / 2], clears[rounds / 2], times.front(), times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::processorTime = app.arguments().contains(QStringLiteral("--cpu"));
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    AppIconCache icons(desktop.workspace(), scheduler, WorkQueue::Mode::Manual);
    LaunchpadPageState state;
    LaunchpadGridView grid(state, icons, desktop.workspace(), scheduler, scheduler);
    grid.resize(2560, 1600);
    grid.setApps(test::launcherApps(40));
    grid.show();
    // Every icon loaded, as on a page that has been shown for a moment.
    icons.queue().runAll();
    scheduler.runPending();
    std::printf("icon size %.0f points; %s\n", grid.gridLayout().iconSize,
                bench::processorTime ? "processor time" : "time on the wall");
    measure("one page, 2560x1600, scale 1", grid, 1.0);
    measure("one page, 2560x1600, scale 2 (Retina)", grid, 2.0);
    grid.setDeleteMode(true);
    measure("one page in delete mode, scale 1", grid, 1.0);
    measure("one page in delete mode, scale 2", grid, 2.0);
    return 0;
}
