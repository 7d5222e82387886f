// Types into the tab switcher while it presents 1,000 tabs of two browsers on the simulated
// desktop, as the user does: each benchmark query letter by letter, then the field cleared.
// Prints the time from a keystroke until the store has published the visible tabs and the
// selection (both happen inside the call).
//
// Usage: bench_browsertabstore [FOLDER]
//   FOLDER holds names-10k.txt (tab titles are drawn from it) and queries.txt; by default
//   bench/data in the source tree.
#include "BenchSupport.h"
#include "base/UserDefaults.h"
#include "catalog/AppStore.h"
#include "support/BrowserScriptingFixture.h"
#include "switcher/WindowSwitcherTextInput.h"
#include "tabs/BrowserTabStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <numeric>
#include <vector>

using namespace quillora;
using bench::median;

namespace {

constexpr int TabsPerBrowser = 500;
constexpr int TabsPerWindow = 50;

void openTabs(sim::SimDesktop& desktop, sim::SimBrowser& browser, const QStringList& names, int offset)
{
    for (int first = 0; first < TabsPerBrowser; first += TabsPerWindow) {
        sim::SimBrowser::Window window;
        window.bounds = QRect(40 + first / 10, 40 + first / 10, 1200, 800);
        for (int i = first; i < first + TabsPerWindow; ++i) {
            sim::SimBrowser::Tab tab;
            tab.name = names.at((offset + i * 7) % names.size());
            tab.url = QStringLiteral("https://example%1.com/page/%2").arg(i % 37).arg(offset + i);
            window.tabs.append(tab);
        }
        desktop.openBrowserWindow(browser, window);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::Corpus corpus;
    if (!bench::loadCorpus(argc, argv, "bench_browsertabstore", corpus))
        return 2;
    const QStringList& names = corpus.names;
    const QStringList& queries = corpus.queries;

    test::BrowserScriptingFixture f;
    openTabs(f.desktop, f.desktop.launchBrowser("com.apple.Safari", sim::SimBrowser::Family::safari, "Safari"), names,
             0);
    openTabs(f.desktop, f.desktop.launchBrowser("com.google.Chrome", sim::SimBrowser::Family::chromium, "Chrome"),
             names, 5000);
    UserDefaults defaults;
    WorkQueue catalogQueue(QStringLiteral("Quillora.AppStore"), 1, f.scheduler, WorkQueue::Mode::Manual);
    AppStore appStore(defaults, f.desktop.platform(), catalogQueue);
    BrowserTabStore store(
        appStore, [] { return false; }, [] { return false; }, [] { return false; },
        // Previews in memory alone: a benchmark leaves the user's cache folder alone.
        BrowserTabStore::Services{f.desktop.platform(), f.scheduler, f.scheduler, f.queue, WorkQueue::Mode::Threads,
                                  nullptr, nullptr, QString()});

    QElapsedTimer presenting;
    presenting.start();
    store.prepare();
    while (f.queue.runAll() + f.scheduler.runPending() > 0) { }
    std::printf("%lld tabs from %lld browsers presented in %.1f ms (simulated Apple events included)\n",
                static_cast<long long>(store.visibleTabs().size()), static_cast<long long>(store.browserOrder().size()),
                presenting.nsecsElapsed() / 1e6);

    std::vector<double> perKeystroke, firstRound;
    double worst = 0;
    QString worstText;
    for (int round = 0; round < 4; ++round) {
        for (const QString& query : queries) {
            for (const QChar c : query) {
                QElapsedTimer timer;
                timer.start();
                store.handleTextInput(WindowSwitcherTextInput::insert(QString(c)));
                const double ms = timer.nsecsElapsed() / 1e6;
                // The first round pays for the pinyin keys the warm-up thread may not have built yet.
                (round == 0 ? firstRound : perKeystroke).push_back(ms);
                if (round > 0 && ms > worst) {
                    worst = ms;
                    worstText = store.searchText();
                }
            }
            store.handleTextInput(WindowSwitcherTextInput::clear());
        }
    }
    const double mean = std::accumulate(perKeystroke.begin(), perKeystroke.end(), 0.0) / perKeystroke.size();
    std::printf("first round, %zu keystrokes: median %.3f ms\n", firstRound.size(), median(firstRound));
    std::printf("later rounds, %zu keystrokes: median %.3f ms, mean %.3f ms, worst %.3f ms (\"%s\")\n",
                perKeystroke.size(), median(perKeystroke), mean, worst, qPrintable(worstText));
    std::printf("target: < 4 ms per keystroke\n");
    store.finishPresentation();
    return 0;
}
