/*
 * Tests ApplicationItem, the record of one installed application. Equality and hashing use the id
 * alone, so records that differ in every other field still merge in Qt and standard sets.
 * resolve() maps a running process to a record: an exact, case-sensitive identifier match returns
 * the scanned record unchanged; otherwise a record is built from the process's bundle, its name,
 * id and flags taken from what the process reports.
 */
#include "catalog/ApplicationItem.h"
#include "support/AppBuilders.h"
#include "support/BundleFixture.h"

#include <QFile>
#include <QSet>
#include <QTest>

#include <unordered_set>

#include <unistd.h>

using namespace quillora;

namespace {

// Builds a deletable record whose url is the local file at path; identifier may be absent.
ApplicationItem item(const QString& id, const QString& name, const QString& path, std::optional<QString> identifier)
{
    ApplicationItem app;
    app.id = id;
    app.name = name;
    app.bundleIdentifier = identifier;
    app.url = QUrl::fromLocalFile(path);
    app.isDeletable = true;
    return app;
}

platform::RunningApplication running(const QString& identifier, const QString& name, const QString& path)
{
    // Every test process reports pid 700.
    return test::runningApplication(identifier, name, path, 700);
}

} // namespace

class TestApplicationItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identityIsTheIdAlone()
    {
        const ApplicationItem a = item("com.apple.mail", "Mail", "/Applications/Mail.app", "com.apple.mail");
        ApplicationItem b = item("com.apple.mail", "Post", "/Users/me/Applications/Mail.app", std::nullopt);
        b.isDeletable = false;
        const ApplicationItem c = item("com.apple.Safari", "Mail", "/Applications/Mail.app", "com.apple.mail");
        QCOMPARE(a, b);
        QVERIFY(!(a == c));
        QCOMPARE(qHash(a), qHash(b));
        // a and b share an id, so three records collapse to two in both set types.
        QCOMPARE(QSet<ApplicationItem>({a, b, c}).size(), 2);
        QCOMPARE((std::unordered_set<ApplicationItem>{a, b, c}).size(), size_t(2));
    }

    void resolvePrefersTheInstalledRecordByExactIdentifier()
    {
        const ApplicationItem noIdentifier = item("/Apps/Mail.app", "Mail (copy)", "/Apps/Mail.app", std::nullopt);
        const ApplicationItem installed = item("com.apple.mail", "Mail", "/Applications/Mail.app", "com.apple.mail");
        const auto resolved = ApplicationItem::resolve(running("com.apple.mail", "Post", "/elsewhere/Mail.app"),
                                                       {noIdentifier, installed});
        QVERIFY(resolved);
        // Unchanged: the scan's name, url and flags.
        QCOMPARE(resolved->name, QString("Mail"));
        QCOMPARE(resolved->url, installed.url);
        QVERIFY(resolved->isDeletable);

        // Case differs: no match, so a record is built from the process.
        const auto other =
            ApplicationItem::resolve(running("COM.APPLE.MAIL", "Post", "/elsewhere/Mail.app"), {installed});
        // Identifiers are compared with case, so the upper-case one finds no record and the
        // process's own name is used.
        QCOMPARE(other->name, QString("Post"));
        QCOMPARE(other->id, QString("COM.APPLE.MAIL"));
    }

    void resolveBuildsARecordFromTheProcess_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("localizedName");
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("expectedName");

        QTest::newRow("localized name first") << "com.x.tool"
                                              << "Tool" << QVariantMap{{"CFBundleDisplayName", "Shown"}} << "Tool";
        QTest::newRow("then the display name")
            << "com.x.tool"
            << "" << QVariantMap{{"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Plain"}} << "Shown";
        QTest::newRow("bundle name is not consulted") << "com.x.tool"
                                                      << "" << QVariantMap{{"CFBundleName", "Plain"}} << "My.Tool";
        QTest::newRow("display name of another type") << ""
                                                      << "" << QVariantMap{{"CFBundleDisplayName", 7}} << "My.Tool";
        QTest::newRow("empty display name taken as it is") << ""
                                                           << "" << QVariantMap{{"CFBundleDisplayName", ""}} << "";
    }

    void resolveBuildsARecordFromTheProcess()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, localizedName);
        QFETCH(QVariantMap, info);
        QFETCH(QString, expectedName);

        test::BundleFixture tree;
        tree.addBundle("Apps/My.Tool.app", info);
        // The path as the process reports it, not standardized.
        const QString reported = tree.root() + "/Apps/../Apps/My.Tool.app";
        const auto resolved = ApplicationItem::resolve(running(identifier, localizedName, reported), {});
        QVERIFY(resolved);
        QCOMPARE(resolved->name, expectedName);
        // With no identifier the reported path serves as the id.
        QCOMPARE(resolved->id, identifier.isEmpty() ? reported : identifier);
        QCOMPARE(resolved->bundleIdentifier.has_value(), !identifier.isEmpty());
        // bundlePath() keeps the "/Apps/../Apps" form as reported, not a cleaned-up path.
        QCOMPARE(resolved->bundlePath(), reported);
        QVERIFY(!resolved->isSystemApp);
        QVERIFY(resolved->isDeletable);
    }

    void resolveFlagsFollowThePathAsReported()
    {
        const auto system = ApplicationItem::resolve(
            running("com.apple.finder", "Finder", "/System/Library/CoreServices/Finder.app"), {});
        // A bundle under /System is flagged as a system app and not deletable.
        QVERIFY(system->isSystemApp);
        QVERIFY(!system->isDeletable);

        test::BundleFixture tree;
        const QString locked = tree.addApp("Locked.app", "com.x.locked");
        // The bundle loses owner write permission, which makes it not deletable.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        const auto readOnly = ApplicationItem::resolve(running("com.x.locked", "Locked", locked), {});
        QVERIFY(!readOnly->isSystemApp);
        if (::geteuid() != 0) // the superuser may write anywhere
            QVERIFY(!readOnly->isDeletable);
        // Restores owner write permission once the checks are done.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void resolveGivesNothingWithoutAMatchOrABundle()
    {
        const ApplicationItem installed = item("com.apple.mail", "Mail", "/Applications/Mail.app", "com.apple.mail");
        // No record has this identifier and the process has no bundle path, so nothing is built.
        QVERIFY(!ApplicationItem::resolve(running("com.x.daemon", "Daemon", ""), {installed}));
        QVERIFY(!ApplicationItem::resolve(running("", "Script", ""), {installed}));
    }
};

QTEST_GUILESS_MAIN(TestApplicationItem)
#include "tst_applicationitem.moc"
