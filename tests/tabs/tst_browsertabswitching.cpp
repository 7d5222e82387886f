#include "platform/sim/SimFileManager.h"
#include "support/BrowserTabStoreFixture.h"
#include "support/BundleFixture.h"

#include <QTest>

using namespace quillora;
using sim::SimBrowser;
using sim::SimDesktop;

namespace {

/// A browser with two windows, W1 (A, B) in front of W2 (C, D), presented once; the panel has
/// closed again when a test switches, as it does before a switch.
struct Switch : test::BrowserTabStoreFixture {
    explicit Switch(const SupportedBrowser& browser = Chrome)
    {
        desktop.permissions().setAll(true);
        const bool chromium = browser.family == BrowserScriptingFamily::chromium;
        b = &open(browser,
                  {window({"A", "B"}, 1, chromium ? QStringList{"11", "12"} : QStringList{}),
                   window({"C", "D"}, 1, chromium ? QStringList{"13", "14"} : QStringList{})},
                  chromium ? "Chrome" : "Safari");
        w1 = opened[0];
        w2 = opened[1];
        store->prepare();
        settle();
        store->finishPresentation();
    }

    /// The tab of the presentation titled `title`.
    BrowserTab presented(const QString& title) const { return *tab(title); }

    void changeWindow(const SimDesktop::OpenedBrowserWindow& w, const std::function<void(SimBrowser::Window&)>& f)
    {
        b->updateWindow(w.id, f);
    }

    /// "<front window>:<its active tab>" as the browser has it.
    QString browserFront() const
    {
        const SimBrowser::Window front = b->windows().first();
        return (front.id == w1.id ? "W1:" : "W2:") + front.tabs[front.activeTab - 1].name;
    }

    QStringList setEvents()
    {
        return desktop.recorder().actionsWithPrefix(QStringLiteral("apple-event %1 core/setd").arg(b->processID()));
    }

    quint32 frontWindowNumber() { return desktop.windowServer().windows().first().number; }

    bool switchTo(const BrowserTab& tab)
    {
        store->prepareToActivate(tab);
        // The overlay manager ends the presentation between the two, as the panel hides.
        store->finishPresentation();
        const bool started = store->activate(tab);
        settle();
        return started;
    }

    SimBrowser* b = nullptr;
    SimDesktop::OpenedBrowserWindow w1;
    SimDesktop::OpenedBrowserWindow w2;
};

} // namespace

