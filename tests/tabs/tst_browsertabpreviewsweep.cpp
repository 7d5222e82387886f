/*
 * Tests the tab preview sweep, which selects each target tab of a browser window in turn by Apple
 * event, waits for it to paint, captures the window and keeps a capture only when it differs from
 * what the window showed before, then puts each window's original tab back. SweepRun wires a sweep
 * to simulated browsers on the desktop fixture and logs the capture, progress and finish callbacks
 * with their times on the manual clock. Tests then compare that log, the recorded Apple event
 * traffic and the browsers' active tabs. Further tests stop the sweep through the store and check
 * the fingerprint and similarity functions on their own.
 */
#include "support/BrowserTabStoreFixture.h"
#include "tabs/BrowserTabPreviewSweep.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace quillora;
using sim::SimBrowser;
using sim::SimDesktop;
using Sweep = BrowserTabPreviewSweep;

namespace {

/// A picture of one flat grey below a white band as tall as the part a fingerprint drops.
QImage flat(int grey, QSize size = QSize(900, 700))
{
    // Premultiplied ARGB, filled with one grey so that two pictures differ only by the grey
    // chosen.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(grey, grey, grey));
    // The band is size.height() / 8 rows tall, 87 rows of the default 700, so it lies within the
    // top 22 % (154 rows) that the fingerprint drops.
    QPainter(&image).fillRect(QRect(0, 0, size.width(), size.height() / 8), Qt::white);
    return image;
}

/// Sweeps over the tabs of simulated browsers with the desktop's window captures, on the manual
/// queues. What the sweep reports on the main thread is logged with the time since `t0`.
struct SweepRun : test::BrowserTabStoreFixture {
    // Every permission is granted up front; failuresSkipTheTarget and
    // visibleTabsCapturedAsThePanelFills then revoke single ones.
    SweepRun() { desktop.permissions().setAll(true); }

    SimBrowser& browser(const SupportedBrowser& which, const QList<SimBrowser::Window>& windows)
    {
        // Any family other than chromium gets the Safari simulation.
        SimBrowser& b = which.family == BrowserScriptingFamily::chromium ? chrome(windows) : safari(windows);
        // The browser reads the scheduler's clock, so paint delays and loading deadlines run on
        // the same manual time as the logged timestamps.
        b.setTimeSource([this] { return scheduler.uptime(); });
        b.setOnEventHandled([this](const platform::AppleEvents::Event& event) {
            // A "setd" event is a tab selection (see the traffic in eventSequenceOfOneWindow) and
            // a "getd" event is a loading query; waitsForPaint compares both lists of times.
            if (event.eventID == platform::fourCharCode("setd"))
                selectedAt.append(scheduler.uptime());
            else if (event.eventID == platform::fourCharCode("getd"))
                loadingAskedAt.append(scheduler.uptime());
        });
        return b;
    }

    /// The target of tab `index` of the opened window `window` (0-based, in opening order).
    Sweep::Target target(const SupportedBrowser& which, const SimBrowser& b, int window, int index,
                         int originalTabIndex = 1)
    {
        // `window` indexes `opened`, which holds the windows of every browser in opening order, so
        // a second browser's first window is opened[1].
        const SimDesktop::OpenedBrowserWindow& w = opened[window];
        // The window must belong to `b`, because the result of find_if is dereferenced as is.
        const SimBrowser::Window scripted = *std::find_if(b.windows().cbegin(), b.windows().cend(),
                                                          [&](const SimBrowser::Window& x) { return x.id == w.id; });
        Sweep::Target t;
        t.tab.bundleIdentifier = which.bundleIdentifier;
        t.tab.windowID = QString::number(w.id);
        t.tab.tabIndex = index;
        // `index` is 1-based like the scripting tab index. QList::value gives a default tab when
        // it is out of range, so tab index 0 yields an empty title and no loading flag.
        t.tab.title = scripted.tabs.value(index - 1).name;
        t.tab.wasLoading = scripted.tabs.value(index - 1).loading;
        t.browser = which;
        t.processID = b.processID();
        // The capture uses the window server's number, not the browser's scripting id `w.id`.
        t.captureWindowID = w.window.number;
        // The tab the sweep puts back afterwards; eventSequenceOfOneWindow passes 2 and the
        // traffic ends with a selection of tab 2.
        t.originalTabIndex = originalTabIndex;
        return t;
    }

