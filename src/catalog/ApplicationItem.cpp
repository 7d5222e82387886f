/*
 * Path helpers for application bundles and the mapping of a running process to a catalog record. A
 * path is deletable only when it is not under "/System/" and this process may write to it.
 * `resolve` prefers the installed record with the same bundle identifier; otherwise it builds one
 * from the process's bundle path.
 */
#include "catalog/ApplicationItem.h"

#include "base/PropertyList.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace quillora {

QString ApplicationItem::fileNameWithoutExtension(const QString& path)
{
    return QFileInfo(QDir::cleanPath(path)).completeBaseName();
}

QString ApplicationItem::resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when nothing exists at `path`; the cleaned path is used then.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool ApplicationItem::isSystemPath(const QString& path)
{
    // A plain prefix test: "/System" alone or "/Systems/..." does not match.
    return path.startsWith(QLatin1String("/System/"));
}

bool ApplicationItem::isDeletablePath(const QString& path)
{
    if (isSystemPath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    // Write access is tested on the bundle path itself; an empty encoding counts as not deletable.
    return !native.isEmpty() && ::access(native.constData(), W_OK) == 0;
}

std::optional<ApplicationItem> ApplicationItem::resolve(const platform::RunningApplication& runningApplication,
                                                        const QList<ApplicationItem>& installedApps)
{
    const QString& identifier = runningApplication.bundleIdentifier;
    if (!identifier.isEmpty()) {
        // The first record with the identifier wins.
        for (const ApplicationItem& app : installedApps)
            if (app.bundleIdentifier && *app.bundleIdentifier == identifier)
                return app;
    }

    const QString& path = runningApplication.bundlePath;
    if (path.isEmpty())
        return std::nullopt;

    ApplicationItem item;
    item.name = runningApplication.localizedName;
    if (item.name.isEmpty()) {
        // Here the display name alone stands in for the process's name; the scan's
        // "CFBundleName" step is not part of this road.
        const std::optional<QVariantMap> info = PropertyList::bundleInfo(path);
        const QVariant displayName = info ? info->value(QStringLiteral("CFBundleDisplayName")) : QVariant();
        if (displayName.typeId() == QMetaType::QString)
            item.name = displayName.toString();
        else
            item.name = fileNameWithoutExtension(path);
    }
    // Without an identifier, the bundle path as given serves as the id.
    item.id = identifier.isEmpty() ? path : identifier;
    if (!identifier.isEmpty())
        item.bundleIdentifier = identifier;
    item.url = QUrl::fromLocalFile(path);
    item.isSystemApp = isSystemPath(path);
    item.isDeletable = isDeletablePath(path);
    return item;
}

} // namespace quillora
