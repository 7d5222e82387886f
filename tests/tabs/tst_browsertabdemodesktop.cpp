#include "common/AppLocalization.h"
#include "support/BrowserTabStoreFixture.h"
#include "support/SimFixture.h"
#include "tabs/BrowserTabCard.h"
#include "tabs/BrowserTabGridView.h"

#include <QFile>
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
        loaded = desktop.loadScenario(test::sourcePath(QStringLiteral("resources/demo/scenario.json")));
        for (const platform::RunningApplication& app : desktop.workspace().runningApplications()) {
            if (app.bundleIdentifier == QLatin1String("com.apple.mail"))
                desktop.workspace().setFrontmost(app.processID);
        }
        backgroundCapture = true;
        webPreviews = true;
    }

    /// Each presented window's active tab title, by browser and window.
    QHash<QString, QString> activeTabs() const
    {
        QHash<QString, QString> active;
        for (const BrowserTabSection& section : store->sections()) {
            if (const auto tab = section.activeTab())
                active.insert(section.bundleIdentifier + '|' + section.windowID, tab->title);
        }
        return active;
    }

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
        BrowserTabGridView grid(*s.store, localization, QString(), {}, s.scheduler, s.scheduler);
        grid.resize(1440, 900);

        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->browserOrder(), (QStringList{"com.apple.Safari", "com.google.Chrome"}));
        const QHash<QString, QString> before = s.activeTabs();
        QCOMPARE(before.size(), 7);
        const auto sweep = s.store->sweepProgress();
        QVERIFY(sweep);
        QCOMPARE(sweep->completed, 0);
        // What the windows showed is captured before the sweep starts.
        for (const char* title : {"Quillora – Start Page", "Release notes", "Quarterly planning – Docs", "Gift ideas",
                                  "Recipe: green curry", "Calendar – Week 51"})
            QCOMPARE(s.kindOf(title), QString("capture"));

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
        QCOMPARE(hibernated,
                 (QStringList{"Sourdough starter, day 3", "City library – Opening hours", "Weather – Zürich"}));
        QCOMPARE(playing, QStringList{"Lo-fi beats to focus to"});

        // Every site with a tab outside the private window has its icon.
        QSet<QString> sites;
        for (const BrowserTab& tab : s.store->tabs()) {
            if (!tab.isPrivate)
                sites.insert(QUrl(*tab.url).host());
        }
        QCOMPARE(s.store->domainIcons().size(), sites.size());

        // The grid's cards carry the pictures.
        grid.show();
        s.settle();
        QVERIFY(!grid.builtTabIDs().isEmpty());
        for (const QString& id : grid.builtTabIDs()) {
            const BrowserTabCard* card = grid.card(id);
            QVERIFY(card);
            QCOMPARE(card->content().preview.has_value(), s.store->previews().contains(id));
        }

        s.store->finishPresentation();
        s.store->prepare();
        s.settle();
        QCOMPARE(s.activeTabs(), before);
    }

    // A scenario's browsers are outside input: what is malformed is left out, never fatal.
    void malformedBrowserEntries()
    {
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
        QVERIFY(s.desktop.loadScenario(file.fileName()));
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->sections().size(), 1);
        const BrowserTabSection& section = s.store->sections().first();
        QStringList titles;
        for (const BrowserTab& tab : section.tabs)
            titles.append(tab.title);
        QCOMPARE(titles, (QStringList{"Kept", "No address", "Local file", "", ""}));
        // The active tab is the last one, and only the web address is served.
        QCOMPARE(section.activeTab()->tabIndex, 5);
        QCOMPARE(s.desktop.webServer().get(QUrl("https://kept.example.com/")).status, 200);
        QCOMPARE(s.desktop.webServer().get(QUrl("file:///etc/passwd")).status, 404);
    }
};

QTEST_MAIN(TestBrowserTabDemoDesktop)
#include "tst_browsertabdemodesktop.moc"
