#include "catalog/AppScanner.h"

#include "base/PropertyList.h"
#include "base/TextServices.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace quillora {

namespace {

bool hasAppExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && QStringView(name).sliced(dot + 1).compare(QLatin1String("app"), Qt::CaseInsensitive) == 0;
}

QString joined(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

struct Entry {
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
};

// The folder's visible entries in name order (the order of the directory itself is whatever the
// file system keeps, which would make "the first bundle wins" depend on the disk). False when the
// folder cannot be listed.
bool listFolder(const QByteArray& path, std::vector<Entry>& entries)
{
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        entries.push_back(Entry{QByteArray(entry->d_name), entry->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

QString stringValue(const QVariantMap& info, const QString& key)
{
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QList<ApplicationItem> AppScanner::scanApplications(const platform::FileManager& files,
                                                    const platform::Workspace& workspace) const
{
    return scanApplications(files.applicationDirectories(), workspace.runningApplications());
}

QList<ApplicationItem>
AppScanner::scanApplications(const QStringList& applicationDirectories,
                             const QList<platform::RunningApplication>& runningApplications) const
{
    Scan scan;
    for (const QString& folder : applicationDirectories)
        scanDirectory(folder, scan);
    for (const QString& folder : systemApplicationFolders)
        scanDirectory(folder, scan);
    appendApplication(finderPath, scan);
    for (const platform::RunningApplication& app : runningApplications) {
        if (app.activationPolicy == platform::ActivationPolicy::Regular && !app.bundlePath.isEmpty())
            appendApplication(app.bundlePath, scan);
    }

    const QLocale locale;
    std::stable_sort(scan.apps.begin(), scan.apps.end(), [&](const ApplicationItem& a, const ApplicationItem& b) {
        return TextServices::localizedCaseInsensitiveCompare(a.name, b.name, locale) < 0;
    });
    return scan.apps;
}

void AppScanner::scanDirectory(const QString& path, Scan& scan) const
{
    // Recorded before the existence test, so a missing folder is not tried twice either.
    const QString standardized = QDir::cleanPath(path);
    if (scan.visitedFolders.contains(standardized))
        return;
    scan.visitedFolders.insert(standardized);

    std::vector<Entry> entries;
    if (!listFolder(QFile::encodeName(standardized), entries))
        return;
    for (const Entry& entry : entries) {
        const QString name = QFile::decodeName(entry.name);
        const QString entryPath = joined(path, name);
        if (hasAppExtension(name)) {
            // A bundle is a leaf: applications inside it are its own business.
            appendApplication(entryPath, scan);
            continue;
        }
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(QFile::encodeName(entryPath).constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        // Links to folders are not followed, so the walk cannot loop.
        if (type == DT_DIR)
            scanDirectory(entryPath, scan);
    }
}

void AppScanner::appendApplication(const QString& path, Scan& scan) const
{
    if (!hasAppExtension(QFileInfo(path).fileName()))
        return;
    // Something must be there and open as a bundle (a folder, also through a link).
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;

    const QVariantMap plist = PropertyList::bundleInfo(path).value_or(QVariantMap());
    // An empty identifier names nothing: taking it as one would fold every such bundle into one.
    const QString identifier = stringValue(plist, QStringLiteral("CFBundleIdentifier"));
    const QString id = identifier.isEmpty() ? QDir::cleanPath(path) : identifier;
    if (scan.seenIDs.contains(id))
        return;
    scan.seenIDs.insert(id);

    ApplicationItem app;
    app.id = id;
    if (!identifier.isEmpty())
        app.bundleIdentifier = identifier;
    const QVariant displayName = plist.value(QStringLiteral("CFBundleDisplayName"));
    const QVariant bundleName = plist.value(QStringLiteral("CFBundleName"));
    if (displayName.typeId() == QMetaType::QString)
        app.name = displayName.toString();
    else if (bundleName.typeId() == QMetaType::QString)
        app.name = bundleName.toString();
    else
        app.name = ApplicationItem::fileNameWithoutExtension(path);
    app.url = QUrl::fromLocalFile(path);

    // The flags describe the bundle itself, so a link is judged by its target.
    const QString resolved = ApplicationItem::resolvedPath(path);
    app.isSystemApp = ApplicationItem::isSystemPath(resolved);
    app.isDeletable = ApplicationItem::isDeletablePath(resolved);
    scan.apps.append(app);
}

} // namespace quillora