    /// The target of the presented Chrome tab `title` of `b`.
    Sweep::Target presentedTarget(const QString& title, const SimBrowser& b)
    {
        Sweep::Target t;
        // The tab must be among the store's published tabs, since the result of tab() is
        // dereferenced.
        t.tab = *tab(title);
        t.browser = Chrome;
        t.processID = b.processID();
        // Window ids are the browser's own, so two browsers can both have a window 1.
        for (const SimDesktop::OpenedBrowserWindow& w : opened) {
            const auto listed = desktop.windowServer().window(w.window.number);
            if (QString::number(w.id) == t.tab.windowID && listed && listed->ownerPID == b.processID())
                t.captureWindowID = w.window.number;
        }
        return t;
    }

    std::shared_ptr<Sweep> make(const QList<Sweep::Target>& targets)
    {
        // Holding the returned pointer in `sweep` keeps the sweep alive after make() returns.
        // Previews are requested at 720 × 450, followed by the capture, progress and finish
        // callbacks.
        sweep = Sweep::create(
            scripting, windowProvider, targets, QSizeF(720, 450),
            [this](const BrowserTab& tab, const QImage& image) {
                log.append(QStringLiteral("capture %1").arg(tab.title));
                // Times are relative to t0, so a test that calls make() directly, such as cancel,
                // must set t0 itself.
                capturedAt.append(scheduler.uptime() - t0);
                captures.append(image);
            },
            [this](const Sweep::Progress& p) {
                log.append(QStringLiteral("progress %1/%2").arg(p.completed).arg(p.total));
                // Starts at {-1, -1}, so a test can tell that no progress was ever reported.
                last = p;
            },
            [this] { log.append(QStringLiteral("finish")); });
        return sweep;
    }

    void run(const QList<Sweep::Target>& targets, double seconds = 60)
    {
        // Taken before start(), so the first selection logs as time 0.
        t0 = scheduler.uptime();
        make(targets)->start();
        // By default, 60 s on the manual clock lets each sweep here run to its end before the
        // checks.
        wait(seconds);
    }

    // The prefix becomes an anchored regular expression: "capture" keeps "capture B" and leaves
    // out "progress 1/2".
    QStringList logged(const QString& prefix) const { return log.filter(QRegularExpression("^" + prefix)); }

    /// The active tab of each window of `b`, front to back (the order they were opened in).
    static QList<int> activeTabs(const SimBrowser& b)
    {
        QList<int> tabs;
        // One entry per window, in the order of b.windows().
        for (const SimBrowser::Window& x : b.windows())
            tabs.append(x.activeTab);
        return tabs;
    }

    /// The Apple events and window captures, with the processes' and windows' numbers replaced by
    /// short names.
    QStringList traffic(const SimBrowser& b)
    {
        QStringList lines;
        // Each line is taken by value so that it can be rewritten in place.
        for (QString line : desktop.recorder().actions()) {
            if (!line.startsWith("apple-event") && !line.startsWith("capture-window"))
                continue;
            // The spaces around the pid keep it from matching digits inside other numbers.
            line.replace(QStringLiteral(" %1 ").arg(b.processID()), " pid ");
            for (int i = 0; i < opened.size(); ++i) {
                // Scripting ids ("cwin id 7") become W1, W2, … and a capture line holding only
                // that window's server number becomes "capture Wn". Both follow the order of
                // `opened`.
                line.replace(QStringLiteral("cwin id %1").arg(opened[i].id), QStringLiteral("W%1").arg(i + 1));
                line.replace(QRegularExpression(QStringLiteral("^capture-window %1$").arg(opened[i].window.number)),
                             QStringLiteral("capture W%1").arg(i + 1));
            }
            // Drops the send mode and timeout, so that the expected lines hold only the event and
            // its target.
            line.remove(" mode=0x13 timeout=30");
            lines.append(line);
        }
        return lines;
    }

    // Captured images in order, as the capture callback received them.
    std::shared_ptr<Sweep> sweep;
    QStringList log;
    QList<double> capturedAt;
    QList<QImage> captures;
    // Absolute uptimes of the selections and loading queries, unlike capturedAt, which is relative
    // to t0.
    QList<double> selectedAt;
    QList<double> loadingAskedAt;
    Sweep::Progress last{-1, -1};
    double t0 = 0;
};

// Shifts each time by `origin` and rounds it to hundredths, so that sums like 3 × 0.15 = 0.44999…
// compare equal to 0.45.
QList<double> relative(const QList<double>& times, double origin)
{
    QList<double> out;
    for (double t : times)
        out.append(std::round((t - origin) * 100) / 100);
    return out;
}

} // namespace

