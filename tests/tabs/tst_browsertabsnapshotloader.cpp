/*
 * Tests the browser tab snapshot loader against a simulated desktop. ChromeScene sets up a Chrome
 * process with two windows at the same bounds, a web-app window owned by a separate shim process,
 * and an editor window placed exactly over the web app and raised in front; load runs the loader
 * on the fixture's queue. The tests check four things: each scripted window is paired with its
 * window-server number and owning process despite reordering or shifted frames; a pid owned by
 * another application yields notRunning with no events; a scripting read error is passed on; and
 * freshPosition relocates a chosen tab after the browser's tabs change.
 */
#include "support/BrowserScriptingFixture.h"
#include "tabs/BrowserTabSnapshotLoader.h"
#include "tabs/BrowserTabSnapshotBuilder.h"
#include "tabs/SupportedBrowser.h"

#include <QTest>

#include <algorithm>

using namespace quillora;
using sim::SimBrowser;
using sim::SimDesktop;

namespace {

// Chromium-family browser used by ChromeScene and by the Chromium rows of freshPosition.
const SupportedBrowser Chrome{QStringLiteral("com.google.Chrome"), BrowserScriptingFamily::chromium};

// Builds a simulated window with one tab per title; mode defaults to "normal", and ChromeScene
// passes "app" for the web-app window.
SimBrowser::Window browserWindow(const QRect& bounds, const QStringList& titles, const QString& mode = "normal")
{
    SimBrowser::Window window;
    window.bounds = bounds;
    window.mode = mode;
    for (const QString& title : titles) {
        SimBrowser::Tab tab;
        tab.name = title;
        tab.url = QStringLiteral("https://example.com/") + title;
        window.tabs.append(tab);
    }
    return window;
}

/// Chrome with two windows stacked on one place, told apart by their front tabs, and a web app
/// shown by its own process; an editor's window lies exactly on the web app's, in front.
struct ChromeScene : test::BrowserScriptingFixture {
    // Members are initialized in declaration order, so chrome, front, back and shim are set before
    // mail; mail needs both chrome and shim, and reordering the member declarations would break
    // it.
    ChromeScene()
        : chrome(launch(Chrome)),
          front(desktop.openBrowserWindow(chrome, browserWindow(place, {"Inbox", "News"}))),
          back(desktop.openBrowserWindow(chrome, browserWindow(place, {"Weather"}))),
          shim(desktop.launchWebAppShim(Chrome.bundleIdentifier, "mail", "Mail")),
          mail(desktop.openBrowserWindow(chrome, browserWindow(appPlace, {"Mail"}, "app"), shim))
    {
        platform::RunningApplication editor;
        editor.bundleIdentifier = QStringLiteral("com.example.Editor");
        editor.localizedName = QStringLiteral("Editor");
        sim::SimAccessibility::WindowSpec spec;
        spec.title = QStringLiteral("Mail draft");
        // The editor window gets exactly the web app's frame, so a match on frame alone could pick
        // the editor instead of the shim's window.
        spec.frame = QRectF(appPlace);
        const auto opened = desktop.accessibility().openWindow(desktop.workspace().launch(editor), spec);
        // Raising the editor puts a foreign window topmost over the web app's place.
        desktop.windowServer().bringToFront(opened.number);
    }

    BrowserTabSnapshot load(platform::ProcessID pid)
    {
        // The loader runs inside onQueue, and the lambda captures pid by reference.
        return onQueue([&] { return BrowserTabSnapshotLoader::load(scripting, desktop.platform(), Chrome, pid); });
    }

    // Static so that freshPosition can stack its own windows on the same place without a
    // ChromeScene.
    static inline const QRect place{100, 80, 900, 700};
    static inline const QRect appPlace{300, 200, 600, 500};
    SimBrowser& chrome;
    SimDesktop::OpenedBrowserWindow front;
    SimDesktop::OpenedBrowserWindow back;
    platform::ProcessID shim;
    SimDesktop::OpenedBrowserWindow mail;
};

// Flattens the pairing into sorted strings, so a key "7" with id 12 and pid 300 becomes "7=12 pid
// 300".
QStringList pairs(const QHash<QString, DiscoveredWindow>& windows)
{
    QStringList out;
    for (auto it = windows.begin(); it != windows.end(); ++it)
        out.append(QStringLiteral("%1=%2 pid %3").arg(it.key()).arg(it->id).arg(it->processID));
    // Sorting makes the comparison independent of QHash iteration order.
    out.sort();
    return out;
}

} // namespace

