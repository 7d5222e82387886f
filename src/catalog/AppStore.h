#pragma once

#include "catalog/AppScanner.h"
#include "catalog/ApplicationItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quillora {

class UserDefaults;
class WorkQueue;

namespace platform {
struct Platform;
class FileManager;
class Workspace;
} // namespace platform

/// The one catalog of installed applications: `apps` in the user's own order. Only the order is
/// stored (the ids under `orderKey`, first shown first); the records are rebuilt by a scan at
/// start-up, on every launcher show and after a deletion.
///
/// All members are called on the main thread; only the walk of a refresh runs elsewhere.
class AppStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quillora::ApplicationItem> apps READ apps NOTIFY appsChanged)
public:
    /// `queue` runs the scans (several may run at once); `orderKey` is "appOrder" in the
    /// program. Nothing is scanned until `refresh`.
    AppStore(UserDefaults& defaults, platform::Platform& platform, WorkQueue& queue,
             QString orderKey = QStringLiteral("appOrder"), AppScanner scanner = {}, QObject* parent = nullptr);

    /// Empty until the first refresh publishes.
    const QList<ApplicationItem>& apps() const { return m_apps; }
    const QString& orderKey() const { return m_orderKey; }

    /// Scans in the background and publishes the result in the user's order. Overlapping calls
    /// each scan; a result older than one already published is dropped.
    void refresh();

    /// Moves `fromID` to the place of `toID` in the user's order and republishes at once:
    /// towards the end it lands right after the target, towards the start right before it.
    /// Unknown ids, or the same id twice, change nothing and write nothing.
    void move(const QString& fromID, const QString& toID);

    /// Moves the application's bundle to the Trash, then refreshes. Nothing on success; on
    /// failure the error, with `apps` and the stored order unchanged. The record may be stale,
    /// so whether the bundle may go is decided again from the disk.
    std::optional<platform::FileError> deleteApp(const ApplicationItem& app);

Q_SIGNALS:
    void appsChanged(const QList<quillora::ApplicationItem>& apps);

private:
    /// The records in the user's order; writes that order back (every time, changed or not).
    QList<ApplicationItem> applyOrder(const QList<ApplicationItem>& scanned);
    QStringList storedOrder() const;
    void setApps(QList<ApplicationItem> apps);
    void deliverScan(quint64 generation, QList<ApplicationItem> scanned);

    UserDefaults& m_defaults;
    platform::FileManager& m_files;
    platform::Workspace& m_workspace;
    WorkQueue& m_queue;
    QString m_orderKey;
    AppScanner m_scanner;
    QList<ApplicationItem> m_apps;
    quint64 m_lastRefresh = 0;
    // Scans numbered below this are not shown: an older scan than the one on screen, or one
    // that began before a deletion and would bring the deleted application back.
    quint64 m_oldestAcceptedScan = 0;
};

} // namespace quillora
