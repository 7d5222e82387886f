/*
 * Sets up the launcher's catalog over a temporary bundle tree. The scanner is pointed into the
 * tree with no system folders, and the simulated file manager gets the tree's Apps and Trash
 * folders. Applications are added as bundles with numbered ids, and `refreshCatalog` and `settle`
 * drain the manual queues so that results are in place when they return.
 */
#include "support/LauncherFixture.h"

namespace quillora::test {

AppScanner LauncherFixture::scanner(const BundleFixture& tree)
{
    AppScanner scanner;
    // No system folders, and the Finder path lies inside the temporary tree.
    scanner.systemApplicationFolders = {};
    scanner.finderPath = tree.path(QStringLiteral("System/Finder.app"));
    return scanner;
}

LauncherFixture::LauncherFixture(const QStringList& names)
    : store(f.defaults, f.platform(), queue, QStringLiteral("appOrder"), scanner(tree))
{
    f.desktop.fileManager().setApplicationDirectories({tree.path(QStringLiteral("Apps"))});
    f.desktop.fileManager().setTrashFolder(tree.path(QStringLiteral("Trash")));
    for (const QString& name : names)
        addApp(name);
    // With no names there is nothing to scan, so the catalog is left unrefreshed.
    if (!names.isEmpty())
        refreshCatalog();
}

QString LauncherFixture::addApp(const QString& name)
{
    // The counter runs across calls: three constructor names get 1 to 3, and a later `addApp` gets
    // "com.example.4".
    const QString id = QStringLiteral("com.example.%1").arg(++m_count);
    tree.addApp(QStringLiteral("Apps/") + name + QStringLiteral(".app"), id, name);
    return id;
}

void LauncherFixture::setUserOrder(const QStringList& ids)
{
    f.defaults.setStringList(QStringLiteral("appOrder"), ids);
}

void LauncherFixture::refreshCatalog()
{
    store.refresh();
    settle();
}

void LauncherFixture::settle()
{
    // Catalog scans run first, then the icon loads they may ask for, then the scheduler delivers
    // both results.
    queue.runAll();
    icons.queue().runAll();
    f.scheduler.runPending();
}

QStringList LauncherFixture::names(const QList<ApplicationItem>& apps) const
{
    QStringList out;
    for (const ApplicationItem& app : apps)
        out.append(app.name);
    return out;
}

} // namespace quillora::test
