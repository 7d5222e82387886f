#pragma once

#include "base/WorkQueue.h"
#include "catalog/AppIconCache.h"
#include "catalog/AppScanner.h"
#include "catalog/AppStore.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayRootView.h"
#include "support/BundleFixture.h"
#include "support/SimFixture.h"

#include <QStringList>

namespace quillora::test {

/// A desktop whose only application folder holds the named applications (ids
/// "com.example.<n>" in the order given, n from 1), with a Trash folder, the settings and a
/// catalog and an icon cache on manual queues. `settle` runs the scans, the icon loads and their
/// deliveries.
struct LauncherFixture {
    explicit LauncherFixture(const QStringList& names = {});

    /// Adds one more application bundle; returns its id.
    QString addApp(const QString& name);
    /// The stored user order, first shown first (applied at the next refresh).
    void setUserOrder(const QStringList& ids);
    /// Refreshes the catalog and runs the scan to its end.
    void refreshCatalog();
    void settle();

    OverlayRootView::Services services() { return {f.platform(), f.scheduler, f.scheduler, f.notifications, icons}; }
    QStringList names(const QList<ApplicationItem>& apps) const;

    SimFixture f;
    BundleFixture tree;
    SettingsStore settings{f.defaults};
    WorkQueue queue{QStringLiteral("Quillora.AppStore"), 2, f.scheduler, WorkQueue::Mode::Manual};
    AppStore store;
    /// Loads on a manual queue: `settle` runs them too.
    AppIconCache icons{f.desktop.workspace(), f.scheduler, WorkQueue::Mode::Manual};

private:
    static AppScanner scanner(const BundleFixture& tree);
    int m_count = 0;
};

} // namespace quillora::test
