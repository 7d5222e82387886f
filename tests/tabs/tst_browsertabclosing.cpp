#include "support/BrowserTabStoreFixture.h"
#include "tabs/BrowserTabAppleEvents.h"
#include "tabs/BrowserTabResidency.h"

#include <QRegularExpression>
#include <QTest>

using namespace quillora;
using sim::SimBrowser;
using LoadState = BrowserTabStore::LoadState;

Q_DECLARE_METATYPE(quillora::BrowserTabStore::LoadState)

namespace {

/// A presented browser whose tabs a test closes from the panel.
struct Closing : test::BrowserTabStoreFixture {
    Closing(const SupportedBrowser& browser, const QList<SimBrowser::Window>& windows)
    {
        b = &open(browser, windows, browser.family == BrowserScriptingFamily::chromium ? "Chrome" : "Safari");
        store->prepare();
        settle();
    }

    /// The titles of each section of the panel, "|"-separated.
    QStringList panel() const
    {
        QStringList out;
        for (const BrowserTabSection& section : store->sections()) {
            QStringList titles;
            for (const BrowserTab& t : section.tabs)
                titles.append(t.title);
            out.append(titles.join('|'));
        }
        return out;
    }

    /// The same, as the browser has its windows.
    QStringList browserTabs() const
    {
        QStringList out;
        for (const SimBrowser::Window& w : b->windows()) {
            QStringList titles;
            for (const SimBrowser::Tab& t : w.tabs)
                titles.append(t.name);
            out.append(titles.join('|'));
        }
        return out;
    }

    void change(int window, const std::function<void(SimBrowser::Window&)>& f)
    {
        b->updateWindow(opened[window].id, f);
    }

    QStringList closeEvents() { return desktop.recorder().actionsWithPrefix("apple-event").filter("core/clos"); }

    /// Closes the nth tab titled `title` from the panel and lets the browser answer.
    void close(const QString& title, int nth = 0)
    {
        for (const BrowserTab& t : store->tabs()) {
            if (t.title == title && nth-- == 0) {
                store->close(t.id);
                break;
            }
        }
        settle();
    }

    SimBrowser* b = nullptr;
};

SimBrowser::Tab page(const QString& title, const QString& id = {}, const QString& url = {})
{
    SimBrowser::Tab tab;
    tab.id = id;
    tab.name = title;
    tab.url = url.isEmpty() ? "https://example.com/" + title : url;
    return tab;
}

} // namespace

