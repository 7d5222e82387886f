// Cost of painting one full launcher page (40 icons with their names) at 2560 by 1600 points,
// as each frame of a page turn or a fade repaints it, at one and two pixels per point.
//
// Usage: bench_launchergrid [--cpu]
// With --cpu the figures are the process's processor time instead of the time on the wall.
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "catalog/AppIconCache.h"
#include "common/VisualEffectView.h"
#include "launcher/LaunchpadGridView.h"
#include "launcher/LaunchpadPageState.h"
#include "platform/sim/SimDesktop.h"
#include "support/LauncherApps.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;

namespace {

/// Frames of `widget` at `scale`: the whole widget, or only `area` of it (as the screen repaints
/// what changed), cleared first as the screen's buffer is.
void measure(const char* label, QWidget& widget, double scale, const QRect& area = {})
{
    QImage frame(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    frame.fill(Qt::transparent);
    auto clear = [&] {
        if (area.isEmpty()) {
            frame.fill(Qt::transparent);
            return;
        }
        QPainter p(&frame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, Qt::transparent);
    };
    auto paint = [&] {
        clear();
        widget.render(&frame, QPoint(), area.isEmpty() ? QRegion() : QRegion(area), QWidget::DrawChildren);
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
        clear();
        clears.push_back(timer.milliseconds());
    }
    std::sort(clears.begin(), clears.end());
    std::printf("%-44s median %6.2f ms (of which clearing the frame %5.2f ms), best %6.2f, worst %6.2f\n", label,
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

    // A frame of the enlargement under the pointer repaints that icon's rectangle only.
    QWidget* cell = grid.cellWidget(test::launcherApps(40).at(9).id);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(cell, &enter);
    scheduler.advance(0.06);
    const QRect cellArea(cell->mapTo(&grid, QPoint(0, 0)), cell->size());
    measure("one icon enlarging, its rectangle, scale 2", grid, 2.0, cellArea);

    // What lies under the page on screen: the launcher's translucent backdrop.
    VisualEffectView backdrop(VisualEffectView::Material::HudWindow);
    backdrop.resize(grid.size());
    measure("the backdrop alone, scale 2", backdrop, 2.0);
    return 0;
}
