/*
 * Appends each record as one compact JSON line to a log file, doing all file work in tasks on the
 * writer's queue, which is created with a width of 1. append copies the path and record into a
 * task, and the task calls appendLine. appendLine first runs prepareFile, which creates the folder
 * and rotates an oversized file, then opens the file for appending, writes the line and flushes. A
 * failure at any step becomes a single critical log message, and that record is dropped without
 * retry.
 */
#include "common/PerformanceLogWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcPerformanceLog, "Quillora.Performance", QtInfoMsg)

QString rotatedPath(const QString& path)
{
    // The rotated file sits beside the log, so ".../performance.jsonl" becomes
    // ".../performance.jsonl.1", and only that one older file is kept.
    return path + QStringLiteral(".1");
}

// Makes sure the folder exists and moves an oversized log aside. Returns the error's description,
// or an empty text when the file is ready for the next line.
QString prepareFile(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
    // Rotation starts only past the threshold, so a file of exactly rotationThreshold bytes is
    // still appended to. The old .1 file is removed first because QFile::rename fails when its
    // target already exists.
    if (info.exists() && info.isFile() && info.size() > PerformanceLogWriter::rotationThreshold) {
        const QString rotated = rotatedPath(path);
        QFile old(rotated);
        if (old.exists() && !old.remove())
            return QStringLiteral("cannot remove %1: %2").arg(rotated, old.errorString());
        QFile current(path);
        if (!current.rename(rotated))
            return QStringLiteral("cannot move %1 aside: %2").arg(path, current.errorString());
    }
    return {};
}

void appendLine(const QString& path, const QVariantMap& record)
{
    QString error = prepareFile(path);
    if (error.isEmpty()) {
        // Compact output has no line breaks, so each record takes exactly one line, and
        // QJsonObject stores its keys in sorted order.
        QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact);
        line.append('\n');
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        else if (file.write(line) != line.size() || !file.flush())
            error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.close();
    }
    // Errors from the folder, rotation, open and write steps all end up in this one report.
    if (!error.isEmpty())
        qCCritical(lcPerformanceLog, "Could not append performance log: %s", qUtf8Printable(error));
}

} // namespace

std::optional<QString> PerformanceLogWriter::defaultLogFolder()
{
    // Relative values are invalid by the XDG rules and are ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // For example, XDG_STATE_HOME=/var/s gives /var/s/Quillora, while a relative value falls
    // through to HOME.
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return QDir(state).filePath(QStringLiteral("Quillora"));
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return std::nullopt;
    return QDir(home).filePath(QStringLiteral(".local/state/Quillora"));
}

// The queue's width of 1 makes appendLine calls run one at a time. The path is set only for a
// non-empty folder, so an empty string also switches logging off.
PerformanceLogWriter::PerformanceLogWriter(std::optional<QString> logFolder, Scheduler& scheduler, WorkQueue::Mode mode)
    : m_queue(QStringLiteral("com.dravo.quillora.performance-log"), 1, scheduler, mode)
{
    if (logFolder && !logFolder->isEmpty())
        m_logFilePath = QDir(*logFolder).filePath(QStringLiteral("performance.jsonl"));
}

PerformanceLogWriter::~PerformanceLogWriter()
{
    // The queue drops what has not started when it goes; a manual queue runs only when told to.
    if (m_queue.mode() == WorkQueue::Mode::Threads)
        m_queue.waitForIdle();
}

std::optional<QString> PerformanceLogWriter::rotatedFilePath() const
{
    if (!m_logFilePath)
        return std::nullopt;
    return rotatedPath(*m_logFilePath);
}

void PerformanceLogWriter::append(const QVariantMap& record)
{
    if (!m_logFilePath)
        return;
    // The path and record are captured by value, so the task needs neither the caller's map nor
    // m_logFilePath after append returns.
    m_queue.async([path = *m_logFilePath, record] { appendLine(path, record); });
}

} // namespace quillora
