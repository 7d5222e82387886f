/*
 * Tests how installed web apps are matched to a browser tab and how they are read from application
 * folders. `matching` feeds each row's entries, built by `apps`, together with an optional
 * address, a title and a fallback flag into BrowserWebApp::matching, and compares the found app's
 * name, or an empty string when none is found. `loadInstalled` fills a user and a local folder
 * with bundles through two BundleFixtures and points a simulated file manager at them. It then
 * compares the apps read back, in order, by name, address and bundle file name.
 */
#include "platform/sim/SimFileManager.h"
#include "platform/sim/SimRecorder.h"
#include "support/BundleFixture.h"
#include "tabs/BrowserWebApp.h"

#include <QTest>

using namespace quillora;

namespace {

/// "Name=address" entries as installed web apps.
QList<BrowserWebApp::App> apps(const QStringList& entries)
{
    QList<BrowserWebApp::App> out;
    for (const QString& entry : entries) {
        const QString name = entry.section('=', 0, 0);
        out.append({QStringLiteral("/Apps/") + name + QStringLiteral(".app"), QUrl(entry.section('=', 1)), name});
    }
    return out;
}

} // namespace

class TestBrowserWebApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("url"); // null: the tab has no address
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("expected"); // empty: none

        const QStringList mail{"Mail=https://mail.example.com/"};
        // A root or empty path on the same scheme and host is expected to cover every page, query
        // included.
        QTest::newRow("root path: every page") << mail << "https://mail.example.com/a/b"
                                               << "" << false << "Mail";
        QTest::newRow("empty path: every page")
            << QStringList{"Mail=https://mail.example.com"} << "https://mail.example.com/x?y"
            << "" << false << "Mail";
        const QStringList app{"App=https://example.com/app"};
        QTest::newRow("/app: itself") << app << "https://example.com/app"
                                      << "" << false << "App";
        QTest::newRow("/app: below it") << app << "https://example.com/app/x"
                                        << "" << false << "App";
        // A prefix counts only at a segment boundary: "/app" covers "/app" and "/app/x" but not
        // "/apps".
        QTest::newRow("/app: not /apps") << app << "https://example.com/apps"
                                         << "" << false << "";
        // Both entries match "/app/x", and the longer path, "/app" over "/", is the expected
        // winner.
        QTest::newRow("longest path wins")
            << QStringList{"Root=https://example.com/", "App=https://example.com/app"} << "https://example.com/app/x"
            << "" << false << "App";
        // A trailing "/" is not part of a path, so "/app/" is as long as "/app".
        QTest::newRow("equal lengths: first found")
            << QStringList{"First=https://example.com/app/", "Second=https://example.com/app"}
            << "https://example.com/app/x"
            << "" << false << "First";
        QTest::newRow("/mail/ is /mail") << QStringList{"Mail=https://example.com/mail/"} << "https://example.com/mail"
                                         << "" << false << "Mail";
        QTest::newRow("/mail/ not /mailbox")
            << QStringList{"Mail=https://example.com/mail/"} << "https://example.com/mailbox/"
            << "" << false << "";
        QTest::newRow("scheme and host ignore case")
            << QStringList{"App=HTTPS://Example.COM/app"} << "https://example.com/app"
            << "" << false << "App";
        QTest::newRow("another scheme") << app << "http://example.com/app"
                                        << "" << false << "";
        // An explicit 443 and an absent port are expected to differ in both directions, so ports
        // are compared as written and not through the scheme's default.
        QTest::newRow("explicit 443 is no port")
            << QStringList{"App=https://example.com:443/"} << "https://example.com/"
            << "" << false << "";
        QTest::newRow("no port is no explicit 443")
            << QStringList{"App=https://example.com/"} << "https://example.com:443/"
            << "" << false << "";
        QTest::newRow("same port") << QStringList{"App=https://example.com:8443/"} << "https://example.com:8443/x"
                                   << "" << false << "App";

        // Without an address the title is used even with fallback off, and "Mail – Inbox" finds
        // "Mail".
        QTest::newRow("no address: title, fallback off") << mail << QString() << "Mail – Inbox" << false << "Mail";
        // The title is expected to match after trimming and ignoring case, when it lies inside the
        // app's name: "  calendar\n" finds "Team Calendar".
        QTest::newRow("no address: name holds the title")
            << QStringList{"Team Calendar=https://cal.example.com/"} << QString() << "  calendar\n"
            << false << "Team Calendar";
        // A name or a title of two characters gives no match, even with fallback on.
        QTest::newRow("no address: two-character name")
            << QStringList{"Go=https://go.example.com/"} << QString() << "Go home" << true << "";
        QTest::newRow("no address: two-character title") << mail << QString() << "Ma" << true << "";
        // An address that does not parse is handled like a missing one, so the title decides.
        QTest::newRow("unparsable address: title") << mail << "https://exa mple.com/"
                                                   << "Mail" << false << "Mail";
        // When an address matches nothing, the title is consulted only with fallback on.
        QTest::newRow("no match, fallback off") << mail << "https://example.org/"
                                                << "Mail" << false << "";
        QTest::newRow("no match, fallback on") << mail << "https://example.org/"
                                               << "Mail" << true << "Mail";
    }

    void matching()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(bool, fallback);
        QFETCH(QString, expected);
        // Only a null QString turns into nullopt, so an empty but non-null cell would still be
        // passed as an address.
        const auto found = BrowserWebApp::matching(url.isNull() ? std::nullopt : std::optional<QString>(url), title,
                                                   apps(installed), fallback);
        QCOMPARE(found ? found->name : QString(), expected);
    }

    // The user's folders first, then the local ones, each in the browsers' folder order; what
    // cannot be used is passed over.
    void loadInstalled()
    {
        test::BundleFixture user;
        test::BundleFixture local;
        // Builds the bundle's property list, and leaves out the name key when no name is given.
        const auto info = [](const QString& url, const QString& name = {}) {
            QVariantMap map{{"CrAppModeShortcutURL", url}};
            if (!name.isEmpty())
                map.insert("CrAppModeShortcutName", name);
            return map;
        };
        local.addBundle("Chrome Apps.localized/Local.app", info("https://local.example.com/", "Local"));
        // Docs has no name key, yet the expected list shows it as "Docs", the bundle's base name.
        user.addBundle("Edge Apps.localized/Docs.app", info("https://docs.example.com/"));
        user.addBundle("Chrome Apps/Mail.app", info("https://mail.example.com/", "Mail"));
        // The rows from here to notes.txt are all expected to be passed over: a missing address,
        // an address that does not parse, a non-string address, the ".App" extension, a broken
        // property list and a plain file.
        user.addBundle("Chrome Apps/No address.app", QVariantMap{{"CrAppModeShortcutName", "No address"}});
        user.addBundle("Chrome Apps/Bad address.app", info("https://exa mple.com/", "Bad"));
        user.addBundle("Chrome Apps/Number.app", QVariantMap{{"CrAppModeShortcutURL", 7}});
        user.addBundle("Chrome Apps/Upper.App", info("https://upper.example.com/", "Upper"));
        user.addFile("Chrome Apps/Broken.app/Contents/Info.plist", "not a property list");
        user.addFile("Chrome Apps/notes.txt", "text");
        user.addBundle("Chrome Apps.localized/Calendar.app", info("https://cal.example.com/", "Calendar"));

        sim::SimRecorder recorder;
        sim::SimFileManager files(recorder);
        files.setApplicationsFolders(user.root(), local.root());
        QStringList found;
        for (const BrowserWebApp::App& app : BrowserWebApp::loadInstalled(files))
            found.append(app.name + " " + app.shortcutURL.toString() + " " + QFileInfo(app.bundlePath).fileName());
        // The expected order puts the user's Chrome Apps.localized first, then Chrome Apps, then
        // Edge Apps.localized, and the local folder last.
        QCOMPARE(
            found,
            (QStringList{"Calendar https://cal.example.com/ Calendar.app", "Mail https://mail.example.com/ Mail.app",
                         "Docs https://docs.example.com/ Docs.app", "Local https://local.example.com/ Local.app"}));

        // Nothing there at all.
        files.setApplicationsFolders(user.path("missing"), QString());
        // A user folder that does not exist, with an empty local folder path, yields an empty list
        // and no failure.
        QCOMPARE(BrowserWebApp::loadInstalled(files), QList<BrowserWebApp::App>{});
    }
};

QTEST_GUILESS_MAIN(TestBrowserWebApp)
#include "tst_browserwebapp.moc"
