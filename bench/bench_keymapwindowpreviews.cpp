// Main-thread cost of starting the Keymap's window thumbnails for a page of 47 windows whose
// layout can be reused and whose 47 images are all cached: the call the panel makes when it is
// shown in windows mode. It publishes the cached layout and images at once and leaves the
// placement search and the captures to the background queues, so it should stay well under a
// millisecond.
#include "base/ManualScheduler.h"
#include "common/KeyboardLayout.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "keymap/KeymapWindowPreviewState.h"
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

constexpr int WindowCount = 47;
constexpr int Runs = 400;

struct Figures {
    double median = 0;
    double p95 = 0;
    double worst = 0;
};

// Times `Runs` calls of `timed`, each after an untimed `before`, in microseconds.
template <typename Before, typename Timed>
Figures timeRuns(Before&& before, Timed&& timed)
{
    std::vector<double> micros;
    micros.reserve(Runs);
    for (int i = 0; i < Runs; ++i) {
        before();
        QElapsedTimer timer;
        timer.start();
        timed();
        micros.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 95 / 100], micros.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    sim::SimInputSources sources;
    const KeyboardLayout ansi(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, sources);
    const QList<quint16> keys =
        layout::keyCodes(WindowCount, KeyboardLayout::preferredBindingKeyCodes(), layout::keyFrames(ansi));

    KeymapWindowPreviewState::Windows windows;
    QHash<quint32, QImage> captures;
    for (int i = 0; i < keys.size(); ++i) {
        KeymapWindow window;
        window.id = QStringLiteral("window-%1").arg(i);
        window.title = QStringLiteral("Document %1").arg(i);
        window.windowID = quint32(5000 + i);
        windows.insert(keys[i], window);
        // As large as a capture is asked to be.
        QImage image(506, 284, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40 + i * 4, 120, 220));
        captures.insert(*window.windowID, image);
    }

    KeymapWindowPreviewState state(
        2.0, [&](quint32 id, const QSizeF&) -> std::optional<QImage> { return captures.value(id); }, scheduler,
        scheduler, WorkQueue::Mode::Manual);
    // The area a 1920 by 1080 panel gives the thumbnails.
    state.setBoardBounds(test::keymapPanelBoardRegion(1920, 1080));
    const auto settle = [&] {
        for (;;) {
            const int ran = scheduler.runPending() + state.layoutQueue().runAll() + state.captureQueue().runAll();
            if (ran == 0)
                return;
        }
    };

    QElapsedTimer first;
    first.start();
    state.start(windows, ansi, 0);
    settle();
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    std::printf("%d windows: layout placed %lld thumbnails, %lld images captured (first request, layout and "
                "captures included: %.1f ms)\n",
                int(keys.size()), qlonglong(state.placements().size()), qlonglong(state.images().size()), firstMs);

    // As the panel is shown again after it was hidden: the model cancelled the thumbnails then.
    const Figures afterCancel = timeRuns(
        [&] {
            state.cancel();
            scheduler.runPending(); // drops the cancelled start
        },
        [&] { state.start(windows, ansi, 0); });
    const bool showsAll = state.placements().size() == keys.size() && state.images().size() == keys.size();
    // A start over a request that still shows its thumbnails clears them first.
    const Figures overShown = timeRuns([] {}, [&] { state.start(windows, ansi, 0); });
    settle();

    std::printf("start, shows %s at once\n", showsAll ? "every placement and image" : "NOT everything");
    std::printf("%-28s %9s %9s %9s\n", "", "median", "p95", "worst");
    std::printf("%-28s %6.1f us %6.1f us %6.1f us\n", "start after a cancel", afterCancel.median, afterCancel.p95,
                afterCancel.worst);
    std::printf("%-28s %6.1f us %6.1f us %6.1f us\n", "start over a shown request", overShown.median, overShown.p95,
                overShown.worst);
    return 0;
}
