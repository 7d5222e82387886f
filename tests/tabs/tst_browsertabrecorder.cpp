#include "support/BrowserTabStoreFixture.h"
#include "tabs/BrowserTabAppleEvents.h"
#include "tabs/BrowserTabRecorder.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using namespace quillora;
using platform::fourCharCode;
using sim::SimBrowser;
using Events = BrowserTabAppleEvents;

namespace {

/// Chrome with one window of the tabs A, B and C, and a store that monitors it. Every full read
/// and every poll of the front tab is noted with its time since the start.
struct Watch : test::BrowserTabStoreFixture {
    Watch()
    {
        desktop.permissions().setScreenRecording(true);
        browser = &chrome({window({"A", "B", "C"}, 1, {"11", "12", "13"})});
        windowID = opened.first().id;
        windowNumber = opened.first().window.number;
        origin = scheduler.uptime();
        browser->setOnEventHandled([this](const platform::AppleEvents::Event& event) {
            const auto object = event.parameter(fourCharCode("----"));
            if (event.eventID != fourCharCode("getd") || !object)
                return;
            if (*object == Events::everyWindow()) {
                reads.append(now());
                if (duringRead)
                    std::exchange(duringRead, {})();
            } else if (*object == Events::property(fourCharCode("ID  "), Events::window(1)))
                polls.append(now());
        });
    }

    double now() const { return std::round((scheduler.uptime() - origin) * 100) / 100; }
    platform::ProcessID pid() const { return browser->processID(); }
    void front(platform::ProcessID processID) { desktop.workspace().setFrontmost(processID); }
    void selectTab(int index)
    {
        browser->updateWindow(windowID, [&](SimBrowser::Window& w) { w.activeTab = index; });
    }
    /// Opens the tab D at the end of the window, in the background.
    void addTabD()
    {
        browser->updateWindow(windowID, [](SimBrowser::Window& w) {
            SimBrowser::Tab tab;
            tab.id = "14";
            tab.name = "D";
            w.tabs.append(tab);
        });
    }
    /// Moves time to `seconds` after the start.
    void waitUntil(double seconds) { wait(origin + seconds - scheduler.uptime()); }

    /// The tabs A, B and C that were used, most recent first.
    QStringList used() const
    {
        QList<std::pair<quint64, QString>> ranked;
        const QStringList titles{"A", "B", "C"};
        for (qsizetype i = 0; i < titles.size(); ++i) {
            BrowserTab tab;
            tab.bundleIdentifier = Chrome.bundleIdentifier;
            tab.scriptingID = QString::number(11 + i);
            tab.id = tab.bundleIdentifier + "|" + QString::number(windowID) + "|id:" + *tab.scriptingID;
            if (const quint64 rank = store->recency().rank(tab, pid()))
                ranked.append({rank, titles[i]});
        }
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList out;
        for (const auto& [rank, title] : ranked)
            out.append(title);
        return out;
    }

    /// Starts watching Chrome in front; the first poll finds the front tab new, so the first full
    /// read comes 0.8 s later.
    void startInFront()
    {
        front(pid());
        store->startMonitoring();
        waitUntil(0.95);
        QCOMPARE(reads, QList<double>{0.8});
    }

    SimBrowser* browser = nullptr;
    qint32 windowID = 0;
    quint32 windowNumber = 0;
    double origin = 0;
    QList<double> reads;
    QList<double> polls;
    /// Runs once, while the browser answers the next full read: a slow browser.
    std::function<void()> duringRead;
};

} // namespace

