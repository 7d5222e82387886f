// Latency of the Keymap's thumbnail placement: pages of 1 to 47 windows on the ANSI keyboard,
// with the keys the key choice gives them, in the whole board and in the area a 1920 by 1080
// panel gives. The search runs on a background queue, so this is the delay before thumbnails
// appear, not main-thread time; pages of up to 8 windows should stay within a 60 Hz frame.
#include "common/KeyboardLayout.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "platform/sim/SimInputSources.h"
#include "support/KeymapBoardRegion.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;
namespace layout = quillora::KeymapWindowPreviewLayout;

namespace {

struct Timing {
    double median = 0;
    double best = 0;
    double worst = 0;
};

// Runs `work` until a second has passed (at least 3 and at most 100 times) and reports the
// times in milliseconds.
template <typename Work>
Timing measure(Work&& work)
{
    work(); // warm-up
    std::vector<double> times;
    QElapsedTimer total;
    total.start();
    while (times.size() < 3 || (times.size() < 100 && total.elapsed() < 1000)) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// Which pass of the placement found a layout for every key (0 when none did).
int succeedingPass(const QList<quint16>& keys, const layout::KeyFrames& frames, const QRectF& region)
{
    const auto& passes = layout::searchPasses();
    for (int i = 0; i < passes.size(); ++i) {
        const auto result = layout::searchPlacements(keys, frames, region, layout::previewSize(), layout::previewGap,
                                                     passes[i].scales, passes[i].beamWidth);
        if (result.size() == keys.size())
            return i + 1;
    }
    return 0;
}

double smallestScale(const QList<KeymapWindowPreviewPlacement>& placements)
{
    double smallest = 1;
    for (const auto& p : placements)
        smallest = std::min(smallest, p.frame.width() / layout::previewSize().width());
    return smallest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sim::SimInputSources sources;
    const KeyboardLayout ansi(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, sources);
    const layout::KeyFrames frames = layout::keyFrames(ansi);
    const QList<quint16> candidates = KeyboardLayout::preferredBindingKeyCodes();

    struct Region {
        const char* name;
        QRectF rect;
    };
    const Region regions[] = {
        {"whole board", QRectF(0, 0, 3635, 1562)},
        {"1920x1080 panel", test::keymapPanelBoardRegion(1920, 1080)},
    };
    const QRectF panel = regions[1].rect;
    std::printf("1920x1080 panel region in board units: (%.3f, %.3f, %.3f x %.3f)\n\n", panel.x(), panel.y(),
                panel.width(), panel.height());

    std::printf("%-16s %7s | %-12s %9s %9s %9s | %4s %9s\n", "region", "windows", "", "median", "best", "worst", "pass",
                "min scale");
    for (const Region& region : regions) {
        for (int count : {1, 4, 8, 16, 47}) {
            QList<quint16> keys = layout::keyCodes(count, candidates, frames);
            const Timing choice = measure([&] { (void)layout::keyCodes(count, candidates, frames); });
            // The thumbnail state hands the page's keys over in ascending order.
            std::sort(keys.begin(), keys.end());
            QList<KeymapWindowPreviewPlacement> result;
            const Timing placement = measure([&] {
                result = layout::placements(keys, frames, region.rect, layout::previewSize(), layout::previewGap);
            });
            const int pass = succeedingPass(keys, frames, region.rect);
            std::printf("%-16s %7d | %-12s %6.3f ms %6.3f ms %6.3f ms |\n", region.name, count, "key choice",
                        choice.median, choice.best, choice.worst);
            std::printf("%-16s %7d | %-12s %6.3f ms %6.3f ms %6.3f ms | %4s %9.2f\n", region.name, count, "placement",
                        placement.median, placement.best, placement.worst,
                        pass ? QByteArray::number(pass).constData() : "none",
                        result.isEmpty() ? 0.0 : smallestScale(result));
        }
    }
    return 0;
}
