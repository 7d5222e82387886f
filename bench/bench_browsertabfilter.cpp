// Filters 1,000 browser tabs as the tab switcher does on every keystroke: each benchmark query is
// typed letter by letter, and every prefix is scored against the tabs' prepared titles, hosts
// and addresses, then ranked. Prints the time per keystroke with warm caches (pinyin keys,
// folding tables), and for comparison the cost of preparing the tabs again on every keystroke.
//
// Usage: bench_browsertabfilter [FOLDER]
//   FOLDER holds names-10k.txt (tab titles are drawn from it) and queries.txt; by default
//   bench/data in the source tree.
#include "BenchSupport.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabFilter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace quillora;
using bench::median;

namespace {

// The number of tabs built from the corpus. Each keystroke is timed Rounds times and its median
// kept.
constexpr int TabCount = 1000;
constexpr int Rounds = 15;

// Han characters are taken as the CJK Unified Ideographs block, U+4E00 to U+9FFF; a title with any
// of them gets a site from ChineseSites.
bool hasHan(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

// Sites a tab list of a working day holds; Chinese titles get Chinese sites.
const char* const LatinSites[] = {"https://github.com/%1/issues",
                                  "https://www.youtube.com/watch?v=%1",
                                  "https://en.wikipedia.org/wiki/%1",
                                  "https://mail.google.com/mail/u/0/#inbox/%1",
                                  "https://stackoverflow.com/questions/%1",
                                  "https://docs.qt.io/qt-6/%1.html",
                                  "https://news.ycombinator.com/item?id=%1",
                                  "https://www.reddit.com/r/%1/",
                                  "https://app.slack.com/client/T0/%1",
                                  "https://calendar.google.com/r/week/%1",
                                  "about:blank"};
const char* const ChineseSites[] = {"https://www.bilibili.com/video/%1", "https://www.zhihu.com/question/%1",
                                    "https://www.baidu.com/s?wd=%1", "https://weibo.com/u/%1",
                                    "https://music.163.com/#/song?id=%1"};

QList<BrowserTab> makeTabs(const QStringList& names)
{
    QList<BrowserTab> tabs;
    // Spreads the picks across the corpus. With 10,000 names the step is 10 and tab i takes name i
    // × 10; with fewer names than tabs the step is 1 and the modulo wraps, so titles repeat.
    const qsizetype step = std::max<qsizetype>(1, names.size() / TabCount);
    for (int i = 0; i < TabCount; ++i) {
        const QString title = names.at((i * step) % names.size());
        const bool chinese = hasHan(title);
        // Sites cycle by tab index within whichever list the title's script selects.
        const QString pattern = QString::fromLatin1(chinese ? ChineseSites[i % std::size(ChineseSites)]
                                                            : LatinSites[i % std::size(LatinSites)]);
        BrowserTab tab;
        tab.bundleIdentifier = QStringLiteral("com.google.Chrome");
        // Forty tabs per window, numbered from 1 inside each, so 1,000 tabs make 25 windows.
        tab.windowID = QString::number(i / 40);
        tab.tabIndex = i % 40 + 1;
        // The running number at the end keeps ids unique even when titles repeat.
        tab.id = tab.bundleIdentifier + '|' + tab.windowID + "|id:" + QString::number(i);
        tab.title = title;
        // about:blank has no placeholder and stays as it is. The others get 100000 + i × 7919, for
        // example 115838 for i = 2.
        tab.url = pattern.contains(u'%') ? pattern.arg(QString::number(100000 + i * 7919)) : pattern;
        tabs.append(tab);
    }
    return tabs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::Corpus corpus;
    // Exits with 2 when either corpus file is missing or empty; loadCorpus has already printed the
    // message.
    if (!bench::loadCorpus(argc, argv, "bench_browsertabfilter", corpus))
        return 2;
    const QString& folder = corpus.folder;
    const QStringList& names = corpus.names;
    const QStringList& queries = corpus.queries;

    const QList<BrowserTab> tabs = makeTabs(names);
    QSet<QString> playing;
    // Every 25th tab counts as playing, which is 40 of the 1,000.
    for (int i = 0; i < TabCount; i += 25)
        playing.insert(tabs[i].id);
    const auto chinese = std::count_if(tabs.cbegin(), tabs.cend(), [](const BrowserTab& t) { return hasHan(t.title); });
    std::printf("%d tabs (%lld with Chinese titles, %lld playing), %lld queries typed letter by letter (%s)\n",
                TabCount, static_cast<long long>(chinese), static_cast<long long>(playing.size()),
                static_cast<long long>(queries.size()), qPrintable(folder));

    QElapsedTimer preparing;
    preparing.start();
    // Preparation is timed once here and kept out of the per-keystroke figures below.
    const BrowserTabFilter::Prepared prepared(tabs);
    std::printf("preparing the tabs: %.3f ms (once, when the tabs change)\n", preparing.nsecsElapsed() / 1e6);

    // Every prefix of every query is a keystroke: "mail" yields "m", "ma", "mai" and "mail". Empty
    // lines were dropped from the corpus, so each query adds at least one and the medians below
    // never see an empty list.
    QStringList keystrokes;
    for (const QString& query : queries)
        for (qsizetype length = 1; length <= query.size(); ++length)
            keystrokes.append(query.left(length));
    // Warm the caches as a session's first keystrokes do.
    for (const QString& text : keystrokes)
        prepared.matching(SearchTextMatcher::Query(text), playing);

    std::vector<double> perKeystroke, unprepared;
    QString worstText;
    double worst = 0;
    for (const QString& text : keystrokes) {
        std::vector<double> times;
        qsizetype found = 0;
        // Fifteen timed runs of the same text; median then takes index 7 of the sorted times.
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            found = prepared.matching(SearchTextMatcher::Query(text), playing).size();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double ms = median(times);
        perKeystroke.push_back(ms);
        // The comparison is strictly greater, so among equal worst times the earliest keystroke is
        // the one named.
        if (ms > worst) {
            worst = ms;
            worstText = text;
        }

        QElapsedTimer timer;
        timer.start();
        // The unprepared path runs once per keystroke rather than fifteen times. Its result count
        // is checked against the prepared one, and a mismatch is only reported on stderr; it does
        // not change the exit code.
        const qsizetype foundAgain = BrowserTabFilter::tabs(tabs, text, playing).size();
        unprepared.push_back(timer.nsecsElapsed() / 1e6);
        if (foundAgain != found)
            std::fprintf(stderr, "mismatch for %s\n", qPrintable(text));
    }

    // The mean over keystrokes is printed beside the median, so a few slow prefixes show up as a
    // gap between the two.
    const double mean = std::accumulate(perKeystroke.begin(), perKeystroke.end(), 0.0) / perKeystroke.size();
    std::printf("\n%lld keystrokes, per keystroke with prepared tabs: median %.3f ms, mean %.3f ms, worst %.3f ms "
                "(\"%s\")\n",
                static_cast<long long>(keystrokes.size()), median(perKeystroke), mean, worst, qPrintable(worstText));
    std::printf("preparing the tabs again on every keystroke: median %.3f ms\n", median(unprepared));
    std::printf("target: < 4 ms per keystroke\n");
    return 0;
}
