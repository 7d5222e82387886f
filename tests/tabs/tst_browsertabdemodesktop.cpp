/*
 * Checks that the bundled demo scenario, loaded into a simulated desktop with the browser tab
 * store over it, ends with the expected previews, residency badges, site icons and cards. It also
 * checks that scenario files with malformed or out-of-range entries load what they can and warn
 * about the rest. The Demo fixture loads the scenario, brings the mail app to the front and turns
 * both preview settings on; a test then calls prepare, lets the scheduler settle or wait, and
 * reads the store. The two input tests write their own scenario to a temporary folder and declare
 * each expected warning with QTest::ignoreMessage before loading, since a warning is only matched
 * if it was declared before it is emitted.
 */
#include "common/AppLocalization.h"
#include "support/BrowserTabStoreFixture.h"
#include "support/SimFixture.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridView.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;
using Kind = BrowserTabPreview::Kind;

namespace {

/// The demo desktop of `make run` with the tab switcher's store over it, every preview setting on;
/// Mail is in front, so both demo browsers are presented.
struct Demo : test::BrowserTabStoreFixture {
    Demo()
    {
        // The result is kept rather than asserted here, so every test checks it first and an
        // unreadable scenario fails at that check instead of in later comparisons.
        loaded = desktop.loadScenario(test::sourcePath(QStringLiteral("resources/demo/scenario.json")));
        // The front app is chosen by the process ID found among the running applications; if no
        // running app has the mail bundle identifier, the front app is left as the scenario set
        // it.
        for (const platform::RunningApplication& app : desktop.workspace().runningApplications()) {
            if (app.bundleIdentifier == QLatin1String("com.apple.mail"))
                desktop.workspace().setFrontmost(app.processID);
        }
        // Both flags belong to the store fixture and are set here, after loading, so they are in
        // effect when a test calls prepare.
        backgroundCapture = true;
        webPreviews = true;
    }

    /// Each presented window's active tab title, by browser and window.
    QHash<QString, QString> activeTabs() const
    {
        // Keys join bundle identifier and window ID with '|' so equal window IDs in different
        // browsers stay apart; cardsFillIn compares the whole hash before and after a second
        // presentation.
        QHash<QString, QString> active;
        for (const BrowserTabSection& section : store->sections()) {
            // A section without an active tab adds nothing, so the hash can hold fewer entries
            // than there are sections.
            if (const auto tab = section.activeTab())
                active.insert(section.bundleIdentifier + '|' + section.windowID, tab->title);
        }
        return active;
    }

    // Gives "none" when the store holds no preview for the tab's ID; any kind other than capture
    // or page image reads as "icon".
    QString kindOf(const QString& title) const
    {
        const auto preview = store->previews().constFind(tab(title)->id);
        if (preview == store->previews().cend())
            return QStringLiteral("none");
        return preview->kind == Kind::capture  ? QStringLiteral("capture")
            : preview->kind == Kind::pageImage ? QStringLiteral("page")
                                               : QStringLiteral("icon");
    }

    bool loaded = false;
};

} // namespace

class TestBrowserTabDemoDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cards fill in: captures of what each window shows at once, the sweep's captures with
    // its progress, the web's page images for the rest, and the sites' icons; afterwards every
    // window shows its earlier tab again.
    void cardsFillIn()
    {
        Demo s;
        QVERIFY(s.loaded);
        UserDefaults defaults;
        AppLocalization localization(defaults);
        // The grid is given a desktop-sized area before it is shown, so its cards are laid out at
        // that size when they are built.
        BrowserTabGridView grid(*s.store, localization, QString(), {}, s.scheduler, s.scheduler);
        grid.resize(1440, 900);

        s.store->prepare();
        s.settle();
        // Both browsers are presented, in this order, even though neither is in front.
        QCOMPARE(s.store->browserOrder(), (QStringList{"com.apple.Safari", "com.google.Chrome"}));
        const QHash<QString, QString> before = s.activeTabs();
        // All seven presented windows have an active tab at this point; the same hash is the
        // reference for the end of the test.
        QCOMPARE(before.size(), 7);
        const auto sweep = s.store->sweepProgress();
        QVERIFY(sweep);
        // Right after settling the sweep has started but has completed nothing, so the captures
        // checked next were taken before it ran.
        QCOMPARE(sweep->completed, 0);
        // What the windows showed is captured before the sweep starts.
        for (const char* title : {"Quillora – Start Page", "Release notes", "Quarterly planning – Docs", "Gift ideas",
                                  "Recipe: green curry", "Calendar – Week 51"})
            QCOMPARE(s.kindOf(title), QString("capture"));

        // Once the wait is over, sweepProgress returns nullopt, meaning no sweep is reporting
        // progress any more.
        s.wait(30);
        QCOMPARE(s.store->sweepProgress(), std::nullopt);
        const QList<std::pair<const char*, const char*>> expected{
            // Safari's resident background tabs are swept, its hibernated ones fetched.
            {"Keyboard shortcuts – Quillora Help", "capture"},
            {"Weekend hiking routes", "capture"},
            {"Sourdough starter, day 3", "page"},
            {"Issue tracker – Board", "capture"},
            {"City library – Opening hours", "page"},
            // Chrome: the playing tab's button is not its bare title, so it is not swept.
            {"Team standup notes", "capture"},
            {"Lo-fi beats to focus to", "page"},
            {"Flight status LX 318", "capture"},
            {"Weather – Zürich", "page"},
            // A private window's other tabs get nothing.
            {"Surprise party venues", "none"},
            // The covered window and the one off screen are fetched.
            {"Grocery list", "page"},
            {"Conference schedule", "page"},
            {"Hotel booking", "page"},
        };
        // The title is put on both sides so that a failing comparison names the tab as well as the
        // two kinds.
        for (const auto& [title, kind] : expected)
            QCOMPARE(QString(title) + ": " + s.kindOf(title), QString(title) + ": " + kind);

        QStringList hibernated;
        QStringList playing;
        for (const BrowserTab& tab : s.store->tabs()) {
            if (s.store->hibernatedTabIDs().contains(tab.id))
                hibernated.append(tab.title);
            if (s.store->playingTabIDs().contains(tab.id))
                playing.append(tab.title);
        }
        // The list follows the order of store->tabs(), so the comparison checks that order as well
        // as membership.
        QCOMPARE(hibernated,
                 (QStringList{"Sourdough starter, day 3", "City library – Opening hours", "Weather – Zürich"}));
        QCOMPARE(playing, QStringList{"Lo-fi beats to focus to"});

        // Every site with a tab outside the private window has its icon.
        QSet<QString> sites;
        // Hosts go into a set, so two tabs of one site count once and need one icon; private tabs
        // are left out of the count.
        for (const BrowserTab& tab : s.store->tabs()) {
            if (!tab.isPrivate)
                sites.insert(QUrl(*tab.url).host());
        }
        QCOMPARE(s.store->domainIcons().size(), sites.size());

        // The grid's cards carry the pictures.
        grid.show();
        s.settle();
        // Without this check an empty list of built cards would let the loop below pass without
        // checking anything.
        QVERIFY(!grid.builtTabIDs().isEmpty());
        for (const QString& id : grid.builtTabIDs()) {
            const BrowserTabCard* card = grid.card(id);
            QVERIFY(card);
            // A card carries a preview exactly when the store holds one for its tab: both ways,
            // not just one.
            QCOMPARE(card->content().preview.has_value(), s.store->previews().contains(id));
        }

        // Ending the presentation and preparing again models closing and reopening the switcher;
        // the active tabs must equal those of the first presentation, so whatever the sweep
        // switched to is switched back.
        s.store->finishPresentation();
        s.store->prepare();
        s.settle();
        QCOMPARE(s.activeTabs(), before);
    }

    // A scenario's browsers are outside input: what is malformed is left out, never fatal.
    void malformedBrowserEntries()
    {
        // The folder and the file in it are removed when folder goes out of scope at the end of
        // the test.
        QTemporaryDir folder;
        QFile file(folder.filePath("scenario.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written with single quotes for legibility.
        file.write(
            QByteArray("{'running': ["
                       "{'name': 'Chrome', 'bundleIdentifier': 'com.google.Chrome', 'browser': 'chromium', 'windows': ["
                       "{'tabs': [{'title': 'no frame'}]},"
                       "{'frame': [0, 40, 800, 600], 'tabs': 'none'},"
                       "{'frame': [0, 40, 800, 600], 'tabs': []},"
                       "{'frame': [0, 40, 800, 600], 'active': 99, 'mode': 7, 'tabs': ["
                       "{'title': 'Kept', 'url': 'https://kept.example.com/', 'color': 'not a colour'},"
                       "{'title': 'No address'},"
                       "{'title': 'Local file', 'url': 'file:///etc/passwd', 'hibernated': 'yes'},"
                       "{'url': 42},"
                       "'not a tab']}]},"
                       "{'name': 'Other', 'bundleIdentifier': 'com.example.other', 'browser': 'netscape',"
                       "'windows': [{'title': 'An ordinary window', 'frame': [900, 40, 400, 300]}]}"
                       "]}")
                .replace('\'', '"'));
        file.close();
        test::BrowserTabStoreFixture s;
        // Windows are numbered from 1; the first warning is matched by its prefix only, windows 2
        // and 3 by their full text.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Left out window 1 of Chrome of the scenario: its frame"));
        for (int window = 2; window <= 3; ++window)
            QTest::ignoreMessage(
                QtWarningMsg,
                QString("Left out window %1 of Chrome of the scenario: it has no tabs").arg(window).toUtf8());
        QVERIFY(s.desktop.loadScenario(file.fileName()));
        s.store->prepare();
        s.settle();
        // Only the fourth window of the chromium browser is left to form a section; the other app
        // gives none.
        QCOMPARE(s.store->sections().size(), 1);
        const BrowserTabSection& section = s.store->sections().first();
        QStringList titles;
        for (const BrowserTab& tab : section.tabs)
            titles.append(tab.title);
        // Bad fields inside a tab do not drop it: the tab whose url is a number and the entry that
        // is a bare string stay, with empty titles, giving five tabs.
        QCOMPARE(titles, (QStringList{"Kept", "No address", "Local file", "", ""}));
        // The active tab is the last one, and only the web address is served.
        QCOMPARE(section.activeTab()->tabIndex, 5);
        // The https address answers 200 and the file address 404, as the comment above says.
        QCOMPARE(s.desktop.webServer().get(QUrl("https://kept.example.com/")).status, 200);
        QCOMPARE(s.desktop.webServer().get(QUrl("file:///etc/passwd")).status, 404);
    }

    // Each row names the kind of entry, the field to spoil and the raw JSON text that takes its
    // place.
    void numbersOutOfRange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("a browser window's frame beyond the integers") << "browser window"
                                                                      << "frame"
                                                                      << "[0, 0, 1e10, 10]";
        QTest::newRow("a browser window's corner far off") << "browser window"
                                                           << "frame"
                                                           << "[-2000000, 0, 800, 600]";
        QTest::newRow("a fractional active tab") << "browser window"
                                                 << "active"
                                                 << "1.5";
        QTest::newRow("an active tab beyond the integers") << "browser window"
                                                           << "active"
                                                           << "1e10";
        QTest::newRow("a window's size beyond the integers") << "window"
                                                             << "frame"
                                                             << "[0, 0, 10, 1e12]";
        QTest::newRow("a window's frame of three numbers") << "window"
                                                           << "frame"
                                                           << "[0, 0, 10]";
        QTest::newRow("a screen's negative size") << "screen"
                                                  << "frame"
                                                  << "[0, 0, -1440, 900]";
        QTest::newRow("a screen's visible frame beyond the integers") << "screen"
                                                                      << "visibleFrame"
                                                                      << "[0, 0, 1e10, 900]";
        QTest::newRow("a screen's id beyond 32 bits") << "screen"
                                                      << "id"
                                                      << "5e9";
        QTest::newRow("a screen's id of 0") << "screen"
                                            << "id"
                                            << "0";
        QTest::newRow("a screen's scale of 0") << "screen"
                                               << "scale"
                                               << "0";
        QTest::newRow("a screen's frame rate beyond reason") << "screen"
                                                             << "fps"
                                                             << "1e9";
    }

    // Every number a scenario gives is checked before it is used: an entry with one that is out
    // of range is left out with a warning naming it, and the others load.
    void numbersOutOfRange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // Each kind of entry twice; the second of the row's kind takes the row's value.
        const auto odd = [&](const char* entryKind, QJsonObject entry) {
            if (kind == QLatin1String(entryKind))
                entry.insert(field, "@value@");
            return entry;
        };
        const auto tab = [](const char* title) {
            return QJsonArray{QJsonObject{{"title", title}, {"url", QString("https://%1.example.com/").arg(title)}}};
        };
        // Two screens, a chromium browser with two windows and a plain app with two windows; for
        // the row's kind, only the second entry takes the row's value.
        const QJsonObject root{
            {"screens",
             QJsonArray{QJsonObject{{"id", 1}, {"frame", QJsonArray{0, 0, 1728, 1117}}},
                        odd("screen", {{"id", 2}, {"frame", QJsonArray{1728, 0, 1440, 900}}})}},
            {"running",
             QJsonArray{
                 QJsonObject{{"name", "Chrome"},
                             {"bundleIdentifier", "com.google.Chrome"},
                             {"browser", "chromium"},
                             {"windows",
                              QJsonArray{QJsonObject{{"frame", QJsonArray{0, 40, 800, 600}}, {"tabs", tab("Kept")}},
                                         odd("browser window",
                                             {{"frame", QJsonArray{900, 40, 800, 600}}, {"tabs", tab("Odd")}})}}},
                 QJsonObject{{"name", "Other"},
                             {"bundleIdentifier", "com.example.other"},
                             {"windows",
                              QJsonArray{QJsonObject{{"title", "Plain"}, {"frame", QJsonArray{0, 40, 400, 300}}},
                                         odd("window",
                                             {{"title", "Odd plain"}, {"frame", QJsonArray{500, 40, 400, 300}}})}}}}}};
        QTemporaryDir folder;
        QFile file(folder.filePath("scenario.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The placeholder is replaced together with its quotes, so the row's value lands in the
        // file as bare JSON.
        file.write(QJsonDocument(root).toJson().replace("\"@value@\"", value.toUtf8()));
        file.close();

        // Names the spoiled entry as the warning does, counting from 1, so the second entry of its
        // kind is "2".
        const QString entry = kind == "screen" ? QStringLiteral("screen 2")
            : kind == "window"                 ? QStringLiteral("window 2 of Other")
                                               : QStringLiteral("window 2 of Chrome");
        // Only the prefix is matched; the reason after the colon may be worded freely.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Left out " + entry + " of the scenario: "));
        // A bare simulated desktop is enough here: no store is needed to see what loaded.
        sim::SimDesktop desktop;
        QVERIFY(desktop.loadScenario(file.fileName()));

        QList<quint32> screens;
        for (const platform::Screen& screen : desktop.displays().screens())
            screens.append(screen.displayID);
        // Screen 2 is missing only in the screen rows; every other row keeps both screens.
        QCOMPARE(screens, (kind == "screen" ? QList<quint32>{1} : QList<quint32>{1, 2}));
        QHash<QString, QStringList> listed;
        // Window names are grouped by owner in the window server's order; a window without a name
        // is listed as an empty string.
        for (const sim::SimWindowServer::Window& window : desktop.windowServer().windows())
            listed[window.ownerName].append(window.name.value_or(QString()));
        QCOMPARE(listed.value("Chrome"), (kind == "browser window" ? QStringList{"Kept"} : QStringList{"Kept", "Odd"}));
        QCOMPARE(listed.value("Other"), (kind == "window" ? QStringList{"Plain"} : QStringList{"Plain", "Odd plain"}));
    }
};

QTEST_MAIN(TestBrowserTabDemoDesktop)
#include "tst_browsertabdemodesktop.moc"
