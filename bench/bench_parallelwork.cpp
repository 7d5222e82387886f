// The program's busy paths at once, as when the Keymap or the tab switcher opens while the
// catalog loads: window captures scaled to thumbnails on two capture queues, icons drawn on the
// icon queue (4 wide), while the main thread filters 10,000 names per keystroke. Prints the time
// per keystroke and the captures and icons done per second, once with the C library's allocator
// set up as the program's entry sets it up and once with the library's defaults, each in a
// process of its own: what the setting costs work that allocates on several threads at once.
//
// Usage: bench_parallelwork [FOLDER] (names-10k.txt and queries.txt; bench/data by default).
// `--run program|defaults` runs one case.
#include "BenchSupport.h"
#include "base/FreedMemory.h"
#include "base/ManualScheduler.h"
#include "base/WorkQueue.h"
#include "catalog/SearchTextMatcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillora;

namespace {

constexpr double kSeconds = 4;

/// A window's picture as the window server hands it over, scaled to a thumbnail.
void captureWindow(int seed)
{
    const QImage picture = bench::gradientPicture(QSize(1440, 900), seed);
    const QImage thumbnail = picture.scaled(QSize(360, 225), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Q_UNUSED(thumbnail.constBits());
}

/// An application's icon drawn at 256 points and scaled to the size a grid shows.
void drawIcon(int seed)
{
    QImage icon(QSize(256, 256), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(8, 8, 240, 240), 56, 56);
    painter.fillPath(shape, QColor::fromHsv(seed * 29 % 360, 160, 220));
    painter.setPen(Qt::white);
    painter.drawText(icon.rect(), Qt::AlignCenter, QString::number(seed));
    painter.end();
    const QImage small = icon.scaled(QSize(64, 64), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Q_UNUSED(small.constBits());
}

/// Keeps `queue` busy with `work` until `stop`; counts what was done.
void keepBusy(WorkQueue& queue, int lanes, void (*work)(int), std::atomic<bool>& stop, std::atomic<int>& done)
{
    for (int lane = 0; lane < lanes; ++lane) {
        auto step = std::make_shared<std::function<void(int)>>();
        *step = [&queue, work, &stop, &done, step](int seed) {
            if (stop)
                return;
            work(seed);
            ++done;
            queue.async([step, seed] { (*step)(seed + 1); });
        };
        queue.async([step, lane] { (*step)(lane * 1000); });
    }
}

int runOnce(int argc, char** argv, bool programSetting)
{
    if (programSetting)
        FreedMemory::limitRetainedHeaps();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::Corpus corpus;
    if (!bench::loadCorpus(argc, argv, "bench_parallelwork", corpus))
        return 1;
    QList<SearchTextMatcher::Candidate> candidates;
    for (const QString& name : corpus.names)
        candidates.append(SearchTextMatcher::Candidate::make(name));

    ManualScheduler scheduler;
    WorkQueue keymapCaptures(QStringLiteral("captures"), 1, scheduler);
    WorkQueue tabCaptures(QStringLiteral("tab captures"), 1, scheduler);
    WorkQueue icons(QStringLiteral("icons"), 4, scheduler);
    std::atomic<bool> stop = false;
    std::atomic<int> captures = 0;
    std::atomic<int> drawn = 0;
    keepBusy(keymapCaptures, 1, captureWindow, stop, captures);
    keepBusy(tabCaptures, 1, captureWindow, stop, captures);
    keepBusy(icons, 4, drawIcon, stop, drawn);

    std::vector<double> keystrokes;
    bench::Stopwatch clock;
    while (clock.milliseconds() < kSeconds * 1000) {
        for (const QString& query : corpus.queries) {
            bench::Stopwatch keystroke;
            const SearchTextMatcher::Query prepared(query);
            int kept = 0;
            for (const auto& candidate : candidates)
                kept += prepared.score(candidate) > 0;
            keystrokes.push_back(keystroke.milliseconds());
            Q_UNUSED(kept);
        }
    }
    const double seconds = clock.milliseconds() / 1000;
    stop = true;
    keymapCaptures.waitForIdle();
    tabCaptures.waitForIdle();
    icons.waitForIdle();
    std::printf("allocator %-40s keystroke median %.3f ms (%zu), %.0f captures/s, %.0f icons/s\n",
                programSetting ? "as the program sets it up:" : "with the C library's defaults:", bench::median(keystrokes),
                keystrokes.size(), captures / seconds, drawn / seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--run")
            return runOnce(argc, argv, QByteArray(argv[i + 1]) == "program");
    const QByteArray self = QFile::encodeName(QFileInfo(QFile::decodeName(argv[0])).absoluteFilePath());
    QByteArray rest;
    for (int i = 1; i < argc; ++i)
        rest += " '" + QByteArray(argv[i]) + "'";
    int status = 0;
    for (const char* which : {"defaults", "program"}) {
        std::fflush(stdout);
        const QByteArray command = "'" + self + "' --run " + which + rest;
        status |= std::system(command.constData());
    }
    return status == 0 ? 0 : 1;
}
