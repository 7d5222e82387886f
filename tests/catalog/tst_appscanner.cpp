/*
 * Tests AppScanner::scanApplications against bundle trees that BundleFixture builds on disk. Each
 * test points a scanner's system folders and Finder path into the tree through scannerIn, scans a
 * list of folders and optionally a list of running applications, and checks the names, ids, paths
 * and flags of the returned ApplicationItem list. The cases cover which copy wins when two bundles
 * share an identifier, which entries the folder walk skips, how names and ids are read from
 * Info.plist, adding system places and running applications, and sort order. They also check that
 * bad folders add nothing. The last test has the scanner take its folders and running applications
 * from a simulated platform instead.
 */
#include "catalog/AppScanner.h"
#include "support/AppBuilders.h"
#include "support/BundleFixture.h"
#include "support/SimFixture.h"

#include "base/TextServices.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace quillora;
using test::BundleFixture;

namespace {

// A scanner whose system places lie inside the fixture tree.
AppScanner scannerIn(const BundleFixture& tree)
{
    // System folders and the Finder path are set inside the fixture so that every bundle the scan
    // can find is one the test created.
    AppScanner scanner;
    scanner.systemApplicationFolders = {tree.path("System/Library/CoreServices/Applications")};
    scanner.finderPath = tree.path("System/Library/CoreServices/Finder.app");
    return scanner;
}

// Returns a pointer into apps, so it is valid only while that list lives. It returns nullptr when
// no id matches, and callers that dereference it directly rely on the id being present.
const ApplicationItem* find(const QList<ApplicationItem>& apps, const QString& id)
{
    for (const auto& app : apps)
        if (app.id == id)
            return &app;
    return nullptr;
}

// Only the bundle path and the activation policy vary between the running applications the tests
// build; the helper fixes every other field.
platform::RunningApplication runningApp(const QString& path,
                                        platform::ActivationPolicy policy = platform::ActivationPolicy::Regular)
{
    return test::runningApplication({}, {}, path, 900, policy);
}

} // namespace

class TestAppScanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two bundles share com.x.tool. The folders are passed User first, then Local, so the User
    // copy is kept, along with its path and its name. Other has its own identifier and is listed
    // as well.
    void firstDomainWinsForOneIdentifier()
    {
        BundleFixture tree;
        tree.addApp("User/Applications/Tool.app", "com.x.tool", "Tool (user)");
        tree.addApp("Local/Applications/Tool.app", "com.x.tool", "Tool (local)");
        tree.addApp("Local/Applications/Other.app", "com.x.other", "Other");
        // The order of this folder list is what decides which domain wins.
        const auto apps =
            scannerIn(tree).scanApplications({tree.path("User/Applications"), tree.path("Local/Applications")}, {});
        QCOMPARE(test::namesOf(apps), (QStringList{"Other", "Tool (user)"}));
        QCOMPARE(find(apps, "com.x.tool")->bundlePath(), tree.path("User/Applications/Tool.app"));
    }

    // Of everything built here, only four bundles are listed. Terminal and Still show that
    // subfolders are searched at any depth. SHOUT.APP shows that the suffix is matched regardless
    // of case. Instruments is missing because the walk does not enter a bundle. The two hidden
    // entries, the plain file named .app and the bundle reached only through the LinkToFolder
    // symlink are all skipped.
    void walkRules()
    {
        BundleFixture tree;
        tree.addApp("Apps/Utilities/Terminal.app", "com.x.terminal", "Terminal");
        tree.addApp("Apps/Deep/er/Still.app", "com.x.still", "Still");
        tree.addApp("Apps/Xcode.app", "com.x.xcode", "Xcode");
        tree.addApp("Apps/Xcode.app/Contents/Applications/Instruments.app", "com.x.instruments", "Instruments");
        tree.addApp("Apps/SHOUT.APP", "com.x.shout", "Shout");
        tree.addApp("Apps/.Hidden.app", "com.x.hidden", "Hidden");
        tree.addApp("Apps/.stash/Stashed.app", "com.x.stashed", "Stashed");
        tree.addFile("Apps/NotABundle.app", "plain file");
        tree.addApp("Elsewhere/Linked/Outside.app", "com.x.outside", "Outside");
        tree.addSymlink(tree.path("Elsewhere/Linked"), "Apps/LinkToFolder");
        tree.addSymlink(tree.path("Apps"), "Apps/Utilities/Loop"); // would loop if followed

        const auto apps = scannerIn(tree).scanApplications({tree.path("Apps")}, {});
        QCOMPARE(test::namesOf(apps), (QStringList{"Shout", "Still", "Terminal", "Xcode"}));
    }

    // A symlink to a bundle is listed under the link's own path, but its identifier comes from the
    // target. A dangling link produces nothing.
    void symbolicLinkToABundleKeepsItsOwnUrl()
    {
        BundleFixture tree;
        const QString target = tree.addApp("Volumes/Disk/Real.app", "com.x.real", "Real");
        tree.addSymlink(target, "Apps/Alias.app");
        tree.addSymlink(tree.path("Volumes/Missing.app"), "Apps/Dangling.app");
        const auto apps = scannerIn(tree).scanApplications({tree.path("Apps")}, {});
        // The dangling link is dropped, so only the alias remains.
        QCOMPARE(apps.size(), 1);
        QCOMPARE(apps[0].id, QString("com.x.real"));
        QCOMPARE(apps[0].bundlePath(), tree.path("Apps/Alias.app"));
        QVERIFY(!apps[0].isSystemApp);
        QVERIFY(apps[0].isDeletable);

        if (::geteuid() != 0) { // the superuser may write anywhere
            // Taking write permission away from the link's target makes the alias record not
            // deletable, so deletability follows the bundle the link points to.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
            QVERIFY(!scannerIn(tree).scanApplications({tree.path("Apps")}, {})[0].isDeletable);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // Rows give the Info.plist bytes, whether the file is written at all, the expected name, and
    // whether the id falls back to the bundle path. The rows show this order for the name:
    // CFBundleDisplayName when it is a string (even an empty one), otherwise CFBundleName,
    // otherwise the file name without its .app suffix. The identifier counts only when it is a
    // non-empty string.
    void namesAndIds_data()
    {
        QTest::addColumn<QByteArray>("plist");
        QTest::addColumn<bool>("hasPlist");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<bool>("idIsPath");

        using test::encodePropertyList;
        using test::PlistFormat;
        QTest::newRow("display name first") << encodePropertyList(
            {{"CFBundleIdentifier", "com.x.a"}, {"CFBundleDisplayName", "Shown"}, {"CFBundleName", "Plain"}})
                                            << true << "Shown" << false;
        QTest::newRow("binary plist") << encodePropertyList(
            {{"CFBundleIdentifier", "com.x.a"}, {"CFBundleName", "Plain"}}, PlistFormat::Binary)
                                      << true << "Plain" << false;
        QTest::newRow("display name of another type") << encodePropertyList(
            {{"CFBundleIdentifier", "com.x.a"}, {"CFBundleDisplayName", 3}, {"CFBundleName", "Plain"}})
                                                      << true << "Plain" << false;
        QTest::newRow("empty display name taken as it is")
            << encodePropertyList({{"CFBundleIdentifier", "com.x.a"}, {"CFBundleDisplayName", ""}}) << true << ""
            << false;
        // The fallback name keeps the inner dot: My.Tool.app gives My.Tool.
        QTest::newRow("no names: the file name")
            << encodePropertyList({{"CFBundleIdentifier", "com.x.a"}}) << true << "My.Tool" << false;
        QTest::newRow("identifier of another type")
            << encodePropertyList({{"CFBundleIdentifier", 12}}) << true << "My.Tool" << true;
        QTest::newRow("empty identifier")
            << encodePropertyList({{"CFBundleIdentifier", ""}}) << true << "My.Tool" << true;
        QTest::newRow("no Info.plist") << QByteArray() << false << "My.Tool" << true;
        // Bytes that do not parse as a property list fall back exactly like a missing Info.plist.
        QTest::newRow("garbage Info.plist") << QByteArray("\x00\xffgarbage", 9) << true << "My.Tool" << true;
        // The system's property-list library stops the program on such a key; the bundle is
        // listed as one whose Info.plist does not read, and the scan goes on.
        test::BinaryPropertyList nulKey;
        // Each add returns the index of the new object. The dictionary maps both keys, the valid
        // identifier key and the UTF-16 key holding U+0000, to the same string object, and encoded
        // takes the index of the top object.
        const quint32 id = nulKey.add(test::BinaryPropertyList::ascii("com.x.a"));
        const quint32 idKey = nulKey.add(test::BinaryPropertyList::ascii("CFBundleIdentifier"));
        const quint32 badKey = nulKey.add(test::BinaryPropertyList::utf16("CFBundle" + QString(QChar(0)) + "Name"));
        QTest::newRow("Info.plist with U+0000 in a key")
            << nulKey.encoded(nulKey.add(test::BinaryPropertyList::dict({idKey, badKey}, {id, id}))) << true
            << "My.Tool" << true;
    }

    void namesAndIds()
    {
        QFETCH(QByteArray, plist);
        QFETCH(bool, hasPlist);
        QFETCH(QString, expectedName);
        QFETCH(bool, idIsPath);

        BundleFixture tree;
        // Without a plist only Contents is created, so the bundle folder exists but has no
        // Info.plist.
        if (hasPlist)
            tree.addFile("Apps/My.Tool.app/Contents/Info.plist", plist);
        else
            tree.addFolder("Apps/My.Tool.app/Contents");
        const auto apps = scannerIn(tree).scanApplications({tree.path("Apps")}, {});
        QCOMPARE(apps.size(), 1);
        QCOMPARE(apps[0].name, expectedName);
        QCOMPARE(apps[0].id, idIsPath ? tree.path("Apps/My.Tool.app") : QString("com.x.a"));
        QCOMPARE(apps[0].bundleIdentifier.has_value(), !idIsPath);
    }

    // Folder A is passed twice, first spelled with "..", and B in between. Both A spellings reduce
    // to one id, so only two apps remain. The A bundle keeps the spelling it was first found under
    // as its path, and because both names are Copy, the tie keeps scan order, so A comes before B.
    void bundlesWithoutIdentifierAreKeyedByStandardizedPath()
    {
        BundleFixture tree;
        tree.addBundle("A/Copy.app", {{"CFBundleName", "Copy"}});
        tree.addBundle("B/Copy.app", {{"CFBundleName", "Copy"}});
        const QString spelled = tree.root() + "/A/../A/";
        const auto apps = scannerIn(tree).scanApplications({spelled, tree.path("B"), tree.path("A")}, {});
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps[0].id, tree.path("A/Copy.app"));
        QCOMPARE(apps[0].bundlePath(), spelled + "Copy.app"); // the url as it was found
        QCOMPARE(apps[1].id, tree.path("B/Copy.app"));
    }

    // Archive Utility comes from systemApplicationFolders, and Finder appears once even though
    // finderPath and the running list both name it. Among the running applications, Installer is
    // added even though no scanned folder holds it. The Accessory helper, the .bundle, the empty
    // path and the already scanned Mail add nothing new.
    void systemPlacesThenRunningApplications()
    {
        BundleFixture tree;
        tree.addApp("Apps/Mail.app", "com.apple.mail", "Mail");
        const QString finder = tree.addApp("System/Library/CoreServices/Finder.app", "com.apple.finder", "Finder");
        tree.addApp("System/Library/CoreServices/Applications/Archive Utility.app", "com.apple.archive",
                    "Archive Utility");
        const QString fromDisk = tree.addApp("Volumes/Image/Installer.app", "com.x.installer", "Installer");
        const QString menuBar = tree.addApp("Volumes/Image/Menu Helper.app", "com.x.helper", "Menu Helper");
        const QString notApp = tree.addApp("Volumes/Image/Plugin.bundle", "com.x.plugin", "Plugin");

        const QList<platform::RunningApplication> running{
            runningApp(finder), runningApp(fromDisk),  runningApp(menuBar, platform::ActivationPolicy::Accessory),
            runningApp(notApp), runningApp(QString()), runningApp(tree.path("Apps/Mail.app")),
        };
        const auto apps = scannerIn(tree).scanApplications({tree.path("Apps")}, running);
        QCOMPARE(test::namesOf(apps), (QStringList{"Archive Utility", "Finder", "Installer", "Mail"}));
    }

    // Comparison ignores case, so alpha and Alpha tie and keep listing order. É sorts with E,
    // between beta and Zed, rather than after Z.
    void sortIsStableAndLocaleAware()
    {
        BundleFixture tree;
        // Listing order (by file name) is a1, a2, b, c, d: the two "alpha"s keep it.
        tree.addApp("Apps/a1.app", "com.x.1", "alpha");
        tree.addApp("Apps/a2.app", "com.x.2", "Alpha");
        tree.addApp("Apps/b.app", "com.x.3", "Zed");
        tree.addApp("Apps/c.app", "com.x.4", "Émile");
        tree.addApp("Apps/d.app", "com.x.5", "beta");
        const auto apps = scannerIn(tree).scanApplications({tree.path("Apps")}, {});
        QCOMPARE(test::namesOf(apps), (QStringList{"alpha", "Alpha", "beta", "Émile", "Zed"}));
    }

    // A missing folder, a path that is a file, and an empty path each contribute nothing, and the
    // scan still reaches Apps.
    void missingAndUnlistableFoldersContributeNothing()
    {
        BundleFixture tree;
        tree.addApp("Apps/Mail.app", "com.apple.mail", "Mail");
        tree.addFile("NotAFolder", "x");
        const auto apps = scannerIn(tree).scanApplications(
            {tree.path("Missing"), tree.path("NotAFolder"), "", tree.path("Apps")}, {});
        QCOMPARE(test::namesOf(apps), QStringList{"Mail"});
    }

    // This overload takes the folder list and the running applications from the platform's file
    // manager and workspace. The sortedness check uses the same locale-aware, case-insensitive
    // comparison the scanner's ordering is expected to follow.
    void readsFoldersAndRunningApplicationsFromThePlatform()
    {
        test::SimFixture f;
        QVERIFY(f.desktop.loadScenario(test::sourcePath("resources/demo/scenario.json")));
        AppScanner scanner;
        const auto apps = scanner.scanApplications(*f.platform().fileManager, *f.platform().workspace);
        QVERIFY(find(apps, "com.apple.Safari"));
        QVERIFY(find(apps, "com.apple.Terminal")); // in Utilities
        QVERIFY(std::is_sorted(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
            return TextServices::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        }));
    }
};

QTEST_GUILESS_MAIN(TestAppScanner)
#include "tst_appscanner.moc"
