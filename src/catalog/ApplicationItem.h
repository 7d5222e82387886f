#pragma once

#include "platform/Types.h"

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillora {

/// One installed application, as every feature names it: the launcher's grid and search, the
/// Keymap's application keys, the switchers' cards. Made by `AppScanner::scanApplications` or by
/// `resolve` from a running process; never stored (the catalog keeps ids only).
///
/// Two records are the same application when their ids agree, whatever their names, urls or
/// flags say; hashing follows, so sets and hashes of records are keyed by id.
struct ApplicationItem {
    /// The bundle identifier; for a bundle without one, its file path.
    QString id;
    /// Shown to the user and matched by search.
    QString name;
    /// As the bundle reports it; none when it has no identifier.
    std::optional<QString> bundleIdentifier;
    /// The application bundle, a local file URL.
    QUrl url;
    /// The bundle lies under "/System/".
    bool isSystemApp = false;
    /// Not a system application and its bundle path is writable: it may go to the Trash.
    bool isDeletable = false;

    bool operator==(const ApplicationItem& other) const { return id == other.id; }
    /// Every field equal: the same application shown the same way (for change detection, where
    /// `==` would miss a renamed or moved bundle).
    bool isIdenticalTo(const ApplicationItem& other) const
    {
        return id == other.id && name == other.name && bundleIdentifier == other.bundleIdentifier && url == other.url
            && isSystemApp == other.isSystemApp && isDeletable == other.isDeletable;
    }

    /// The file path of `url`.
    QString bundlePath() const { return url.toLocalFile(); }

    /// The record for a running process: the first installed record with its bundle identifier
    /// (exact text equality; records without an identifier never match), else one built from the
    /// process and its bundle, else nothing (no match and no bundle). Reads the bundle's
    /// information dictionary and the file system; safe on any thread.
    static std::optional<ApplicationItem> resolve(const platform::RunningApplication& runningApplication,
                                                  const QList<ApplicationItem>& installedApps);

    /// The bundle's file name without its extension ("/Applications/Foo.app" -> "Foo").
    static QString fileNameWithoutExtension(const QString& path);
    /// `path` with its symbolic links resolved; cleaned but unresolved when it cannot be resolved
    /// (nothing there, or a link that leads nowhere).
    static QString resolvedPath(const QString& path);
    /// True when `path` lies under "/System/".
    static bool isSystemPath(const QString& path);
    /// True when `path` is not a system path and the file system reports it writable.
    static bool isDeletablePath(const QString& path);
};

inline size_t qHash(const ApplicationItem& item, size_t seed = 0) noexcept
{
    return qHash(item.id, seed);
}

} // namespace quillora

template <>
struct std::hash<quillora::ApplicationItem> {
    size_t operator()(const quillora::ApplicationItem& item) const noexcept { return qHash(item.id); }
};

Q_DECLARE_METATYPE(quillora::ApplicationItem)