class TestBrowserTabClosing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sections_data()
    {
        QTest::addColumn<bool>("chromium");
        QTest::addColumn<QList<QStringList>>("windows");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<LoadState>("state");
        QTest::newRow("only tab of a window")
            << true << QList<QStringList>{{"A", "B"}, {"C"}} << "C" << 0 << QStringList{"A|B"} << LoadState::ready;
        QTest::newRow("last tab of the last window")
            << true << QList<QStringList>{{"A"}} << "A" << 0 << QStringList{} << LoadState::empty;
        QTest::newRow("one of two tabs") << true << QList<QStringList>{{"A", "B"}} << "A" << 0 << QStringList{"B"}
                                         << LoadState::ready;
        // Two Safari tabs of one page differ only by their rank among equals.
        QTest::newRow("the second of two equal tabs")
            << false << QList<QStringList>{{"A", "A", "B"}} << "A" << 1 << QStringList{"A|B"} << LoadState::ready;
    }

    // The card goes at once, its window's section with its last card, and the browser closes the
    // tab.
    void sections()
    {
        QFETCH(bool, chromium);
        QFETCH(QList<QStringList>, windows);
        QFETCH(QString, closed);
        QFETCH(int, nth);
        QFETCH(QStringList, left);
        QFETCH(LoadState, state);
        QList<SimBrowser::Window> opened;
        int id = 11;
        for (const QStringList& titles : windows) {
            QStringList ids;
            for (qsizetype i = 0; chromium && i < titles.size(); ++i)
                ids.append(QString::number(id++));
            opened.append(test::BrowserTabStoreFixture::window(titles, 1, ids));
        }
        Closing s(chromium ? test::BrowserTabStoreFixture::Chrome : test::BrowserTabStoreFixture::Safari, opened);
        for (const BrowserTab& t : s.store->tabs()) {
            if (t.title == closed && nth-- == 0) {
                s.store->close(t.id);
                break;
            }
        }
        QCOMPARE(s.panel(), left);
        QCOMPARE(s.store->loadState(), state);
        QCOMPARE(s.closeEvents(), QStringList{});
        s.settle();
        QCOMPARE(s.browserTabs(), left);
        QCOMPARE(s.panel(), left);
    }

    // The browser is read again first: a tab that moved is closed where it is now.
    void closesWhereTheTabIsNow()
    {
        Closing s(s.Chrome, {s.window({"A", "B", "C"}, 1, {"11", "12", "13"})});
        s.change(0, [](SimBrowser::Window& w) { w.tabs.prepend(page("X", "15")); });
        s.close("B");
        QCOMPARE(s.browserTabs(), QStringList{"X|A|C"});
        // The third tab of that window, and no "data".
        QCOMPARE(s.closeEvents(),
                 QStringList{QStringLiteral("apple-event %1 core/clos CrTb 3 of cwin id %2 mode=0x13 "
                                            "timeout=30")
                                 .arg(s.b->processID())
                                 .arg(s.opened[0].id)});
    }

    // The card goes and the user's selection stays; a browser that quit is sent nothing.
    void browserThatQuit()
    {
        Closing s(s.Chrome, {s.window({"A", "B", "C"}, 1, {"11", "12", "13"})});
        s.store->select(s.tab("C")->id);
        s.desktop.workspace().terminate(s.b->processID());
        const QStringList before = s.events();
        s.close("B");
        QCOMPARE(s.panel(), QStringList{"A|C"});
        QCOMPARE(s.store->selectedTab()->title, "C");
        QCOMPARE(s.events(), before);
    }

    void notFoundAgain_data()
    {
        QTest::addColumn<bool>("chromium");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("Chromium tab closed meanwhile, another in its place")
            << true << "replaced same address" << QStringList{"A|B"};
        QTest::newRow("Safari tab retitled, same address") << false << "retitled" << QStringList{"A"};
        QTest::newRow("Safari tab replaced by another page") << false << "replaced" << QStringList{"A|Z"};
        // The tab's place may hold another tab by now: without a fresh read nothing is closed.
        QTest::newRow("fresh read failed") << true << "read fails" << QStringList{"A|B"};
        QTest::newRow("fresh read failed after a tab moved in front")
            << false << "moved, read fails" << QStringList{"X|A|B"};
    }

    // When the fresh read does not find the tab, only the same page at its old place is closed:
    // closing is not undone, and an unrelated page must not be lost.
    void notFoundAgain()
    {
        QFETCH(bool, chromium);
        QFETCH(QString, change);
        QFETCH(QStringList, left);
        SimBrowser::Window window =
            test::BrowserTabStoreFixture::window({"A", "B"}, 1, chromium ? QStringList{"11", "12"} : QStringList{});
        Closing s(chromium ? s.Chrome : s.Safari, {window});
        if (change == "replaced same address")
            s.change(0, [](SimBrowser::Window& w) { w.tabs[1] = page("B", "16"); });
        else if (change == "retitled")
            s.change(0, [](SimBrowser::Window& w) { w.tabs[1].name = "B, renamed"; });
        else if (change == "replaced")
            s.change(0, [](SimBrowser::Window& w) { w.tabs[1] = page("Z"); });
        else if (change == "moved, read fails")
            s.change(0, [](SimBrowser::Window& w) { w.tabs.prepend(page("X")); });
        if (change.endsWith("read fails")) {
            s.b->setReadError(platform::fourCharCode("pnam"), -1712);
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^A tab of com\\.\\S+ was left open"));
        }
        s.close("B");
        QCOMPARE(s.panel(), QStringList{"A"});
        QCOMPARE(s.browserTabs(), left);
    }

    void desktopFollows_data()
    {
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QList<QStringList>>("strips");
        QTest::addColumn<QStringList>("windows");
        QTest::newRow("a tab behind the active one")
            << "B" << QList<QStringList>{{"A", "C"}, {"D"}} << QStringList{"A", "D"};
        QTest::newRow("the active tab") << "A" << QList<QStringList>{{"B", "C"}, {"D"}} << QStringList{"B", "D"};
        QTest::newRow("the only tab of a window") << "D" << QList<QStringList>{{"A", "B", "C"}} << QStringList{"A"};
    }

    // The demo's browser closes the tab on the desktop too: its window's tab strip loses the
    // button, the window takes the title of its tab in front, and a window without tabs leaves
    // the window list and Accessibility.
    void desktopFollows()
    {
        QFETCH(QString, closed);
        QFETCH(QList<QStringList>, strips);
        QFETCH(QStringList, windows);
        Closing s(s.Chrome, {s.window({"A", "B", "C"}, 1, {"11", "12", "13"}), s.window({"D"}, 1, {"14"})});
        s.close(closed);
        QStringList scripted;
        for (const QStringList& strip : strips)
            scripted.append(strip.join('|'));
        QCOMPARE(s.browserTabs(), scripted);

        QList<QStringList> shownStrips;
        const BrowserTabResidency residency(s.desktop.accessibility(), s.desktop.permissions(), s.desktop.processes());
        for (const BrowserTabResidency::TabStripWindow& strip : residency.chromiumTabStrips(s.b->processID()))
            shownStrips.append(strip.tabLabels);
        QCOMPARE(shownStrips, strips);
        QStringList listed;
        for (const sim::SimWindowServer::Window& w : s.desktop.windowServer().windows())
            if (w.ownerPID == s.b->processID())
                listed.append(w.name.value_or("(no name)"));
        QCOMPARE(listed, windows);
        QCOMPARE(s.desktop.accessibility().windows(s.b->processID()).size(), windows.size());
    }

    void signatureCleared_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("closed") << false;
        QTest::newRow("close failed") << true;
    }

    // Whatever the close did, the recorder's next poll takes the front window as changed and reads
    // the browser.
    void signatureCleared()
    {
        QFETCH(bool, fails);
        test::BrowserTabStoreFixture s;
        s.desktop.permissions().setScreenRecording(true);
        SimBrowser& chrome = s.chrome({s.window({"A", "B"}, 1, {"11", "12"})});
        s.desktop.workspace().setFrontmost(chrome.processID());
        s.store->startMonitoring();
        s.wait(3.5);
        s.store->prepare();
        s.settle();
        if (fails)
            s.desktop.appleEvents().setSendError(chrome.processID(), -1708);
        s.store->close(s.tab("B")->id);
        s.settle();
        s.desktop.appleEvents().setSendError(chrome.processID(), 0);
        s.store->finishPresentation();

        bool read = false;
        chrome.setOnEventHandled([&](const platform::AppleEvents::Event& event) {
            read = read || event.parameter(platform::fourCharCode("----")) == BrowserTabAppleEvents::everyWindow();
        });
        s.wait(2);
        QVERIFY(read);
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabClosing)
#include "tst_browsertabclosing.moc"
