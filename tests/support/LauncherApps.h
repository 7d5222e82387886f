#pragma once

#include "catalog/ApplicationItem.h"

#include <QList>
#include <QString>

namespace quillora::test {

/// `count` installed applications "App 1", "App 2", ... with ids "com.example.app1", ...; every
/// second one may be deleted.
inline QList<ApplicationItem> launcherApps(int count)
{
    QList<ApplicationItem> apps;
    for (int i = 1; i <= count; ++i) {
        ApplicationItem app;
        app.id = QStringLiteral("com.example.app%1").arg(i);
        app.name = QStringLiteral("App %1").arg(i);
        app.bundleIdentifier = app.id;
        app.url = QUrl::fromLocalFile(QStringLiteral("/Applications/App %1.app").arg(i));
        app.isDeletable = i % 2 == 1;
        apps.append(app);
    }
    return apps;
}

/// The ids of `apps`, in order.
inline QStringList launcherIDs(const QList<ApplicationItem>& apps)
{
    QStringList ids;
    for (const ApplicationItem& app : apps)
        ids.append(app.id);
    return ids;
}

} // namespace quillora::test