class TestBrowserTabSnapshotLoader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each scripted window is paired with its own window-server window, also when the list
    // differs from what the browser reported in the ways a real desktop does.
    void loadSnapshotPairsEveryWindow_data()
    {
        QTest::addColumn<QString>("change");
        // An empty change leaves the desktop as the browser reported it.
        QTest::newRow("as scripted") << "";
        QTest::newRow("the list in another order") << "reorder";
        QTest::newRow("frames a few points off") << "framing";
        QTest::newRow("web app resized since") << "resized";
    }

    void loadSnapshotPairsEveryWindow()
    {
        QFETCH(QString, change);
        ChromeScene s;
        auto& server = s.desktop.windowServer();
        if (change == "reorder")
            server.bringToFront(s.back.window.number);
        const auto offset = [&](quint32 number, const QMargins& by) {
            // Positive margins grow the bounds and negative ones shrink them, so QMargins(3, 0, 0,
            // 2) turns 100,80 900x700 into 97,80 903x702.
            server.setBounds(number, QRectF(server.window(number)->bounds.toRect().marginsAdded(by)));
        };
        if (change == "framing") {
            offset(s.front.window.number, QMargins(3, 0, 0, 2));
            offset(s.back.window.number, QMargins(0, 0, 3, 3));
            // Mail becomes 302,202 598x498, which no longer equals the editor's unchanged frame.
            offset(s.mail.window.number, QMargins(-2, -2, 0, 0));
        }
        if (change == "resized")
            offset(s.mail.window.number, QMargins(0, 0, 40, 60));

        const auto snapshot = s.load(s.chrome.processID());

        QVERIFY(snapshot.sections.hasValue());
        const auto& sections = snapshot.sections.value();
        // Two ordinary windows plus the web app, which comes last.
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections[2].isApp, true);
        const QString browser = QString::number(s.chrome.processID());
        // The mail window must map to the shim's pid, not Chrome's.
        QCOMPARE(pairs(snapshot.windows),
                 (QStringList{QStringLiteral("%1=%2 pid %3").arg(s.front.id).arg(s.front.window.number).arg(browser),
                              QStringLiteral("%1=%2 pid %3").arg(s.back.id).arg(s.back.window.number).arg(browser),
                              QStringLiteral("%1=%2 pid %3").arg(s.mail.id).arg(s.mail.window.number).arg(s.shim)}));
    }

    // A process id may by now belong to another application: nothing is asked of it.
    void loadSnapshotOfAnotherApplication()
    {
        ChromeScene s;
        // The shim pid belongs to a different bundle than Chrome.
        const platform::ProcessID other = s.shim;
        const auto snapshot = s.load(other);
        QVERIFY(!snapshot.sections.hasValue());
        QCOMPARE(snapshot.sections.error(), BrowserTabScriptingError::notRunning());
        QVERIFY(snapshot.windows.isEmpty());
        // No scripting events at all reach the other process.
        QCOMPARE(s.events(), QStringList{});
    }

    void loadSnapshotPassesScriptingFailuresOn()
    {
        ChromeScene s;
        // Every read of the name property now fails with -1712, and the loader must report that
        // code with no windows.
        s.chrome.setReadError(platform::fourCharCode("pnam"), -1712);
        const auto snapshot = s.load(s.chrome.processID());
        QVERIFY(!snapshot.sections.hasValue());
        QCOMPARE(snapshot.sections.error(), BrowserTabScriptingError::failed(-1712));
        QVERIFY(snapshot.windows.isEmpty());
    }
    void freshPosition_data()
    {
        QTest::addColumn<bool>("chromium");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("occupant");
        // Each row is added once per family, with the name prefixed by the family. found reads
        // "window index title" and occupant is the title now at the chosen tab's old place.
        for (const bool chromium : {true, false}) {
            const auto row = [chromium](const char* name) -> QTestData& {
                return QTest::newRow(QByteArray(QByteArray(chromium ? "Chromium: " : "Safari: ") + name).constData())
                    << chromium;
            };
            row("in place") << "" << "front 2 News" << "News";
            // Sports at index 1 pushes News from position 2 to position 3 in the front window.
            row("a tab opened in front") << "opened in front" << "front 3 News" << "Sports";
            // News is gone from the front window and Music takes its place, so nothing is found.
            row("closed, another in its place") << "replaced" << "" << "Music";
            // With the read failing, readSucceeded is false and there is no occupant.
            row("read fails") << "read fails" << "unread" << "";
        }
        // A Chromium tab keeps its scripting id in another window; its own id names the window.
        QTest::newRow("Chromium: dragged to another window") << true << "dragged" << "back 1 News" << "";
        QTest::newRow("Safari: dragged to another window") << false << "dragged" << "" << "";
    }

    // Switching and closing find the chosen tab again before they act on it: by its id, or by the
    // scripting id that follows a Chromium tab into another window; and they learn what stands at
    // its old place now.
    void freshPosition()
    {
        QFETCH(bool, chromium);
        QFETCH(QString, change);
        QFETCH(QString, found);
        QFETCH(QString, occupant);
        const SupportedBrowser browser =
            chromium ? Chrome : SupportedBrowser{QStringLiteral("com.apple.Safari"), BrowserScriptingFamily::safari};
        test::BrowserScriptingFixture f;
        SimBrowser& b = f.launch(browser);
        const auto front = f.desktop.openBrowserWindow(b, browserWindow(ChromeScene::place, {"Inbox", "News"}));
        const auto back = f.desktop.openBrowserWindow(b, browserWindow(ChromeScene::place, {"Weather"}));
        // Snapshots the browser and flattens every section's tabs into one list; value() assumes
        // the read succeeded.
        const auto read = [&] {
            const auto windows = f.snapshot(browser, b.processID());
            QList<BrowserTab> tabs;
            for (const BrowserTabSection& section :
                 BrowserTabSnapshotBuilder::sections(browser.bundleIdentifier, browser.family, windows.value()))
                tabs.append(section.tabs);
            return tabs;
        };
        const QList<BrowserTab> before = read();
        // chosen points into before, which stays alive through the freshPosition call below.
        const auto chosen =
            std::find_if(before.cbegin(), before.cend(), [](const BrowserTab& t) { return t.title == "News"; });
        QVERIFY(chosen != before.cend());

        const auto tab = [](const QString& title) {
            SimBrowser::Tab t;
            t.name = title;
            t.url = QStringLiteral("https://example.com/") + title;
            return t;
        };
        if (change == "opened in front")
            b.updateWindow(front.id, [&](SimBrowser::Window& w) { w.tabs.insert(1, tab("Sports")); });
        else if (change == "replaced")
            b.updateWindow(front.id, [&](SimBrowser::Window& w) { w.tabs[1] = tab("Music"); });
        else if (change == "dragged") {
            SimBrowser::Tab moved;
            // News is the front window's last tab; moving it leaves the back window as News,
            // Weather.
            b.updateWindow(front.id, [&](SimBrowser::Window& w) { moved = w.tabs.takeLast(); });
            b.updateWindow(back.id, [&](SimBrowser::Window& w) { w.tabs.prepend(moved); });
        } else if (change == "read fails")
            b.setReadError(platform::fourCharCode("pnam"), -1712);

        const auto position = f.onQueue(
            [&] { return BrowserTabSnapshotLoader::freshPosition(f.scripting, browser, b.processID(), *chosen); });
        // A window is named "back" if its first tab in the before snapshot was Weather; ids not
        // seen before also count as "back".
        const auto windowName = [&](const QString& windowID) {
            for (const BrowserTab& t : before) {
                if (t.windowID == windowID)
                    return t.title == "Weather" ? QStringLiteral("back") : QStringLiteral("front");
            }
            return QStringLiteral("back");
        };
        QCOMPARE(position.readSucceeded, change != "read fails");
        // A failed read gives "unread", a found tab gives "window index title", and otherwise the
        // result is empty.
        const QString where = !position.readSucceeded ? QStringLiteral("unread")
            : position.tab ? QStringLiteral("%1 %2 %3")
                                 .arg(windowName(position.tab->windowID))
                                 .arg(position.tab->tabIndex)
                                 .arg(position.tab->title)
                           : QString();
        QCOMPARE(where, found);
        // occupant is the tab that now stands at the chosen tab's old position.
        QCOMPARE(position.occupant ? position.occupant->title : QString(), occupant);
    }
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestBrowserTabSnapshotLoader)
#include "tst_browsertabsnapshotloader.moc"
