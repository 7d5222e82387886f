// Cost of painting the window switcher's rail: twelve cards with pictures on a 1728 by 1117
// panel, as each frame of a scroll or a swipe repaints it.
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "catalog/AppIconCache.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/WindowSwitcherRailView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quillora;

namespace {

/// With `area`, only that part is cleared and repainted, as the backing store does on screen
/// for what a frame changed; without, the whole panel.
void measure(const char* label, WindowSwitcherRailView& rail, double scale, const std::function<void(int)>& step,
             std::optional<QRect> area = std::nullopt)
{
    QImage frame(rail.size() * scale, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    frame.fill(Qt::transparent);
    const std::vector<double> times = bench::sortedTimes(
        5, 60,
        [&] {
            if (!area) {
                frame.fill(Qt::transparent);
                rail.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
                return;
            }
            QPainter clear(&frame);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(*area, Qt::transparent);
            clear.end();
            rail.render(&frame, area->topLeft(), QRegion(*area), QWidget::DrawChildren);
        },
        step);
    std::printf("%-46s median %6.2f ms, best %6.2f, worst %6.2f\n", label, times[times.size() / 2], times.front(),
                times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimDesktop desktop;
    AppIconCache icons(desktop.workspace(), scheduler, WorkQueue::Mode::Manual);
    WindowSwitcherRailView rail(icons, scheduler, scheduler);
    QList<RecentWindow> windows;
    QHash<quint32, QImage> pictures;
    for (quint32 i = 1; i <= 12; ++i) {
        RecentWindow window;
        window.id = i;
        window.title = QStringLiteral("Document %1").arg(i);
        window.app.id = QStringLiteral("com.x.app%1").arg(i % 4);
        window.app.name = QStringLiteral("App %1").arg(i % 4);
        window.frame = QRectF(0, 0, 1440, i % 3 ? 900 : 1200);
        window.isOnscreen = i % 5 != 0;
        windows << window;
        // A capture as the window service hands it over: at most 760 by 480.
        QImage picture(i % 3 ? 760 : 720, i % 3 ? 475 : 480, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor::fromHsv(int(i * 29 % 360), 120, 220));
        pictures.insert(i, picture);
    }
    rail.cardData = [](const RecentWindow& w) {
        return WindowSwitcherCardData{w.id, w.title, w.app, w.frame, w.isOnscreen};
    };
    rail.previewImage = [&pictures](const RecentWindow& w) { return std::optional<QImage>(pictures.value(w.id)); };
    rail.resize(1728, 1117);
    rail.setItems(windows);
    rail.setState(WindowSwitcherRailState::ready);
    rail.setSelectedID(3);
    rail.show();
    icons.queue().runAll();
    scheduler.runPending();

    {
        // What every frame pays before any card: the backdrop and the container.
        WindowSwitcherRailView empty(icons, scheduler, scheduler);
        empty.resize(1728, 1117);
        empty.setState(WindowSwitcherRailState::ready);
        measure("backdrop and container alone, scale 1", empty, 1.0, [](int) {});
        measure("backdrop and container alone, scale 2", empty, 2.0, [](int) {});
    }
    measure("rail at rest, scale 1", rail, 1.0, [](int) {});
    measure("rail at rest, scale 2 (Retina)", rail, 2.0, [](int) {});
    measure("rail during a swipe, scale 2", rail, 2.0, [&rail](int i) {
        rail.setGestureProgress(WindowSwitcherGestureProgress{2, (i % 20) / 20.0, WindowSwitcherDirection::forward});
    });
    measure("rail while the selection moves, scale 2", rail, 2.0, [&rail, &scheduler](int i) {
        rail.setSelectedID(quint32(i % 12 + 1));
        scheduler.advance(0.02);
    });
    // What those frames repaint on screen: a swipe redraws its gap lines and a moving selection
    // scrolls the rail, both inside the rail's scroll area; the backdrop and the rest of the
    // container stay as they are. The figures above repaint the whole panel.
    const QRect railArea = rail.findChild<QScrollArea*>()->geometry();
    measure(
        "swipe frame, rail area only, scale 2", rail, 2.0,
        [&rail](int i) {
            rail.setGestureProgress(
                WindowSwitcherGestureProgress{2, (i % 20) / 20.0, WindowSwitcherDirection::forward});
        },
        railArea);
    measure(
        "selection frame, rail area only, scale 2", rail, 2.0,
        [&rail, &scheduler](int i) {
            rail.setSelectedID(quint32(i % 12 + 1));
            scheduler.advance(0.02);
        },
        railArea);
    return 0;
}