class TestBrowserTabPreviewSweep : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty target list still reports 0/0 progress and finishes, without sending a single Apple
    // event.
    void emptyTargetList()
    {
        SweepRun s;
        s.browser(s.Chrome, {s.window({"A", "B"})});
        s.run({});
        QCOMPARE(s.log, (QStringList{"progress 0/0", "finish"}));
        QVERIFY(s.desktop.recorder().actionsWithPrefix("apple-event").isEmpty());
    }

    // Tab A is showing; B and C are swept in that order. What each page looks like decides
    // which comparison keeps it: the window's baseline (A) until a capture is accepted, then
    // the latest accepted capture.
    void twoTargetsInOneWindow_data()
    {
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<QStringList>("captured");
        // A's grey, which is the window's baseline. Row 2: C equals the accepted B and is dropped.
        // Row 4: B is rejected, so C is still compared with the baseline.
        const int a = 60;
        QTest::newRow("both differ from what came before") << 140 << a << QStringList{"capture B", "capture C"};
        QTest::newRow("C looks like the accepted B") << 140 << 140 << QStringList{"capture B"};
        QTest::newRow("B looks like the baseline, so does C") << a << a << QStringList{};
        QTest::newRow("B looks like the baseline, C differs") << a << 200 << QStringList{"capture C"};
    }
    void twoTargetsInOneWindow()
    {
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(QStringList, captured);
        SweepRun s;
        SimBrowser::Window w = s.window({"A", "B", "C"});
        w.tabs[0].picture = flat(60);
        w.tabs[1].picture = flat(b);
        w.tabs[2].picture = flat(c);
        SimBrowser& browser = s.browser(s.Chrome, {w});
        // Tabs 2 and 3 of the only window, with the default original tab 1 (A).
        s.run({s.target(s.Chrome, browser, 0, 2), s.target(s.Chrome, browser, 0, 3)});
        QCOMPARE(s.logged("capture"), captured);
        QCOMPARE(s.log.last(), "finish");
        QCOMPARE(s.last, (Sweep::Progress{2, 2}));
        // After both steps the window is back on A.
        QCOMPARE(s.activeTabs(browser), QList<int>{1});
    }

    void eventSequenceOfOneWindow()
    {
        SweepRun s;
        // The window opens with tab 2 (B) active, so B is the baseline and both targets name 2 as
        // the tab to restore.
        SimBrowser& browser = s.browser(s.Chrome, {s.window({"A", "B", "C"}, 2)});
        s.run({s.target(s.Chrome, browser, 0, 1, 2), s.target(s.Chrome, browser, 0, 3, 2)});
        // A and C both differ from the baseline B, so both are kept.
        QCOMPARE(s.logged("capture"), (QStringList{"capture A", "capture C"}));
        const QString tab3 = "ldng of CrTb 3 of W1";
        QCOMPARE(s.traffic(browser),
                 (QStringList{"capture W1", // the baseline, once
                              "apple-event pid core/setd acTI of W1 data=1",
                              "apple-event pid core/getd ldng of CrTb 1 of W1",
                              "apple-event pid core/getd ldng of CrTb 1 of W1", "capture W1",
                              "apple-event pid core/setd acTI of W1 data=3", "apple-event pid core/getd " + tab3,
                              "apple-event pid core/getd " + tab3, "capture W1",
                              // Back to the tab that was active, once.
                              "apple-event pid core/setd acTI of W1 data=2"}));
        QCOMPARE(s.activeTabs(browser), QList<int>{2});
    }

    // Safari selects by a tab specifier ("bTab 2 of W1") rather than an index, and it is never
    // asked about loading; the sweep ends by selecting bTab 1 again.
    void safariSelectsByTabSpecifier()
    {
        SweepRun s;
        SimBrowser& browser = s.browser(s.Safari, {s.window({"A", "B"})});
        s.run({s.target(s.Safari, browser, 0, 2)});
        QCOMPARE(s.traffic(browser),
                 (QStringList{"capture W1", "apple-event pid core/setd cTab of W1 data=bTab 2 of W1", "capture W1",
                              "apple-event pid core/setd cTab of W1 data=bTab 1 of W1"}));
        QCOMPARE(s.logged("capture"), QStringList{"capture B"});
    }

    // Times after the selection, on the manual clock.
    void waitsForPaint_data()
    {
        QTest::addColumn<bool>("chromium");
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("paintDelay");
        QTest::addColumn<QList<double>>("captured");
        QTest::addColumn<QList<double>>("loadingAsked");
        QTest::newRow("Safari") << false << "" << 0.0 << QList<double>{0.6} << QList<double>{};
        // Chromium rows ask about loading every 0.15 s from the selection. The capture follows the
        // last query by 0.2 s (0.15 → 0.35, 0.6 → 0.8), or by 0.35 s once the queries stop with
        // the tab still loading (1.5 → 1.85). Safari captures at 0.6 s without any queries.
        QTest::newRow("Chromium, not loading") << true << "" << 0.0 << QList<double>{0.35} << QList<double>{0, 0.15};
        QTest::newRow("Chromium, loading until 0.55 s")
            << true << "loading 0.55" << 0.0 << QList<double>{0.8} << QList<double>{0, 0.15, 0.3, 0.45, 0.6};
        QTest::newRow("Chromium, loading on and on")
            << true << "loading" << 0.0 << QList<double>{1.85}
            << QList<double>{0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 1.05, 1.2, 1.35, 1.5};
        // A tab that starts loading only on selection is asked once and never captured.
        QTest::newRow("Chromium, selection wakes a hibernated tab")
            << true << "hibernated" << 0.0 << QList<double>{} << QList<double>{0};
        // A 0.7 s paint delay moves the capture 0.5 s later than without it (0.35 → 0.85, Safari
        // 0.6 → 1.1), after one retry. A 2 s delay outlasts that retry, so nothing is kept.
        QTest::newRow("painted late: retried once")
            << true << "" << 0.7 << QList<double>{0.85} << QList<double>{0, 0.15};
        QTest::newRow("painted too late: nothing") << true << "" << 2.0 << QList<double>{} << QList<double>{0, 0.15};
        QTest::newRow("Safari painted late") << false << "" << 0.7 << QList<double>{1.1} << QList<double>{};
    }
    void waitsForPaint()
    {
        QFETCH(bool, chromium);
        QFETCH(QString, state);
        QFETCH(double, paintDelay);
        QFETCH(QList<double>, captured);
        QFETCH(QList<double>, loadingAsked);
        SweepRun s;
        const SupportedBrowser which = chromium ? s.Chrome : s.Safari;
        SimBrowser::Window w = s.window({"A", "B"});
        w.tabs[0].picture = flat(60);
        w.tabs[1].picture = flat(180);
        // "loading" keeps B loading with no end; "loading 0.55" ends it 0.55 s after now;
        // "hibernated" makes B load for 3 s once it is selected.
        if (state.startsWith("loading")) {
            w.tabs[1].loading = true;
            if (state.contains(' '))
                w.tabs[1].loadingUntil = s.scheduler.uptime() + state.section(' ', 1).toDouble();
        } else if (state == "hibernated") {
            w.tabs[1].loadsWhenSelected = 3.0;
        }
        SimBrowser& browser = s.browser(which, {w});
        browser.setPaintDelay(paintDelay);
        s.run({s.target(which, browser, 0, 2)});
        QVERIFY(!s.selectedAt.isEmpty());
        const double selected = s.selectedAt.first() - s.t0;
        // The selection is sent at once, at time 0.
        QCOMPARE(selected, 0.0);
        // capturedAt is already relative to t0, so it takes origin 0; loadingAskedAt holds
        // uptimes, so it is shifted by t0.
        QCOMPARE(relative(s.capturedAt, 0), captured);
        QCOMPARE(relative(s.loadingAskedAt, s.t0), loadingAsked);
        QCOMPARE(s.last, (Sweep::Progress{1, 1}));
        QCOMPARE(s.activeTabs(browser), QList<int>{1});
    }

    // Two windows, W1 (A, B) and W2 (C, D), each swept once; the cancel comes once both have
    // been selected (after 0.4 s), before the end, or after the end.
    void cancel_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("keep");
        QTest::addColumn<int>("cancels");
        QTest::addColumn<QList<int>>("activeTabs");
        QTest::addColumn<QStringList>("log");
        // The log of a sweep that ran both windows to the end, before "finish".
        const QStringList twoCaptured{"progress 0/2", "capture B", "progress 1/2", "capture D", "progress 2/2"};
        // Keeping W2 leaves it on its swept tab 2 while W1 goes back to 1. A midway cancel logs no
        // "finish", only the completion.
        QTest::newRow("keeping W2") << "midway"
                                    << "W2" << 1 << QList<int>{1, 2}
                                    << QStringList{"progress 0/2", "capture B", "progress 1/2", "done"};
        QTest::newRow("keeping nothing") << "midway"
                                         << "" << 1 << QList<int>{1, 1}
                                         << QStringList{"progress 0/2", "capture B", "progress 1/2", "done"};
        // Each cancel call runs its own completion, so "done" appears twice.
        QTest::newRow("twice") << "midway"
                               << "W2" << 2 << QList<int>{1, 2}
                               << QStringList{"progress 0/2", "capture B", "progress 1/2", "done", "done"};
        QTest::newRow("before the first step ran")
            << "at once"
            << "" << 1 << QList<int>{1, 1} << QStringList{"progress 0/2", "done"};
        // Once finished, the windows are already restored: the key has nothing left to keep, yet
        // the completion still runs.
        QTest::newRow("after the finish")
            << "after"
            << "W1" << 1 << QList<int>{1, 1} << twoCaptured + QStringList{"finish", "done"};
    }
    void cancel()
    {
        QFETCH(QString, when);
        QFETCH(QString, keep);
        QFETCH(int, cancels);
        QFETCH(QList<int>, activeTabs);
        QFETCH(QStringList, log);
        SweepRun s;
        SimBrowser& browser = s.browser(s.Chrome, {s.window({"A", "B"}), s.window({"C", "D"})});
        // make() is called directly here, so t0 is set by hand.
        s.t0 = s.scheduler.uptime();
        auto sweep = s.make({s.target(s.Chrome, browser, 0, 2), s.target(s.Chrome, browser, 1, 2)});
        sweep->start();
        // After 0.4 s both windows have been selected (see the comment above cancel_data).
        if (when == "midway")
            s.wait(0.4);
        else if (when == "after")
            s.wait(10);
        // The key is "bundle|window id"; "W2" maps through its digit to opened[1]. An empty `keep`
        // gives no key, and every window is put back.
        const std::optional<QString> key = keep.isEmpty()
            ? std::nullopt
            : std::optional<QString>(
                QStringLiteral("%1|%2").arg(s.Chrome.bundleIdentifier).arg(s.opened[keep.back().digitValue() - 1].id));
        for (int i = 0; i < cancels; ++i)
            sweep->cancel(key, [&s] { s.log.append("done"); });
        s.wait(10);
        QCOMPARE(s.log, log);
        QCOMPARE(s.activeTabs(browser), activeTabs);
    }

    // The first target fails; the second, in another browser, is still captured, and progress
    // counts both.
    void failuresSkipTheTarget_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("captured");
        // Every fault in this loop affects only the Chrome target, so only D, the Safari target,
        // is captured.
        for (const char* fault : {"process gone", "window id abc", "tab index 0", "automation refused", "time-out"})
            QTest::newRow(fault) << fault << QStringList{"capture D"};
        // Without Screen Recording neither target is captured, yet progress still counts both and
        // the sweep finishes.
        QTest::newRow("no screen recording") << "no screen recording" << QStringList{};
    }
    void failuresSkipTheTarget()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, captured);
        SweepRun s;
        SimBrowser& failing = s.browser(s.Chrome, {s.window({"A", "B"})});
        // `opened` spans both browsers, so Safari's window is opened[1], which is why the second
        // target passes window 1.
        SimBrowser& other = s.browser(s.Safari, {s.window({"C", "D"})});
        Sweep::Target first = s.target(s.Chrome, failing, 0, 2);
        const Sweep::Target second = s.target(s.Safari, other, 1, 2);
        if (fault == "process gone")
            s.desktop.workspace().terminate(failing.processID());
        else if (fault == "window id abc")
            first.tab.windowID = "abc";
        else if (fault == "tab index 0")
            first.tab.tabIndex = 0;
        else if (fault == "automation refused")
            s.desktop.appleEvents().setAutomation(failing.processID(), sim::SimAppleEvents::Automation::refused);
        else if (fault == "time-out")
            s.desktop.appleEvents().setSendError(failing.processID(), platform::AppleEvents::errAETimeout);
        else if (fault == "no screen recording")
            s.desktop.permissions().setScreenRecording(false);
        s.run({first, second});
        QCOMPARE(s.logged("capture"), captured);
        QCOMPARE(s.last, (Sweep::Progress{2, 2}));
        QCOMPARE(s.log.last(), "finish");
        // Both browsers end on tab 1, including the failing one.
        QCOMPARE(s.activeTabs(failing), QList<int>{1});
        QCOMPARE(s.activeTabs(other), QList<int>{1});
    }

    // The store's sweep over B (W1) and D (W2, beside W1) of a presentation, stopped once both
    // windows were selected; every stop but a switch's puts both back, a close goes out only after.
    void storeStopsTheSweep_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QList<int>>("activeTabs");
        QTest::newRow("a new presentation") << "prepare" << QList<int>{1, 1};
        QTest::newRow("the presentation ends") << "finish" << QList<int>{1, 1};
        QTest::newRow("monitoring stops") << "stop monitoring" << QList<int>{1, 1};
        QTest::newRow("a switch to W2's tab C") << "switch" << QList<int>{1, 2};
        QTest::newRow("a switch to another browser's tab") << "switch elsewhere" << QList<int>{1, 1};
        QTest::newRow("a close of W1's tab A") << "close" << QList<int>{1, 1};
    }
    void storeStopsTheSweep()
    {
        QFETCH(QString, stop);
        QFETCH(QList<int>, activeTabs);
        SweepRun s;
        // Lets prepare() plan a background sweep, here over B and D.
        s.backgroundCapture = true;
        SimBrowser::Window beside = s.window({"C", "D"}, 1, {"13", "14"});
        beside.bounds.moveLeft(1010);
        SimBrowser& browser = s.browser(s.Chrome, {s.window({"A", "B"}, 1, {"11", "12"}), beside});
        s.store->prepare();
        s.settle();
        // Planned but not yet run: 0 of 2.
        QCOMPARE(s.store->sweepProgress(), (Sweep::Progress{0, 2}));
        s.wait(0.4);
        // By 0.4 s both windows show their targets and B has been captured, so one step is
        // counted.
        QCOMPARE(s.activeTabs(browser), (QList<int>{2, 2}));
        QCOMPARE(s.store->sweepProgress(), (Sweep::Progress{1, 2}));
        QVERIFY(s.store->previewCache().hasCapture(*s.tab("B")));
        // Cleared so that the close check below sees only the events sent after the stop.
        s.desktop.recorder().clear();
        // A new presentation would plan a sweep of its own.
        s.backgroundCapture = false;

        if (stop == "prepare") {
            s.store->prepare();
        } else if (stop == "finish") {
            s.store->finishPresentation();
        } else if (stop == "stop monitoring") {
            s.store->startMonitoring();
            s.store->stopMonitoring();
        } else if (stop == "switch") {
            s.store->prepareToActivate(*s.tab("C"));
        } else if (stop == "switch elsewhere") {
            BrowserTab elsewhere = *s.tab("C");
            elsewhere.bundleIdentifier = s.Safari.bundleIdentifier;
            s.store->prepareToActivate(elsewhere);
        } else if (stop == "close") {
            s.store->close(s.tab("A")->id);
        }
        // Any of these stops drops the sweep at once, and the later wait does not bring it back.
        QCOMPARE(s.store->sweepProgress(), std::nullopt);
        s.wait(10);
        QCOMPARE(s.store->sweepProgress(), std::nullopt);
        // D was never captured, so the stop came before the second step finished.
        QVERIFY(!s.store->previewCache().hasCapture(*s.tab("D")));
        if (stop == "close") {
            const QStringList events = s.desktop.recorder().actionsWithPrefix("apple-event");
            const qsizetype closing = events.indexOf(QRegularExpression(".*core/clos.*"));
            // The close must go out after the last selection, that is, after the windows were put
            // back.
            QVERIFY2(closing > events.lastIndexOf(QRegularExpression(".*core/setd.*")), qPrintable(events.join('\n')));
            QCOMPARE(browser.windows().first().tabs.size(), 1);
            QCOMPARE(browser.windows().first().tabs.first().name, "B");
            // With A closed, B is now W1's tab 1, so the expected tabs are rewritten.
            activeTabs = {1, 1};
        }
        QCOMPARE(s.activeTabs(browser), activeTabs);
    }

    // The sweep has selected C in W1 (A, B hibernated, C) when the user switches to C: W1 stays
    // on C, unless C has moved to W2 meanwhile, when W1 goes back to the tab it showed before the
    // sweep.
    void switchPutsTheKeptWindowBack_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QList<int>>("activeTabs");
        QTest::newRow("tab in place") << false << QList<int>{3, 1};
        // W2 comes in front on C.
        QTest::newRow("tab moved to W2") << true << QList<int>{2, 1};
    }
    void switchPutsTheKeptWindowBack()
    {
        QFETCH(bool, moved);
        QFETCH(QList<int>, activeTabs);
        SweepRun s;
        s.backgroundCapture = true;
        SimBrowser::Window first = s.window({"A", "B", "C"}, 1, {"11", "12", "13"});
        // B loads only when it is selected, so the sweep's single target is C.
        first.tabs[1].loadsWhenSelected = 1;
        SimBrowser& browser = s.browser(s.Chrome, {first, s.window({"D"}, 1, {"14"})});
        s.store->prepare();
        s.settle();
        const Sweep::Target target = s.presentedTarget("C", browser);
        QCOMPARE(s.store->sweepProgress(), (Sweep::Progress{0, 1}));
        s.wait(0.2);
        // After 0.2 s the sweep has W1 on C (tab 3).
        QCOMPARE(SweepRun::activeTabs(browser), (QList<int>{3, 1}));
        s.store->prepareToActivate(target.tab);
        if (moved) {
            SimBrowser::Tab c;
            // Moves C out of W1 between prepareToActivate and activate. W1 falls back to tab 2,
            // since its active tab 3 is gone.
            browser.updateWindow(s.opened[0].id, [&](SimBrowser::Window& w) {
                c = w.tabs.takeLast();
                w.activeTab = 2;
            });
            browser.updateWindow(s.opened[1].id, [&](SimBrowser::Window& w) { w.tabs.append(c); });
        }
        QVERIFY(s.store->activate(target.tab));
        s.wait(2);
        // Windows are listed front to back, so {2, 1} reads W2 in front on C and W1 back on A.
        QCOMPARE(SweepRun::activeTabs(browser), activeTabs);
    }

    // The sweep captures B of W1 (A, B, C hibernated); C shows B's address, and so does Safari's
    // tab E. B's capture replaces what C had in the cache when the panel opened.
    void sweepCapturesReachTheCards_data()
    {
        QTest::addColumn<QString>("cachedForC");
        QTest::newRow("nothing") << "";
        QTest::newRow("a page image") << "page";
        QTest::newRow("an icon") << "icon";
    }
    void sweepCapturesReachTheCards()
    {
        QFETCH(QString, cachedForC);
        SweepRun s;
        SimBrowser::Window w = s.window({"A", "B", "C"}, 1, {"11", "12", "13"});
        // C shares B's URL and loads only when selected, so the sweep targets B alone; E in Safari
        // shares that URL too.
        w.tabs[2].url = w.tabs[1].url;
        w.tabs[2].loadsWhenSelected = 1;
        s.browser(s.Chrome, {w});
        SimBrowser::Window other = s.window({"E"});
        other.tabs[0].url = w.tabs[1].url;
        s.browser(s.Safari, {other});
        s.store->prepare();
        s.settle();
        BrowserTabPreviewCache& cache = s.store->previewCache();
        // The first prepare ran without background capture; the cached web preview goes under C's
        // URL key before the sweep is planned.
        if (!cachedForC.isEmpty())
            cache.storeWebPreview(flat(90),
                                  cachedForC == "page" ? BrowserTabPreviewCache::WebKind::pageImage
                                                       : BrowserTabPreviewCache::WebKind::icon,
                                  *s.tab("C")->urlPreviewKey());
        s.backgroundCapture = true;
        s.store->prepare();
        s.settle();
        QCOMPARE(s.store->sweepProgress(), (Sweep::Progress{0, 1}));

        int published = 0;
        // Counted from here, so only what the sweep publishes is seen.
        QObject::connect(s.store.get(), &BrowserTabStore::previewsChanged, [&] { ++published; });
        s.wait(5);

        const QHash<QString, BrowserTabPreview> previews = s.store->previews();
        // B's capture is published exactly once, and C shows the same image through the URL it
        // shares with B.
        QCOMPARE(published, 1);
        QVERIFY(previews.contains(s.tab("B")->id));
        const BrowserTabPreview b = previews.value(s.tab("B")->id);
        QCOMPARE(b.kind, BrowserTabPreview::Kind::capture);
        const BrowserTabPreview c = previews.value(s.tab("C")->id);
        QCOMPARE(c.kind, BrowserTabPreview::Kind::capture);
        QCOMPARE(c.image, b.image);
        // Safari's E and Chrome's A show their own visible captures, never B's.
        QVERIFY(previews.value(s.tab("E")->id).image != b.image);
        QVERIFY(previews.value(s.tab("A")->id).image != b.image);
    }

    // W1 (A active, B) is on screen, W2 (C active, D) is not: only A is captured as it is
    // seen, and only with Screen Recording access.
    void visibleTabsCapturedAsThePanelFills_data()
    {
        QTest::addColumn<bool>("access");
        QTest::addColumn<QStringList>("captured");
        QTest::newRow("access granted") << true << QStringList{"A"};
        QTest::newRow("no Screen Recording access") << false << QStringList{};
    }
    void visibleTabsCapturedAsThePanelFills()
    {
        QFETCH(bool, access);
        QFETCH(QStringList, captured);
        SweepRun s;
        s.browser(s.Chrome, {s.window({"A", "B"}), s.window({"C", "D"})});
        // W2 is off screen, so only W1's active tab A can be captured as the panel fills.
        s.desktop.windowServer().setOnscreen(s.opened[1].window.number, false);
        s.desktop.permissions().setScreenRecording(access);
        s.store->prepare();
        // Settles and runs the capture queue until a pass runs nothing, so every queued capture
        // has finished.
        do
            s.settle();
        while (s.store->captureQueue().runAll() > 0);
        QStringList shown;
        for (const BrowserTab& tab : s.store->tabs())
            if (s.store->previews().value(tab.id).kind == BrowserTabPreview::Kind::capture
                && s.store->previews().contains(tab.id))
                shown.append(tab.title);
        QCOMPARE(shown, captured);
        // The cache holds a capture exactly for the tabs shown with one.
        for (const char* title : {"A", "B", "C", "D"})
            QCOMPARE(s.store->previewCache().hasCapture(*s.tab(title)), captured.contains(QString(title)));
    }

    void fingerprintDropsTheTopRows()
    {
        // 10 rows: the top 2 (10 × 0.22 = 2.2) are dropped, the third is kept.
        for (const int distinctRow : {1, 2}) {
            QImage image(32, 10, QImage::Format_RGB32);
            image.fill(QColor(100, 100, 100));
            // Rows above `distinctRow` are black and dropped along with it. For distinctRow 2, the
            // white row 2 survives and breaks the uniform grey.
            for (int y = 0; y <= distinctRow; ++y)
                for (int x = 0; x < 32; ++x)
                    image.setPixelColor(x, y, y == distinctRow ? Qt::white : Qt::black);
            const Sweep::Fingerprint print = Sweep::fingerprint(image);
            // The fingerprint has 192 entries whatever the image size; a 5 × 1 image gives 192
            // too, and a null image gives an empty print.
            QCOMPARE(print.size(), 192);
            // Uniform means every entry equals the first.
            const bool uniform = print.count(print.front()) == print.size();
            QCOMPARE(uniform, distinctRow == 1);
        }
        QVERIFY(Sweep::fingerprint(QImage()).isEmpty());
        QImage line(5, 1, QImage::Format_RGB32);
        line.fill(Qt::gray);
        QCOMPARE(Sweep::fingerprint(line).size(), 192);
    }

    void similarity_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("similar");
        QTest::newRow("one page captured at two sizes") << "page News"
                                                        << "page News small" << true;
        QTest::newRow("two pages") << "page News"
                                   << "page Mail" << false;
        QTest::newRow("one page under two toolbars") << "flat 80"
                                                     << "flat 80 toolbar" << true;
        QTest::newRow("greys 1 apart") << "flat 80"
                                       << "flat 81" << true;
        QTest::newRow("greys 3 apart") << "flat 80"
                                       << "flat 83" << false;
        QTest::newRow("empty first") << ""
                                     << "flat 80" << false;
        QTest::newRow("empty both") << ""
                                    << "" << false;
        QTest::newRow("different lengths") << "flat 80"
                                           << "short" << false;
    }
    void similarity()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, similar);
        const auto make = [](const QString& what) -> Sweep::Fingerprint {
            if (what.isEmpty())
                return {};
            // 100 entries against a full print's 192, so two lengths never count as similar.
            if (what == "short")
                return Sweep::Fingerprint(100, char(80));
            if (what.startsWith("page")) {
                SimBrowser::Tab tab;
                tab.name = what.section(' ', 1, 1);
                // The simulated page is drawn from the tab's name, at full or small size.
                return Sweep::fingerprint(
                    SimBrowser::tabPicture(tab, what.endsWith("small") ? QSize(720, 450) : QSize(1440, 900)));
            }
            QImage image = flat(what.section(' ', 1, 1).toInt());
            if (what.endsWith("toolbar"))
                QPainter(&image).fillRect(QRect(0, 0, 900, 140), Qt::darkBlue);
            return Sweep::fingerprint(image);
        };
        QCOMPARE(Sweep::isSimilar(make(first), make(second)), similar);
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabPreviewSweep)
#include "tst_browsertabpreviewsweep.moc"
