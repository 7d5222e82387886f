// Times the preview cache's memory lookups as publishing makes them on every typed character:
// `memoryPreview` for each of 1,000 published tabs, with the memory tier as full as its limits
// allow (window captures of 720 × 450 and web pictures, half of the tabs sharing an address with
// another). Prints the time per pass; the target is under 4 ms, half a 120 Hz frame.
//
// Usage: bench_browsertabpreviewcache
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabPreviewCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;
using bench::median;

namespace {

constexpr int TabCount = 1000;
constexpr int Passes = 200;

QList<BrowserTab> makeTabs()
{
    const char* const browsers[] = {"com.apple.Safari", "com.google.Chrome", "com.microsoft.edgemac"};
    QList<BrowserTab> tabs;
    for (int i = 0; i < TabCount; ++i) {
        BrowserTab tab;
        tab.bundleIdentifier = QString::fromLatin1(browsers[i % 3]);
        tab.windowID = QString::number(i / 20);
        tab.tabIndex = i % 20 + 1;
        // Pairs of tabs of one browser share an address.
        const int page = (i / 6) * 3 + i % 3;
        tab.url = QStringLiteral("https://example.com/articles/%1?ref=home").arg(page);
        tab.id = tab.bundleIdentifier + QLatin1Char('|') + tab.windowID + QStringLiteral("|id:") + QString::number(i);
        tab.title = QStringLiteral("Article %1").arg(page);
        tab.isPrivate = i % 50 == 0;
        tabs.append(tab);
    }
    return tabs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ManualScheduler scheduler;
    BrowserTabPreviewCache cache(std::nullopt, scheduler, scheduler, WorkQueue::Mode::Manual);
    const QList<BrowserTab> tabs = makeTabs();

    QImage capture(720, 450, QImage::Format_RGB32);
    capture.fill(Qt::darkCyan);
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::yellow);
    for (int i = 0; i < TabCount; ++i) {
        if (i % 3 == 0)
            cache.storeCapture(capture, tabs[i]);
        else if (i % 3 == 1)
            cache.storeWebPreview(icon, BrowserTabPreviewCache::WebKind::icon, *tabs[i].urlPreviewKey());
    }

    std::vector<double> perPass;
    int found = 0;
    for (int pass = 0; pass < Passes; ++pass) {
        QElapsedTimer timer;
        timer.start();
        found = 0;
        for (const BrowserTab& tab : tabs)
            found += cache.memoryPreview(tab) ? 1 : 0;
        perPass.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> sorted = perPass;
    std::sort(sorted.begin(), sorted.end());
    std::printf("memoryPreview over %d tabs (%d with a picture): median %.3f ms per pass, 95th percentile %.3f ms "
                "(target < 4 ms)\n",
                TabCount, found, median(perPass), sorted[sorted.size() * 95 / 100]);
    return 0;
}