class TestBrowserTabSwitching : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheTabWhereItIsNow_data()
    {
        QTest::addColumn<bool>("chromium");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("expected");
        for (const bool chromium : {true, false}) {
            const QByteArray family = chromium ? "Chromium: " : "Safari: ";
            QTest::newRow(QByteArray(family + "in place").constData()) << chromium << ""
                                                                       << "W1:B";
            QTest::newRow(QByteArray(family + "a tab moved in front").constData()) << chromium << "moved in front"
                                                                                   << "W1:B";
        }
        // A Chromium tab keeps its scripting id in another window.
        QTest::newRow("Chromium: dragged to another window") << true << "dragged"
                                                             << "W2:B";
    }

    // The browser is read again before the switch: the tab is selected where it is now, and its
    // window comes before the browser's others.
    void findsTheTabWhereItIsNow()
    {
        QFETCH(bool, chromium);
        QFETCH(QString, change);
        QFETCH(QString, expected);
        Switch s(chromium ? s.Chrome : s.Safari);
        const BrowserTab b = s.presented("B");
        SimBrowser::Tab moved;
        moved.name = "B";
        moved.id = "12";
        moved.url = "https://example.com/B";
        if (change == "moved in front") {
            s.changeWindow(s.w1, [](SimBrowser::Window& w) {
                SimBrowser::Tab x;
                x.id = "15";
                x.name = "X";
                w.tabs.prepend(x);
                w.activeTab = 2;
            });
        } else if (change == "dragged") {
            s.changeWindow(s.w1, [](SimBrowser::Window& w) { w.tabs.removeLast(); });
            s.changeWindow(s.w2, [&](SimBrowser::Window& w) { w.tabs.prepend(moved); });
        }
        QVERIFY(s.switchTo(b));
        QCOMPARE(s.browserFront(), expected);
        const QStringList events = s.setEvents();
        QCOMPARE(events.size(), 2);
        QVERIFY2(events[0].contains(chromium ? "acTI" : "cTab"), qPrintable(events[0]));
        QVERIFY2(events[1].contains("pidx"), qPrintable(events[1]));
    }

    void tabIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1: the first tab") << 1 << "W2:C";
        QTest::newRow("0") << 0 << "W1:A";
        QTest::newRow("negative") << -3 << "W1:A";
    }

    // A tab the fresh read does not find keeps its old place; a place outside 1...2^31-1 is not
    // sent. Either way the window is raised; only a switch that succeeded counts as a use.
    void tabIndex()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);
        Switch s;
        BrowserTab stale = s.presented("D");
        stale.id += "-closed";
        stale.scriptingID.reset();
        stale.tabIndex = index;
        QVERIFY(s.switchTo(stale));
        QCOMPARE(s.browserFront(), expected);
        QCOMPARE(s.setEvents().isEmpty(), index < 1);
        QCOMPARE(s.store->recency().rank(stale, s.b->processID()) > 0, index >= 1);
        QCOMPARE(s.frontWindowNumber(), s.w2.window.number);
        QCOMPARE(s.desktop.workspace().frontmostApplication()->processID, s.b->processID());
    }

    void browserThatQuit()
    {
        Switch s;
        const BrowserTab a = s.presented("A");
        s.desktop.workspace().terminate(s.b->processID());
        const QStringList before = s.events();
        QCOMPARE(s.switchTo(a), false);
        QCOMPARE(s.events(), before);

        BrowserTab unsupported = a;
        unsupported.bundleIdentifier = "com.example.Other";
        QCOMPARE(s.switchTo(unsupported), false);
    }

    // After the switch the recorder sees the front window as new and reads the browser 0.7 s later.
    void recordsAfterTheSwitch()
    {
        Switch s;
        QVERIFY(s.switchTo(s.presented("D")));
        QCOMPARE(s.scheduler.nextDueIn(), 0.7);
        const qsizetype before = s.events().size();
        s.wait(0.7);
        QVERIFY(s.events().size() > before);
        QVERIFY(s.events().last().contains("getd"));
    }

    // A web app's window belongs to a small application of its own: opening that shows the window.
    // The switch event counts as a use all the same.
    void webAppShimWindowOpensTheShim()
    {
        test::BrowserTabStoreFixture s;
        SimBrowser& chrome = s.chrome({s.window({"Inbox"}, 1, {"11"})});
        const QString shimPath = "/Users/me/Applications/Chrome Apps.localized/Mail.app";
        const auto shim = s.desktop.launchWebAppShim(s.Chrome.bundleIdentifier, "mail", "Mail", shimPath);
        SimBrowser::Window app = s.window({"Mail"}, 1, {"21"});
        app.mode = "app";
        app.bounds = QRect(300, 200, 600, 500);
        s.desktop.openBrowserWindow(chrome, app, shim);
        s.store->prepare();
        s.settle();
        s.store->finishPresentation();

        const BrowserTab mail = *s.tab("Mail");
        QVERIFY(s.store->activate(mail));
        s.settle();
        QCOMPARE(s.desktop.recorder().actionsWithPrefix("open-application"),
                 QStringList{"open-application " + shimPath + " activates,substitution,prompts"});
        QVERIFY(s.store->recency().rank(mail, chrome.processID()) > 0);
    }

    void installedWebApp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("opensApp");
        QTest::newRow("app window") << "app" << true;
        QTest::newRow("ordinary window") << "normal" << false;
    }

    // A page of an installed web app opens that app only from a web-app window.
    void installedWebApp()
    {
        QFETCH(QString, mode);
        QFETCH(bool, opensApp);
        test::BrowserTabStoreFixture s;
        s.desktop.permissions().setAll(true);
        test::BundleFixture user;
        const QString appPath = user.addBundle(
            "Chrome Apps.localized/Mail.app",
            QVariantMap{{"CrAppModeShortcutURL", "https://mail.example.com/"}, {"CrAppModeShortcutName", "Mail"}});
        s.desktop.fileManager().setApplicationsFolders(user.root(), QString());
        SimBrowser::Window window = s.window({"Inbox"}, 1, {"11"});
        window.tabs[0].url = "https://mail.example.com/inbox";
        window.mode = mode;
        SimBrowser& chrome = s.chrome({s.window({"Other"}, 1, {"12"}), window});
        s.store->prepare();
        s.settle();
        s.store->finishPresentation();

        QVERIFY(s.store->activate(*s.tab("Inbox")));
        s.settle();
        const QStringList opened = s.desktop.recorder().actionsWithPrefix("open-application " + appPath);
        QCOMPARE(opened,
                 opensApp ? QStringList{"open-application " + appPath + " activates,substitution,prompts"}
                          : QStringList{});
        if (!opensApp)
            QCOMPARE(s.desktop.windowServer().windows().first().number, s.opened[1].window.number);
        Q_UNUSED(chrome);
    }

    void pointer_data()
    {
        QTest::addColumn<bool>("center");
        QTest::newRow("centred") << true;
        QTest::newRow("left alone") << false;
    }

    void pointer()
    {
        QFETCH(bool, center);
        Switch s;
        s.centerPointer = center;
        const QPointF before = s.desktop.displays().location();
        QVERIFY(s.switchTo(s.presented("D")));
        s.wait(1);
        QCOMPARE(s.desktop.accessibility().focusedWindow(s.b->processID()), s.w2.window.element);
        QCOMPARE(s.desktop.displays().location(), center ? QPointF(550, 430) : before);
    }

    // The raise goes through the window road, which waits for a slow focus change and falls back to
    // the Window menu.
    void raisingTheWindow_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("slow focus change") << "slow";
        QTest::newRow("only through the Window menu") << "menu";
    }

    void raisingTheWindow()
    {
        QFETCH(QString, obstacle);
        Switch s;
        auto& ax = s.desktop.accessibility();
        const platform::ProcessID pid = s.b->processID();
        if (obstacle == "slow") {
            ax.setFocusDelay(pid, 0.12);
        } else {
            const auto menu = ax.addMenu(pid, "Window");
            ax.addMenuItem(menu, "C", QStringLiteral("makeKeyAndOrderFront:"), true, s.w2.window.element);
            ax.setActionError(s.w2.window.element, "AXRaise", platform::AccessibilityError::Failure);
            ax.setRefusesFocus(s.w2.window.element, true);
        }
        QVERIFY(s.switchTo(s.presented("D")));
        s.wait(1);
        QCOMPARE(ax.focusedWindow(pid), s.w2.window.element);
        QCOMPARE(s.desktop.recorder().actionsWithPrefix("ax-action menu-item").isEmpty(), obstacle != "menu");
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabSwitching)
#include "tst_browsertabswitching.moc"