class TestBrowserTabRecorder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The poll runs every second. Each change a poll sees counts at once from the cached tabs and
    // brings one full read 0.8 s after that poll; a switch away and back between two polls goes
    // unseen. The settle delay is shorter than the poll interval, so the read always comes before
    // the next poll could postpone it.
    void fastSwitchingRecordsEachChangeAPollSees()
    {
        Watch s;
        s.startInFront();
        QCOMPARE(s.used(), QStringList{"A"});

        const QList<std::pair<double, int>> switches{{1.15, 2}, {1.45, 3}, {1.75, 2}, {2.05, 3},
                                                     {2.35, 1}, {2.65, 2}, {2.95, 3}};
        for (const auto& [at, index] : switches) {
            s.waitUntil(at);
            s.selectTab(index);
            if (at == 2.05) {
                // The poll at 2.0 saw B: counted before any read of the browser.
                QCOMPARE(s.used(), (QStringList{"B", "A"}));
                QCOMPARE(s.reads, QList<double>{0.8});
            }
        }
        s.waitUntil(3.05);
        QCOMPARE(s.used(), (QStringList{"C", "B", "A"}));
        s.waitUntil(6);
        QCOMPARE(s.reads, (QList<double>{0.8, 2.8, 3.8}));
    }

    // A slow browser: while a read is on its way the user switches again; the settle delay ends
    // during the read, and no second read is started.
    void readInFlightIsNotDoubled()
    {
        Watch s;
        s.startInFront();
        s.waitUntil(1.2);
        s.selectTab(2);
        s.duringRead = [&] {
            s.selectTab(3);
            s.waitUntil(4.5);
            QCOMPARE(s.used(), (QStringList{"C", "B", "A"}));
        };
        s.waitUntil(8);
        QCOMPARE(s.reads, (QList<double>{0.8, 2.8}));
    }

    // With the front tab unchanged the browser is read again at the first poll at least 20 s after
    // the last read; a new title of the front window is a change of its own.
    void stayingOnOneTabRefreshes()
    {
        Watch s;
        s.startInFront();
        s.waitUntil(23.3);
        QCOMPARE(s.reads, (QList<double>{0.8, 21}));

        s.desktop.windowServer().updateWindow(s.windowNumber, [](auto& w) { w.name = QStringLiteral("A, renamed"); });
        s.waitUntil(30);
        QCOMPARE(s.reads, (QList<double>{0.8, 21, 24.8}));
    }

    void leavingTheBrowser_data()
    {
        QTest::addColumn<double>("leaveAt");
        QTest::addColumn<QList<double>>("reads");
        QTest::newRow("1 s after a read") << 1.8 << QList<double>{0.8};
        QTest::newRow("3 s after a read") << 3.8 << QList<double>{0.8, 3.8};
    }

    // Going to another application reads the browser once more, unless it was read just now, and
    // stops the recorder.
    void leavingTheBrowser()
    {
        QFETCH(double, leaveAt);
        QFETCH(QList<double>, reads);
        Watch s;
        s.startInFront();
        s.waitUntil(leaveAt);
        s.front(s.finderPid);
        s.settle();
        QCOMPARE(s.scheduler.nextDueIn(), -1.0);
        const qsizetype polls = s.polls.size();
        s.waitUntil(leaveAt + 5);
        QCOMPARE(s.reads, reads);
        QCOMPARE(s.polls.size(), polls);
    }

    // The program's own panels take the front without the user leaving the browser.
    void ownActivationKeepsTheRecorder()
    {
        Watch s;
        s.startInFront();
        s.waitUntil(3.5);
        s.front(s.desktop.workspace().currentApplication().processID);
        s.waitUntil(4.5);
        QCOMPARE(s.reads, QList<double>{0.8});
        QVERIFY(s.scheduler.nextDueIn() >= 0);
    }

    // The browsers activated last come first in the next presentation with another application
    // in front.
    void activationOrder()
    {
        test::BrowserTabStoreFixture s;
        SimBrowser& safari = s.safari({s.window({"Safari page"})});
        SimBrowser& chrome = s.chrome({s.window({"Chrome page"})});
        s.store->startMonitoring();
        for (const SimBrowser* browser : {&safari, &chrome, &safari})
            s.desktop.workspace().setFrontmost(browser->processID());
        s.desktop.workspace().setFrontmost(s.finderPid);
        s.settle();
        QCOMPARE(s.store->recentBrowserBundleIDs(),
                 (QStringList{s.Safari.bundleIdentifier, s.Chrome.bundleIdentifier}));

        s.store->prepare();
        QCOMPARE(s.store->browserOrder(), (QStringList{s.Safari.bundleIdentifier, s.Chrome.bundleIdentifier}));
        s.store->finishPresentation();

        s.desktop.workspace().setFrontmost(chrome.processID());
        s.desktop.workspace().setFrontmost(s.finderPid);
        s.store->prepare();
        QCOMPARE(s.store->browserOrder(), (QStringList{s.Chrome.bundleIdentifier, s.Safari.bundleIdentifier}));
    }

    // A browser that quits takes its cached tabs and its ranks along, also from a read that was
    // on its way.
    void quittingForgetsTheBrowser()
    {
        Watch s;
        s.startInFront();
        s.waitUntil(1.2);
        s.selectTab(2);
        s.waitUntil(2.05);
        QCOMPARE(s.used(), (QStringList{"B", "A"}));

        // The read 0.8 s later has its answer on the way when the browser quits.
        // The settle delay ends at 2.8.
        s.scheduler.advance(s.scheduler.nextDueIn());
        s.queue.runAll();
        QCOMPARE(s.reads, (QList<double>{0.8, 2.8}));
        const platform::ProcessID gone = s.pid();
        s.desktop.workspace().terminate(gone);
        s.settle();
        QCOMPARE(s.used(), QStringList{});

        // Relaunched, it shows nothing of its earlier tabs until it answers.
        s.chrome({s.window({"X"})});
        s.front(s.finderPid);
        s.store->prepare();
        QCOMPARE(s.visibleTitles(), QStringList{});
        s.settle();
        QCOMPARE(s.visibleTitles(), QStringList{"X"});
    }

    // A read also captures what the browser's window shows: kept for the next presentation's
    // cards, never published while no presentation runs.
    void readsCaptureTheVisibleTab()
    {
        Watch s;
        s.startInFront();
        QVERIFY(s.store->previews().isEmpty());
        // Without access now, the presentation captures nothing itself: what it shows at once
        // comes from the read.
        s.desktop.permissions().setScreenRecording(false);
        s.store->prepare();
        QStringList shown;
        for (const BrowserTab& tab : s.store->tabs()) {
            const auto preview = s.store->previews().constFind(tab.id);
            if (preview != s.store->previews().cend() && preview->kind == BrowserTabPreview::Kind::capture)
                shown.append(tab.title);
        }
        QCOMPARE(shown, QStringList{"A"});
    }

    // While the switcher is shown the recorder is idle, and a read that comes back then is dropped.
    void presentingPausesTheRecorder()
    {
        Watch s;
        s.startInFront();
        s.addTabD();
        s.waitUntil(1.2);
        s.selectTab(2);
        s.waitUntil(2.05);
        // The settle delay ends at 2.8.
        s.scheduler.advance(s.scheduler.nextDueIn());
        s.queue.runAll();
        QCOMPARE(s.reads, (QList<double>{0.8, 2.8}));

        s.store->prepare();
        s.scheduler.runPending();
        s.store->finishPresentation();
        // What the next presentation shows first is what was cached before.
        s.store->prepare();
        QStringList cached = s.visibleTitles();
        cached.sort();
        QCOMPARE(cached, (QStringList{"A", "B", "C"}));

        const QList<double> polls = s.polls;
        s.waitUntil(8);
        QCOMPARE(s.polls, polls);
    }

    // Automation that was never granted: the recorder only asks, never prompts, never polls.
    void neverGrantedOnlyAsks()
    {
        Watch s;
        s.desktop.appleEvents().setAutomation(s.pid(), sim::SimAppleEvents::Automation::consentRequired);
        s.front(s.pid());
        s.store->startMonitoring();
        s.waitUntil(5);
        const QStringList asked = s.desktop.recorder().actionsWithPrefix("automation-permission");
        QVERIFY(!asked.isEmpty());
        for (const QString& line : asked)
            QVERIFY2(line.endsWith(" no-ask"), qPrintable(line));
        QCOMPARE(s.desktop.recorder().actionsWithPrefix("automation-prompt"), QStringList{});
        QCOMPARE(s.events(), QStringList{});
        QCOMPARE(s.scheduler.nextDueIn(), -1.0);
    }

    // A poll answer that arrives after the recorder stopped is dropped: the switch it saw does not
    // count and brings no read.
    void pollAnswerAfterStopIsDropped()
    {
        Watch s;
        s.startInFront();
        s.waitUntil(1.95);
        s.selectTab(2);
        s.scheduler.advance(0.1);
        s.queue.runAll();
        // The browser stays in front; only the recorder stops.
        s.store->stopMonitoring();
        s.waitUntil(6);
        QCOMPARE(s.used(), QStringList{"A"});
        QCOMPARE(s.reads, QList<double>{0.8});
    }

    // The read made on leaving a browser arrives after the recorder stopped and is still kept.
    void readAnswerAfterStopIsKept()
    {
        Watch s;
        s.startInFront();
        s.addTabD();
        s.waitUntil(3.5);
        s.front(s.finderPid);
        s.settle();
        QCOMPARE(s.reads, (QList<double>{0.8, 3.5}));
        s.store->prepare();
        QStringList cached = s.visibleTitles();
        cached.sort();
        QCOMPARE(cached, (QStringList{"A", "B", "C", "D"}));
    }

    // Stopping twice is harmless, and so is the store going away.
    void stopMonitoring()
    {
        Watch s;
        const int receivers = s.desktop.workspace().signalReceiverCount();
        s.startInFront();
        s.store->stopMonitoring();
        s.store->stopMonitoring();
        QCOMPARE(s.store->isMonitoring(), false);
        QCOMPARE(s.desktop.workspace().signalReceiverCount(), receivers);
        s.settle();
        QCOMPARE(s.scheduler.nextDueIn(), -1.0);

        s.front(s.finderPid);
        s.front(s.pid());
        s.waitUntil(5);
        QCOMPARE(s.reads, QList<double>{0.8});

        s.store->startMonitoring();
        s.settle();
        s.store.reset();
        QCOMPARE(s.desktop.workspace().signalReceiverCount(), receivers);
        QCOMPARE(s.scheduler.nextDueIn(), -1.0);
    }

    void frontWindowSignature_data()
    {
        const platform::ProcessID p = 42;
        QTest::addColumn<QVariant>("list");
        // A null text for none: a signature always holds a "|".
        QTest::addColumn<QString>("signature");
        const auto list = [](const QList<QVariantMap>& entries) {
            QVariantList out;
            for (const QVariantMap& e : entries)
                out.append(e);
            return QVariant(out);
        };
        QTest::newRow("named window") << list({QVariantMap(
            {{"kCGWindowNumber", 7}, {"kCGWindowOwnerPID", p}, {"kCGWindowLayer", 0}, {"kCGWindowName", "Inbox"}})})
                                      << QString("7|Inbox");
        QTest::newRow("window without a name")
            << list({QVariantMap({{"kCGWindowNumber", 7}, {"kCGWindowOwnerPID", p}, {"kCGWindowLayer", 0}})})
            << QString("7|");
        QTest::newRow("window without a number")
            << list({QVariantMap({{"kCGWindowOwnerPID", p}, {"kCGWindowLayer", 0}, {"kCGWindowName", "Inbox"}})})
            << QString("0|Inbox");
        QTest::newRow("entries without owner or layer, or above layer 0, passed over")
            << list({QVariantMap({{"kCGWindowNumber", 1}, {"kCGWindowLayer", 0}}),
                     QVariantMap({{"kCGWindowNumber", 2}, {"kCGWindowOwnerPID", p}}),
                     QVariantMap({{"kCGWindowNumber", 3}, {"kCGWindowOwnerPID", p}, {"kCGWindowLayer", 25}}),
                     QVariantMap({{"kCGWindowNumber", 4}, {"kCGWindowOwnerPID", p}, {"kCGWindowLayer", "0"}}),
                     QVariantMap({{"kCGWindowNumber", 5}, {"kCGWindowOwnerPID", p}, {"kCGWindowLayer", 0}}),
                     QVariantMap({{"kCGWindowNumber", 6}, {"kCGWindowOwnerPID", p}, {"kCGWindowLayer", 0}})})
            << QString("5|");
        QTest::newRow("another process's window")
            << list({QVariantMap({{"kCGWindowNumber", 1}, {"kCGWindowOwnerPID", p + 1}, {"kCGWindowLayer", 0}})})
            << QString();
        QTest::newRow("no window") << list({}) << QString();
        QTest::newRow("not a list") << QVariant(QStringLiteral("windows")) << QString();
        QTest::newRow("list unavailable") << QVariant() << QString();
    }

    void frontWindowSignature()
    {
        QFETCH(QVariant, list);
        QFETCH(QString, signature);
        test::BrowserScriptingFixture s;
        if (list.isValid())
            s.desktop.windowServer().setRawList(list);
        else
            s.desktop.windowServer().setListUnavailable(true);
        const auto found = BrowserTabRecorder::frontWindowSignature(s.desktop.windowServer(), 42);
        QCOMPARE(found.has_value(), !signature.isNull());
        QCOMPARE(found.value_or(QString()), signature);
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabRecorder)
#include "tst_browsertabrecorder.moc"
