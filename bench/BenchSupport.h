#pragma once

// Small helpers the benchmarks share: reading the corpus files and summing up timings.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <ctime>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace quillora::bench {

/// A window capture stand-in of `size`: a diagonal gradient whose colours follow `seed`, so that
/// no two pictures are alike.
inline QImage gradientPicture(QSize size, int seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 240));
    g.setColorAt(1, QColor::fromHsv(seed * 53 % 360, 200, 120));
    p.fillRect(image.rect(), g);
    return image;
}

/// The folder of the shared corpus (names-10k.txt, queries.txt): the first argument when it is
/// not an option, else bench/data in the source tree, which ships with the sources so that a
/// fresh clone runs the benchmarks as they are.
inline QString corpusFolder(int argc, char** argv)
{
    if (argc > 1 && argv[1][0] != '-')
        return QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    return QStringLiteral(QUILLORA_SOURCE_DIR "/bench/data");
}

/// The file's lines without empty ones; none when it cannot be read.
inline QStringList nonEmptyLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

/// The shared corpus: titles and queries of `corpusFolder`. False, with a message on stderr
/// naming `benchmark`, when either file is missing or empty.
struct Corpus {
    QString folder;
    QStringList names;
    QStringList queries;
};
inline bool loadCorpus(int argc, char** argv, const char* benchmark, Corpus& corpus)
{
    corpus.folder = corpusFolder(argc, argv);
    corpus.names = nonEmptyLines(corpus.folder + QStringLiteral("/names-10k.txt"));
    corpus.queries = nonEmptyLines(corpus.folder + QStringLiteral("/queries.txt"));
    if (!corpus.names.isEmpty() && !corpus.queries.isEmpty())
        return true;
    std::fprintf(stderr, "%s: no names-10k.txt or queries.txt with lines in %s\n", benchmark,
                 qPrintable(corpus.folder));
    return false;
}

/// The middle value (the upper one of an even count); `values` must not be empty.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Whether timings count the process's processor time (a benchmark's `--cpu` option) instead of
/// the time on the wall, so that a machine busy with other work does not inflate them.
inline bool processorTime = false;

/// Milliseconds since it started, on the wall or of the process's processor time.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_processor = processorNanoseconds();
    }
    double milliseconds() const
    {
        return double(processorTime ? processorNanoseconds() - m_processor : m_wall.nsecsElapsed()) / 1e6;
    }

private:
    static qint64 processorNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QElapsedTimer m_wall;
    qint64 m_processor = 0;
};

/// Milliseconds of `rounds` runs of `run`, after `warmUp` untimed ones, fastest first;
/// `prepare` runs untimed before each timed run with its number.
inline std::vector<double> sortedTimes(int warmUp, int rounds, const std::function<void()>& run,
                                       const std::function<void(int)>& prepare = {})
{
    for (int i = 0; i < warmUp; ++i)
        run();
    std::vector<double> times;
    times.reserve(std::size_t(std::max(rounds, 0)));
    for (int i = 0; i < rounds; ++i) {
        if (prepare)
            prepare(i);
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times;
}

/// Has the program about to start in this process keep its settings, caches, logs and socket in
/// `folder`, and draw offscreen: a run of its own, which neither meets nor leaves anything of the
/// user's.
inline void useOwnFoldersOffscreen(const QTemporaryDir& folder)
{
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    // Qt wants the runtime folder to be the user's alone.
    QFile::setPermissions(folder.filePath(QStringLiteral("XDG_RUNTIME_DIR")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace quillora::bench
