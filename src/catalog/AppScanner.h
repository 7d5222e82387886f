#pragma once

#include "catalog/ApplicationItem.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace quillora {

namespace platform {
class FileManager;
class Workspace;
} // namespace platform

/// Walks the installed applications and returns the catalog's raw list: one record per id,
/// sorted by name. Keeps nothing between calls; whatever cannot be read is skipped.
///
/// Where it looks, in order: the application folders of every domain, the system's
/// CoreServices applications, Finder, then the running regular applications that have a
/// bundle (so an application started from a disk image is listed too). The first bundle found
/// for an id wins.
class AppScanner {
public:
    /// Walked after the domain folders.
    QStringList systemApplicationFolders{QStringLiteral("/System/Library/CoreServices/Applications")};
    /// Added after the folders: it lives outside every application folder.
    QString finderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");

    /// Reads the folders and the running applications from the platform, then scans. Call on
    /// the main thread (the platform is not asked from elsewhere); the walk itself is slow.
    QList<ApplicationItem> scanApplications(const platform::FileManager& files,
                                            const platform::Workspace& workspace) const;

    /// The walk over given inputs: touches only the file system, so it runs on any thread.
    QList<ApplicationItem> scanApplications(const QStringList& applicationDirectories,
                                            const QList<platform::RunningApplication>& runningApplications) const;

private:
    struct Scan {
        QSet<QString> visitedFolders;
        QSet<QString> seenIDs;
        QList<ApplicationItem> apps;
    };

    void scanDirectory(const QString& path, Scan& scan) const;
    void appendApplication(const QString& path, Scan& scan) const;
};

} // namespace quillora
