/*
 * Holds the simulated application folders and Trash behind one mutex, and carries out trashing. A
 * scripted failure is returned first, then a missing item fails with ENOENT. Only when a trash
 * folder is set is the item renamed into it under a free name.
 */
#include "platform/sim/SimFileManager.h"

#include "platform/sim/SimRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>

namespace quillora::sim {

QStringList SimFileManager::applicationDirectories() const
{
    QMutexLocker lock(&m_mutex);
    return m_applicationDirectories;
}

void SimFileManager::setApplicationDirectories(const QStringList& folders)
{
    QMutexLocker lock(&m_mutex);
    m_applicationDirectories = folders;
}

QString SimFileManager::userApplicationsDirectory() const
{
    QMutexLocker lock(&m_mutex);
    return m_userApplications;
}

QString SimFileManager::localApplicationsDirectory() const
{
    QMutexLocker lock(&m_mutex);
    return m_localApplications;
}

void SimFileManager::setApplicationsFolders(const QString& user, const QString& local)
{
    QMutexLocker lock(&m_mutex);
    m_userApplications = user;
    m_localApplications = local;
}

void SimFileManager::setTrashFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_trashFolder = folder;
}

QString SimFileManager::trashFolder() const
{
    QMutexLocker lock(&m_mutex);
    return m_trashFolder;
}

void SimFileManager::failTrashing(const QString& path, const platform::FileError& error)
{
    QMutexLocker lock(&m_mutex);
    // Paths are cleaned both here and in trashItem, so "a//b/" and "a/b" hit the same scripted
    // failure.
    m_trashFailures.insert(QDir::cleanPath(path), error);
}

std::optional<platform::FileError> SimFileManager::trashItem(const QString& path)
{
    // Every attempt is recorded with the path as given, before any failure check and outside the
    // lock.
    m_recorder.record(QStringLiteral("trash ") + path);
    QMutexLocker lock(&m_mutex);
    const QString clean = QDir::cleanPath(path);
    if (const auto failure = m_trashFailures.constFind(clean); failure != m_trashFailures.cend())
        return *failure;
    const QFileInfo item(clean);
    // A dangling symbolic link still counts as present, because exists() follows the link.
    if (!item.exists() && !item.isSymLink())
        return platform::FileError{ENOENT, QString::fromLocal8Bit(std::strerror(ENOENT))};
    if (m_trashFolder.isEmpty())
        return std::nullopt;

    // Like the desktop's Trash: the item keeps its name, with a number added when the Trash
    // already holds one of that name.
    QDir trash(m_trashFolder);
    // Creates the folder when it is missing; if that fails, the rename below fails too.
    trash.mkpath(QStringLiteral("."));
    QString target = trash.filePath(item.fileName());
    // If the Trash holds "notes.txt" and "notes 2.txt", trashing "notes.txt" gives "notes 3.txt".
    // completeBaseName keeps the earlier dots, so "a.tar.gz" becomes "a.tar 2.gz".
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = trash.filePath(item.completeBaseName() + u' ' + QString::number(n)
                                + (item.suffix().isEmpty() ? QString() : u'.' + item.suffix()));
    if (!QDir().rename(clean, target)) {
        // When the failed rename leaves errno at 0, EIO is reported, so the error code is never 0.
        const int code = errno != 0 ? errno : EIO;
        return platform::FileError{code, QString::fromLocal8Bit(std::strerror(code))};
    }
    return std::nullopt;
}

} // namespace quillora::sim
