/*
 * Keeps the catalog of installed applications in the user's stored order. `refresh` numbers each
 * scan, asks the platform for folders and running applications on the main thread, and hands the
 * walk to the work queue. `deliverScan` drops results numbered below `m_oldestAcceptedScan`;
 * `applyOrder` then merges stored ids with scanned ones, writes the order back and sorts.
 * `setApps` publishes only when the list really differs. `move` edits the stored order and
 * reapplies it to the current list; `deleteApp` trashes the bundle, then raises the acceptance bar
 * so scans begun earlier are discarded.
 */
#include "catalog/AppStore.h"

#include "base/UserDefaults.h"
#include "base/WorkQueue.h"
#include "catalog/PinyinKey.h"
#include "catalog/SearchTextMatcher.h"
#include "platform/FileManager.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillora {

namespace {
Q_LOGGING_CATEGORY(lcAppStore, "Quillora.AppStore")
}

AppStore::AppStore(UserDefaults& defaults, platform::Platform& platform, WorkQueue& queue, QString orderKey,
                   AppScanner scanner, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_files(*platform.fileManager),
      m_workspace(*platform.workspace),
      m_queue(queue),
      m_orderKey(std::move(orderKey)),
      m_scanner(std::move(scanner))
{ }

void AppStore::refresh()
{
    // Pre-increment, so the first scan is numbered 1; the number rides along in the delivery
    // lambda.
    const quint64 generation = ++m_lastRefresh;
    // The platform is asked here, on the main thread; the walk only touches the disk.
    const QStringList folders = m_files.applicationDirectories();
    const QList<platform::RunningApplication> running = m_workspace.runningApplications();
    // The walk uses its own copy of the scanner, captured by value with the inputs.
    const AppScanner scanner = m_scanner;
    m_queue.run<QList<ApplicationItem>>(
        [scanner, folders, running] {
            QList<ApplicationItem> apps = scanner.scanApplications(folders, running);
            // The launcher matches Latin search text against Chinese names by their pinyin. The
            // first transliteration on a thread costs about a tenth of a second, so the keys are
            // made here rather than on the main thread at the first keystroke.
            for (const ApplicationItem& app : std::as_const(apps))
                if (SearchTextMatcher::containsHan(app.name))
                    PinyinKey::make(app.name);
            return apps;
        },
        this, [this, generation](QList<ApplicationItem> scanned) { deliverScan(generation, std::move(scanned)); });
}

void AppStore::deliverScan(quint64 generation, QList<ApplicationItem> scanned)
{
    // Example: scans 1 and 2 run at once; if 2 arrives first the bar becomes 3, and 1, arriving
    // later, is dropped. If 1 arrives first, both are accepted in turn.
    if (generation < m_oldestAcceptedScan) {
        qCDebug(lcAppStore) << "dropping scan" << generation << "older than" << m_oldestAcceptedScan;
        return;
    }
    // Only later numbers pass from now on; a second delivery of this same number would be dropped.
    m_oldestAcceptedScan = generation + 1;
    // The order is read now, on the main thread, so a move made while this scan ran is kept.
    setApps(applyOrder(scanned));
}

QStringList AppStore::storedOrder() const
{
    // A missing key gives an empty order, so every scanned application then follows in scan (name)
    // order.
    return m_defaults.stringListValue(m_orderKey).value_or(QStringList());
}

QList<ApplicationItem> AppStore::applyOrder(const QList<ApplicationItem>& scanned)
{
    // Example: stored [B, X, A, B], scanned [A, B, C] gives order [B, A, C]: X is gone, the second
    // B is skipped, and the new C is appended in scan order.
    QSet<QString> scannedIDs;
    scannedIDs.reserve(scanned.size());
    for (const ApplicationItem& app : scanned)
        scannedIDs.insert(app.id);

    QStringList order;
    order.reserve(scanned.size());
    QSet<QString> kept;
    for (const QString& id : storedOrder()) {
        if (scannedIDs.contains(id) && !kept.contains(id)) {
            kept.insert(id);
            order.append(id);
        }
    }
    for (const ApplicationItem& app : scanned) {
        if (!kept.contains(app.id)) {
            kept.insert(app.id);
            order.append(app.id);
        }
    }
    // Written even when unchanged, which also prunes ids of applications no longer installed.
    m_defaults.setStringList(m_orderKey, order);

    QHash<QString, qsizetype> position;
    position.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        position.insert(order[i], i);
    QList<ApplicationItem> ordered = scanned;
    // Every scanned id has a position, since `order` covers them all; the stable sort keeps
    // records sharing an id in scan order.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const ApplicationItem& a, const ApplicationItem& b) {
        return position.value(a.id) < position.value(b.id);
    });
    return ordered;
}

void AppStore::setApps(QList<ApplicationItem> apps)
{
    // The four-iterator form also compares lengths. An empty scan against an empty list counts as
    // the same, so no signal is sent.
    const bool same = std::equal(apps.cbegin(), apps.cend(), m_apps.cbegin(), m_apps.cend(),
                                 [](const ApplicationItem& a, const ApplicationItem& b) { return a.isIdenticalTo(b); });
    if (same)
        return;
    m_apps = std::move(apps);
    Q_EMIT appsChanged(m_apps);
}

// Example: order [A, B, C, D]; move(A, C) removes A to get [B, C, D] and inserts at 2, giving [B,
// C, A, D]; move(D, B) gives [A, D, B, C]. Ids are looked up in the stored order, not in `m_apps`.
void AppStore::move(const QString& fromID, const QString& toID)
{
    QStringList order = storedOrder();
    const qsizetype from = order.indexOf(fromID);
    const qsizetype to = order.indexOf(toID);
    if (from < 0 || to < 0 || from == to)
        return;
    order.removeAt(from);
    order.insert(to, fromID);
    m_defaults.setStringList(m_orderKey, order);
    setApps(applyOrder(m_apps));
}

std::optional<platform::FileError> AppStore::deleteApp(const ApplicationItem& app)
{
    const QString path = app.bundlePath();
    // Both the record's flag and a fresh check of the resolved path on disk must allow it; the
    // refusal is reported as a permission error.
    if (!app.isDeletable || !ApplicationItem::isDeletablePath(ApplicationItem::resolvedPath(path))) {
        qCInfo(lcAppStore) << "refusing to trash" << path << "(system application or not writable)";
        return platform::FileError{EACCES, QString::fromLocal8Bit(std::strerror(EACCES))};
    }
    if (auto error = m_files.trashItem(path)) {
        qCInfo(lcAppStore) << "could not trash" << path << ":" << error->message;
        return error;
    }
    // `refresh` has just raised `m_lastRefresh`, so only that new scan or later ones are accepted;
    // `std::max` keeps the bar from moving down.
    refresh();
    // Scans that began before the bundle left must not bring it back.
    m_oldestAcceptedScan = std::max(m_oldestAcceptedScan, m_lastRefresh);
    return std::nullopt;
}

} // namespace quillora
