// Times one turn of the main queue in which 80 window captures reach the tab switcher's cards, as
// a sweep or a burst of visible captures delivers them: `setPreview` for each, then the flush
// that publishes `previews` once, over 500 presented tabs of which half share their address with
// another tab of their browser (so a picture also goes to that tab). Two cases: the cards showed
// nothing before, or a page image each. The target is under 4 ms, so the panel keeps up with
// typing meanwhile.
//
// Usage: bench_browsertabpreviewdelivery
#include "BenchSupport.h"
#include "support/BrowserTabStoreFixture.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

using namespace quillora;

namespace {

constexpr int WindowCount = 10;
constexpr int TabsPerWindow = 50;
constexpr int Pictures = 80;

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    test::BrowserTabStoreFixture s;
    // No captures, sweep or web of the store's own: the timed pictures are the only ones.
    s.desktop.permissions().setScreenRecording(false);
    QList<sim::SimBrowser::Window> windows;
    for (int w = 0; w < WindowCount; ++w) {
        QStringList titles;
        for (int t = 0; t < TabsPerWindow; ++t)
            titles.append(QStringLiteral("Page %1-%2").arg(w).arg(t));
        sim::SimBrowser::Window window = test::BrowserTabStoreFixture::window(titles);
        // Tabs 0 and 1, 4 and 5, ... of a window show one address.
        for (int t = 1; t < TabsPerWindow; t += 4)
            window.tabs[t].url = window.tabs[t - 1].url;
        windows.append(window);
    }
    s.chrome(windows);
    s.store->prepare();
    s.settle();
    const QList<BrowserTab> tabs = s.store->tabs();
    if (tabs.size() != WindowCount * TabsPerWindow) {
        std::fprintf(stderr, "expected %d presented tabs, got %lld\n", WindowCount * TabsPerWindow,
                     static_cast<long long>(tabs.size()));
        return 1;
    }
    // The delivered tabs, spread over the windows; every one of them shares its address.
    QList<BrowserTab> delivered;
    for (int i = 0; delivered.size() < Pictures; i += 4)
        delivered.append(tabs[i % tabs.size()]);

    const auto picture = [](int seed) {
        QImage image(720, 450, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
        return image;
    };
    int published = 0;
    QObject::connect(s.store.get(), &BrowserTabStore::previewsChanged, [&] { ++published; });

    // What the cards showed before the turn: nothing, or a page image each (as the web gives
    // them before the sweep's captures come).
    QHash<QString, BrowserTabPreview> pageImages;
    for (const BrowserTab& tab : tabs)
        pageImages.insert(tab.id, BrowserTabPreview::pageImage(picture(int(pageImages.size()) + 1000)));

    for (const bool hadPageImages : {false, true}) {
        int turn = 0;
        int mostPerTurn = 0;
        QList<QImage> images;
        const auto newPictures = [&] {
            images.clear();
            for (int i = 0; i < Pictures; ++i)
                images.append(picture(i + turn * Pictures));
        };
        newPictures();
        const std::vector<double> times = bench::sortedTimes(
            3, 40,
            [&] {
                const int before = published;
                for (int i = 0; i < Pictures; ++i)
                    s.store->setPreview(BrowserTabPreview::capture(images[i]), delivered[i]);
                s.scheduler.runPending();
                mostPerTurn = std::max(mostPerTurn, published - before);
                ++turn;
            },
            [&](int) {
                // Untimed: the cards go back to what they showed, and the last turn's pictures are
                // let go of here rather than inside the next turn.
                s.store->setPreviews(hadPageImages ? pageImages : QHash<QString, BrowserTabPreview>{});
                newPictures();
            });
        std::printf("%d captures to %d presented tabs in one turn (cards showing %s before): median %.3f ms, "
                    "slowest %.3f ms; at most %d publication a turn (target < 4 ms)\n",
                    Pictures, int(tabs.size()), hadPageImages ? "page images" : "nothing", bench::median(times),
                    times.back(), mostPerTurn);
    }
    return 0;
}
