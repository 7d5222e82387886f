// Filters 10,000 application and window names with each benchmark query, as the launcher and
// the tab switcher do on every keystroke, and prints the time per query with warm caches. In
// the same run times `fzf --filter` on the corpus and on ten copies of it; fzf's cost per
// 10,000 names is the difference divided by nine, so its start-up does not count.
//
// Usage: bench_search [FOLDER] [--ours-only]
//   FOLDER holds names-10k.txt and queries.txt; by default bench/data in the source tree.
#include "BenchSupport.h"
#include "catalog/SearchTextMatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillora;
using bench::median;

namespace {

const char* const kUsage =
    "usage: bench_search [FOLDER] [--ours-only]\n"
    "  FOLDER holds names-10k.txt and queries.txt (default: bench/data in the source tree, " QUILLORA_SOURCE_DIR
    "/bench/data)\n";

// Milliseconds for one `fzf --filter` run over `file`, or -1 when fzf cannot run.
double timeFzf(const QString& fzf, const QString& query, const QString& file)
{
    QProcess process;
    process.setStandardInputFile(file);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(fzf, {QStringLiteral("--filter"), query});
    if (!process.waitForFinished(30000))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const QString folder = bench::corpusFolder(argc, argv);
    const QStringList names = bench::nonEmptyLines(folder + QStringLiteral("/names-10k.txt"));
    const QStringList queries = bench::nonEmptyLines(folder + QStringLiteral("/queries.txt"));
    if (names.isEmpty() || queries.isEmpty()) {
        std::fprintf(stderr, "bench_search: no names-10k.txt or queries.txt with lines in %s\n%s", qPrintable(folder),
                     kUsage);
        return 2;
    }
    std::printf("corpus: %lld names, %lld queries (%s)\n", static_cast<long long>(names.size()),
                static_cast<long long>(queries.size()), qPrintable(folder));

    // The list is prepared once, when it is shown; then the caches (pinyin keys, readings,
    // folding tables) are warmed as a session's first keystrokes do.
    QElapsedTimer preparing;
    preparing.start();
    QList<SearchTextMatcher::Candidate> candidates;
    candidates.reserve(names.size());
    for (const QString& name : names)
        candidates.append(SearchTextMatcher::Candidate::make(name));
    std::printf("preparing the names: %.3f ms\n", preparing.nsecsElapsed() / 1e6);
    for (const QString& query : queries) {
        const SearchTextMatcher::Query prepared(query);
        for (const auto& candidate : candidates)
            prepared.score(candidate);
    }

    // --ours-only: only the prepared filtering (for profiling it).
    const bool oursOnly = QCoreApplication::arguments().contains(QStringLiteral("--ours-only"));
    const QString fzf = oursOnly ? QString() : QStandardPaths::findExecutable(QStringLiteral("fzf"));
    QTemporaryDir dir;
    const QString once = dir.filePath(QStringLiteral("names-1x.txt"));
    const QString tenTimes = dir.filePath(QStringLiteral("names-10x.txt"));
    {
        const QByteArray corpus = names.join(u'\n').toUtf8() + '\n';
        QFile a(once);
        a.open(QIODevice::WriteOnly);
        a.write(corpus);
        QFile b(tenTimes);
        b.open(QIODevice::WriteOnly);
        for (int i = 0; i < 10; ++i)
            b.write(corpus);
    }

    constexpr int Rounds = 15;
    std::printf("\n%-12s %8s %12s %14s %16s\n", "query", "matches", "ours ms", "matchScore ms", "fzf ms/10k");
    std::vector<double> ours, direct, fzfCosts;
    for (const QString& query : queries) {
        std::vector<double> times, directTimes;
        int matches = 0;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const SearchTextMatcher::Query prepared(query);
            int kept = 0;
            for (const auto& candidate : candidates)
                kept += prepared.score(candidate) > 0;
            times.push_back(timer.nsecsElapsed() / 1e6);
            matches = kept;

            if (oursOnly) {
                directTimes.push_back(0);
                continue;
            }
            timer.restart();
            int keptDirect = 0;
            for (const QString& name : names)
                keptDirect += SearchTextMatcher::matchScore(query, {name}) > 0;
            directTimes.push_back(timer.nsecsElapsed() / 1e6);
            if (keptDirect != kept)
                std::fprintf(stderr, "mismatch for %s\n", qPrintable(query));
        }
        const double ourMs = median(times);
        const double directMs = median(directTimes);
        ours.push_back(ourMs);
        direct.push_back(directMs);

        double fzfPer10k = -1;
        if (!fzf.isEmpty()) {
            std::vector<double> one, ten;
            for (int round = 0; round < 5; ++round) {
                one.push_back(timeFzf(fzf, query, once));
                ten.push_back(timeFzf(fzf, query, tenTimes));
            }
            fzfPer10k = (median(ten) - median(one)) / 9.0;
            fzfCosts.push_back(fzfPer10k);
        }
        std::printf("%-12s %8d %12.3f %14.3f %16.3f\n", qPrintable(QLatin1Char('"') + query + QLatin1Char('"')),
                    matches, ourMs, directMs, fzfPer10k);
    }
    std::printf("\nmedian over queries: ours %.3f ms (prepared query), %.3f ms (matchScore per name), fzf %.3f ms per "
                "10k names\n",
                median(ours), median(direct), fzfCosts.empty() ? -1.0 : median(fzfCosts));
    std::printf("worst query: ours %.3f ms, matchScore %.3f ms; target < 4 ms\n",
                *std::max_element(ours.begin(), ours.end()), *std::max_element(direct.begin(), direct.end()));
    if (fzf.isEmpty() && !oursOnly)
        std::printf("fzf not found: run scripts/bootstrap\n");
    return 0;
}
