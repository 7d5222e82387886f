#pragma once

// Small helpers the benchmarks share: reading the corpus files and summing up timings.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace quillora::bench {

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

/// The middle value (the upper one of an even count); `values` must not be empty.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace quillora::bench
