/*
 * Exercises BrowserTabScripting against a simulated desktop. Each test builds its own fixture and
 * launches a SimBrowser of the Chromium or Safari family. It fills the browser with windows and
 * tabs, then reads them back through snapshot, frontTabActivity, isLoading, perform or
 * automationPermission. The fixture records every Apple event sent as one text line, so tests
 * check both the parsed BrowserScriptWindow values and the number of events each read cost.
 * Scripting calls go through the fixture's snapshot and onQueue helpers, because a call made
 * outside the scripting queue kills the process. The static helpers parseWindows and
 * windowReference are fed hand-built descriptors directly.
 */
#include "base/ManualScheduler.h"
#include "base/QtScheduler.h"
#include "base/WorkQueue.h"
#include "platform/sim/SimDesktop.h"
#include "support/BrowserScriptingFixture.h"
#include "tabs/BrowserTabScripting.h"
#include "tabs/BrowserTabSnapshotBuilder.h"

#include <QProcess>
#include <QTest>

#include <system_error>

using namespace quillora;
using platform::AppleEventDescriptor;
using platform::AppleEvents;
using platform::fourCharCode;
using sim::SimBrowser;
using Permission = BrowserTabScripting::AutomationPermission;
using Windows = QList<BrowserScriptWindow>;
using SnapshotResult = BrowserTabScriptingResult<Windows>;
using ActivityResult = BrowserTabScriptingResult<BrowserTabActivity>;

// These registrations let the types serve as QFETCH column types and travel inside QVariant; the
// error column of browserChangesWhileRead depends on this.
Q_DECLARE_METATYPE(platform::AppleEventDescriptor)
Q_DECLARE_METATYPE(quillora::BrowserTabScriptingError)
Q_DECLARE_METATYPE(quillora::BrowserTabScripting::AutomationPermission)
Q_DECLARE_METATYPE(quillora::SupportedBrowser)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QRectF>)
Q_DECLARE_METATYPE(ActivityResult)

namespace QTest {
// QCOMPARE prints a mismatching error through this specialization, showing its kind as an integer
// and its code, so failed(-1712) and automationDenied() differ in the test log.
template <>
char* toString(const BrowserTabScriptingError& error)
{
    // QTest frees the returned string with delete[], so the text is copied with qstrdup rather
    // than pointing into the temporary QByteArray.
    return qstrdup(QStringLiteral("kind %1 code %2").arg(int(error.kind)).arg(error.code).toUtf8().constData());
}
// Flattens every per-tab list into comma-joined text, so a failing comparison shows which list
// lost or shifted an element.
template <>
char* toString(const BrowserScriptWindow& w)
{
    QStringList urls;
    for (const auto& url : w.urls)
        urls.append(url.value_or(QStringLiteral("(none)")));
    QStringList flags;
    // Loading flags print as 1 and 0, one per tab, in tab order.
    for (bool loading : w.loadingStates)
        flags.append(loading ? QStringLiteral("1") : QStringLiteral("0"));
    QStringList pids;
    for (auto pid : w.contentProcessIDs)
        pids.append(QString::number(pid));
    // Bounds print as x,y followed by width x height, which matches the QRectF the parser builds
    // rather than the raw edges of the reply.
    const QString text =
        QStringLiteral("id %1 bounds %2,%3 %4x%5 active %6 ids [%7] titles [%8] urls [%9] private %10 app %11 "
                       "loading [%12] pids [%13]")
            .arg(w.id)
            .arg(w.bounds.x())
            .arg(w.bounds.y())
            .arg(w.bounds.width())
            .arg(w.bounds.height())
            .arg(w.activeTabIndex)
            .arg(w.tabIDs.join(','), w.titles.join(','), urls.join(','))
            .arg(w.isPrivate)
            .arg(w.isApp)
            .arg(flags.join(','), pids.join(','));
    // qstrdup hands QTest a heap copy because text goes away when the function returns.
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

namespace {

// The two browsers used throughout, one per scripting family; their bundle identifiers must match
// the simulated process exactly, as the case-change row of targetsThatAreNotTheBrowser shows.
const SupportedBrowser Chrome{QStringLiteral("com.google.Chrome"), BrowserScriptingFamily::chromium};
const SupportedBrowser Safari{QStringLiteral("com.apple.Safari"), BrowserScriptingFamily::safari};

// A descriptor of type "msng", used as the reply wherever a test wants a property to come back as
// missing value instead of data.
const AppleEventDescriptor missingValue = AppleEventDescriptor::typeCode(fourCharCode("msng"));

// The URL defaults to absent and the id to empty text; the Safari tests leave the id empty.
SimBrowser::Tab tab(const QString& name, std::optional<QString> url = std::nullopt, const QString& id = {})
{
    SimBrowser::Tab t;
    t.name = name;
    t.url = std::move(url);
    t.id = id;
    return t;
}

// Builds a list of 32-bit integer descriptors, the shape used for bounds replies and hand-made
// windows.
AppleEventDescriptor numbers(std::initializer_list<qint32> values)
{
    std::vector<AppleEventDescriptor> items;
    for (qint32 v : values)
        items.push_back(AppleEventDescriptor::int32(v));
    return AppleEventDescriptor::list(std::move(items));
}

using Fixture = test::BrowserScriptingFixture;

/// Apple events whose Automation test answers a chosen status, for the permission table.
struct FixedPermission final : AppleEvents {
    // This status is returned by every permission query; the default noErr means granted.
    platform::OSStatus status = noErr;
    // Every send fails with procNotFound, so only the permission query can give these tests a
    // meaningful answer.
    SendResult send(const Event&, qint32, double) override { return {procNotFound, {}}; }
    platform::OSStatus determinePermissionToAutomateTarget(const AppleEventDescriptor&, quint32, quint32, bool) override
    {
        return status;
    }
};

} // namespace

// The tests share no state: each one creates its own fixture or desktop, so event logs, windows
// and queues start empty.
class TestBrowserTabScripting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A call from outside the scripting queue stops the process. The check runs in a child copy
    // of this test, which must die with the message.
    void callOffTheQueueStopsTheProcess()
    {
        // The child takes this branch and calls snapshot on the test thread instead of the queue;
        // if it reached the return, the parent would see a normal exit and fail.
        if (qEnvironmentVariableIsSet("QUILLORA_SCRIPTING_OFF_QUEUE")) {
            Fixture f;
            f.scripting.snapshot(Chrome, 1);
            return;
        }
        // Merged channels put the fatal message from stderr into readAll below.
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        auto environment = QProcessEnvironment::systemEnvironment();
        // The variable is only added to the child's copy of the environment, so the parent keeps
        // running the normal branch.
        environment.insert(QStringLiteral("QUILLORA_SCRIPTING_OFF_QUEUE"), QStringLiteral("1"));
        // The death is expected: no debugger backtrace, no core file.
        environment.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QTEST_DISABLE_CORE_DUMP"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Passing this function's name runs only this test in the child copy of the binary.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("callOffTheQueueStopsTheProcess")});
        // The 30-second bound makes a hung child fail the test instead of blocking the run.
        QVERIFY(child.waitForFinished(30000));
        // A fatal check aborts, so the child must end with CrashExit and not with a normal
        // non-zero exit code.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(child.readAll().contains("must run on the scripting queue"));
    }

    void aChromiumWindowAsRead()
    {
        Fixture f;
        auto& browser = f.launch(Chrome);
        SimBrowser::Window window;
        window.id = 7;
        window.bounds = QRect(10, 40, 800, 500);
        // Tab indexes are 1-based: 2 names the second tab, and frontTabActivity below fails for
        // index 0.
        window.activeTab = 2;
        // Each tab covers one URL shape: a real address, none, empty text, the literal text
        // "missing value", a null reply, and a padded title.
        window.tabs = {tab("Mail", "https://mail.example.com/", "11"),
                       tab("New Tab", std::nullopt, "12"),
                       tab("Blank", "", "13"),
                       tab("Odd", "missing value", "14"),
                       tab("Null", "x", "15"),
                       tab(" Padded ", "https://example.com/", "16")};
        // Tab "Null" has URL "x" in the model, but its URL reply is replaced by the null
        // descriptor, so the parser only ever sees null.
        window.tabs[4].replies.insert(fourCharCode("URL "), AppleEventDescriptor::null());
        // Only the last tab is loading, so a shifted list would show up as a wrong position in
        // loadingStates.
        window.tabs[5].loading = true;
        browser.addWindow(window);

        const auto result = f.snapshot(Chrome, browser.processID());
        QVERIFY(result.hasValue());
        BrowserScriptWindow expected;
        expected.id = QStringLiteral("7");
        expected.bounds = QRectF(10, 40, 800, 500);
        expected.activeTabIndex = 2;
        // Chromium tab ids come back as text, one per tab, in tab order.
        expected.tabIDs = {"11", "12", "13", "14", "15", "16"};
        // Titles are not trimmed: " Padded " keeps both spaces.
        expected.titles = {"Mail", "New Tab", "Blank", "Odd", "Null", " Padded "};
        // "missing value" as a value, as text, the empty text and the null descriptor: no address.
        expected.urls = {
            QStringLiteral("https://mail.example.com/"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("https://example.com/")};
        expected.loadingStates = {false, false, false, false, false, true};
        QCOMPARE(result.value(), Windows{expected});

        // One event for the window list and one per item, whatever the number of tabs.
        const QString line = QStringLiteral("apple-event %1 core/getd %2 mode=0x13 timeout=30");
        // Every expected line carries the simulated browser's process id; mode=0x13 and timeout=30
        // are the same for each read.
        const auto pid = browser.processID();
        // Nine events: the window list, then eight reads of window 7. The per-tab properties use
        // "every CrTb", so one event covers all six tabs.
        QCOMPARE(
            f.events(),
            (QStringList{line.arg(pid).arg("every cwin"), line.arg(pid).arg("ID of cwin id 7"),
                         line.arg(pid).arg("pbnd of cwin id 7"), line.arg(pid).arg("acTI of cwin id 7"),
                         line.arg(pid).arg("ID of every CrTb of cwin id 7"),
                         line.arg(pid).arg("pnam of every CrTb of cwin id 7"),
                         line.arg(pid).arg("URL of every CrTb of cwin id 7"), line.arg(pid).arg("mode of cwin id 7"),
                         line.arg(pid).arg("ldng of every CrTb of cwin id 7")}));
    }

    void chromiumWindowModes_data()
    {
        // Each row pairs a mode text with an error code. The code is set on both the "mode" and
        // "ldng" reads, so the two optional reads fail or succeed together.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("modeError");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("isApp");
        QTest::newRow("normal") << "normal" << 0 << false << false;
        // The mode is compared without regard to letter case.
        QTest::newRow("private in any letter case") << "InCoGnito" << 0 << true << false;
        QTest::newRow("app") << "app" << 0 << false << true;
        // A mode that is neither private nor app sets neither flag.
        QTest::newRow("unknown") << "kiosk" << 0 << false << false;
        // When an optional read fails, by -1728 or by -1712, both flags stay false and the window
        // is still returned, not dropped.
        QTest::newRow("a browser without the property") << "incognito" << -1728 << false << false;
        QTest::newRow("a read that fails otherwise") << "app" << -1712 << false << false;
    }

    void chromiumWindowModes()
    {
        QFETCH(QString, mode);
        QFETCH(int, modeError);
        QFETCH(bool, isPrivate);
        QFETCH(bool, isApp);
        Fixture f;
        auto& browser = f.launch(Chrome);
        SimBrowser::Window window;
        window.mode = mode;
        window.tabs = {tab("One", "https://one.example/")};
        window.tabs[0].loading = true;
        browser.addWindow(window);
        // Rows with 0 read normally, as the normal, private and app rows show by getting their
        // flags.
        browser.setReadError(fourCharCode("mode"), modeError);
        browser.setReadError(fourCharCode("ldng"), modeError);

        const auto result = f.snapshot(Chrome, browser.processID());
        QVERIFY(result.hasValue());
        QCOMPARE(result.value().size(), 1);
        QCOMPARE(result.value()[0].isPrivate, isPrivate);
        QCOMPARE(result.value()[0].isApp, isApp);
        // "ldng" is optional like "mode": without it the window has no loading flags.
        QCOMPARE(result.value()[0].loadingStates, modeError == 0 ? QList<bool>{true} : QList<bool>{});
    }

    void safariWindows_data()
    {
        // One row reads the content processes; the other makes the "wpid" read fail with -1728.
        QTest::addColumn<bool>("hasContentProcesses");
        QTest::newRow("with wpid") << true;
        QTest::newRow("a version without wpid") << false;
    }

    void safariWindows()
    {
        QFETCH(bool, hasContentProcesses);
        Fixture f;
        auto& browser = f.launch(Safari);
        SimBrowser::Window window;
        window.id = 31;
        window.bounds = QRect(0, 25, 1200, 800);
        window.activeTab = 2;
        // Safari tabs are built without ids, so the expected window has no tabIDs and no
        // loadingStates.
        window.tabs = {tab("Start", "https://start.example/"), tab("Docs", "https://docs.example/")};
        window.tabs[0].contentProcessID = 901;
        window.tabs[1].contentProcessID = 902;
        browser.addWindow(window);
        // The failing read only empties contentProcessIDs; the window and its other lists are
        // kept.
        if (!hasContentProcesses)
            browser.setReadError(fourCharCode("wpid"), -1728);

        const auto result = f.snapshot(Safari, browser.processID());
        QVERIFY(result.hasValue());
        BrowserScriptWindow expected;
        expected.id = QStringLiteral("31");
        expected.bounds = QRectF(0, 25, 1200, 800);
        expected.activeTabIndex = 2;
        expected.titles = {"Start", "Docs"};
        expected.urls = {QStringLiteral("https://start.example/"), QStringLiteral("https://docs.example/")};
        if (hasContentProcesses)
            expected.contentProcessIDs = {901, 902};
        QCOMPARE(result.value(), Windows{expected});
        // The window list plus six reads for the one window, whether or not the wpid read fails.
        QCOMPARE(f.events().size(), 1 + 6);
        // The Safari read of "pidx" must appear in exactly this form, addressed by window id 31.
        QVERIFY(f.events().contains(QStringLiteral("apple-event %1 core/getd pidx of cTab of cwin id 31 mode=0x13 "
                                                   "timeout=30")
                                        .arg(browser.processID())));
    }

    // The cost does not grow with the tabs: 1 + 6 events per Safari window, 1 + 8 per Chromium one.
    void snapshotCost_data()
    {
        // Each row gives a browser, a window count and the total number of events expected.
        QTest::addColumn<SupportedBrowser>("browser");
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("events");
        // With no windows only the window list itself is read.
        QTest::newRow("no windows") << Chrome << 0 << 1;
        QTest::newRow("Safari") << Safari << 3 << 1 + 3 * 6;
        QTest::newRow("Chromium") << Chrome << 3 << 1 + 3 * 8;
    }

    void snapshotCost()
    {
        QFETCH(SupportedBrowser, browser);
        QFETCH(int, windows);
        QFETCH(int, events);
        Fixture f;
        auto& sim = f.launch(browser);
        // Window w gets w*7+1 tabs, so 1, 8 and 15 tabs. Chromium still costs 1 + 3*8 = 25 events
        // and Safari 1 + 3*6 = 19.
        for (int w = 0; w < windows; ++w) {
            SimBrowser::Window window;
            for (int t = 0; t <= w * 7; ++t)
                window.tabs.append(tab(QStringLiteral("Tab %1").arg(t), QStringLiteral("https://t%1.example/").arg(t)));
            sim.addWindow(window);
        }
        const auto result = f.snapshot(browser, sim.processID());
        QVERIFY(result.hasValue());
        QCOMPARE(result.value().size(), windows);
        for (int w = 0; w < windows; ++w)
            QCOMPARE(result.value()[w].titles.size(), w * 7 + 1);
        QCOMPARE(f.events().size(), events);
    }

    // How each shape of a "pbnd" reply ends: the same rectangle, the window left out when it is
    // parsed (it was read in full), or skipped while it is read (its reads stop at the bounds).
    void bounds_data()
    {
        QTest::addColumn<AppleEventDescriptor>("reply");
        QTest::addColumn<std::optional<QRectF>>("bounds");
        QTest::addColumn<int>("events");

        // List replies give left, top, right, bottom: {10, 40, 810, 540} becomes width 810−10 =
        // 800 and height 540−40 = 500.
        const std::optional<QRectF> rect = QRectF(10, 40, 800, 500);
        // The window list, eight reads of the odd window and eight of the plain one.
        const int full = 1 + 8 + 8;
        // The odd window's reads stop after its id and bounds (2 events), then the plain window's
        // eight follow.
        const int skipped = 1 + 2 + 8;
        QTest::newRow("list") << numbers({10, 40, 810, 540}) << rect << full;
        QTest::newRow("QuickDraw rectangle") << SimBrowser::quickDrawRectangle(QRect(10, 40, 800, 500)) << rect << full;
        // Negative edges, such as a window on a display left of the main one, keep their sign.
        QTest::newRow("negative QuickDraw edges") << SimBrowser::quickDrawRectangle(QRect(-1700, -30, 500, 400))
                                                  << std::optional<QRectF>(QRectF(-1700, -30, 500, 400)) << full;
        // Builds "doub" descriptors from the raw bytes of each double in host byte order.
        const auto reals = [](std::initializer_list<double> values) {
            std::vector<AppleEventDescriptor> items;
            for (const double value : values)
                items.push_back(AppleEventDescriptor::fromData(
                    fourCharCode("doub"), QByteArray(reinterpret_cast<const char*>(&value), sizeof value)));
            return AppleEventDescriptor::list(std::move(items));
        };
        QTest::newRow("whole reals") << reals({10, 40, 810, 540}) << rect << full;
        // A fractional edge rejects the bounds at parse time. The window was fully read by then,
        // so the cost is still full.
        QTest::newRow("a real with a fraction") << reals({10, 40.5, 810, 540}) << std::optional<QRectF>() << full;
        // A bounds list must have exactly four numbers, neither three nor five.
        QTest::newRow("three numbers") << numbers({10, 40, 810}) << std::optional<QRectF>() << full;
        QTest::newRow("five numbers") << numbers({10, 40, 810, 540, 1}) << std::optional<QRectF>() << full;
        QTest::newRow("a corner that is no number")
            << AppleEventDescriptor::list({AppleEventDescriptor::int32(10), AppleEventDescriptor::text("top"),
                                           AppleEventDescriptor::int32(810), AppleEventDescriptor::int32(540)})
            << std::optional<QRectF>() << full;
        // A six-byte QuickDraw rectangle, like text or missing value, is refused while the window
        // is being read, so that window's remaining reads are skipped.
        QTest::newRow("a QuickDraw rectangle of 6 bytes")
            << AppleEventDescriptor::fromData(fourCharCode("qdrt"), QByteArray(6, '\1')) << std::optional<QRectF>()
            << skipped;
        QTest::newRow("text") << AppleEventDescriptor::text("10, 40, 810, 540") << std::optional<QRectF>() << skipped;
        QTest::newRow("missing value") << missingValue << std::optional<QRectF>() << skipped;
    }

    void bounds()
    {
        QFETCH(AppleEventDescriptor, reply);
        QFETCH(std::optional<QRectF>, bounds);
        QFETCH(int, events);
        Fixture f;
        auto& browser = f.launch(Chrome);
        SimBrowser::Window odd;
        odd.id = 7;
        odd.tabs = {tab("Odd", "https://odd.example/")};
        // Only window 7's bounds reply is replaced; window 9 is the control that must always
        // survive.
        odd.replies.insert(fourCharCode("pbnd"), reply);
        browser.addWindow(odd);
        SimBrowser::Window plain;
        plain.id = 9;
        plain.bounds = QRect(100, 100, 300, 200);
        plain.tabs = {tab("Plain", "https://plain.example/")};
        browser.addWindow(plain);

        const auto result = f.snapshot(Chrome, browser.processID());
        QVERIFY(result.hasValue());
        QStringList ids;
        for (const auto& window : result.value())
            ids.append(window.id);
        // Window 7 is listed first when its bounds are accepted and is absent otherwise.
        QCOMPARE(ids, (bounds ? QStringList{"7", "9"} : QStringList{"9"}));
        if (bounds)
            QVERIFY(sameBrowserWindowBounds(result.value()[0].bounds, *bounds));
        // Whatever happens to window 7, window 9 keeps its own bounds and stays last.
        QCOMPARE(result.value().last().bounds, QRectF(100, 100, 300, 200));
        // The event count tells whether window 7 was dropped after a full read or skipped partway
        // through.
        QCOMPARE(f.events().size(), events);
    }

    // Something happens to the browser once the front window was read in full: the window
    // behind it closes (skipped), or the browser stops answering (the snapshot fails as a whole).
    void browserChangesWhileRead_data()
    {
        // An invalid QVariant in the error column means the snapshot succeeds with window 7 only.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QVariant>("error");
        QTest::newRow("the window behind closes") << "close" << QVariant();
        // A required read failing with -10000 fails the whole snapshot, keeping that code.
        QTest::newRow("a required read fails otherwise")
            << "pnam" << QVariant::fromValue(BrowserTabScriptingError::failed(-10000));
        // A no-such-object error on a required read only drops that window, as if it had closed.
        QTest::newRow("a required read has no such object") << "acTI" << QVariant();
        QTest::newRow("the events time out")
            << "time-out" << QVariant::fromValue(BrowserTabScriptingError::failed(-1712));
        QTest::newRow("Automation is withdrawn")
            << "refuse" << QVariant::fromValue(BrowserTabScriptingError::automationDenied());
        QTest::newRow("the browser quits") << "quit" << QVariant::fromValue(BrowserTabScriptingError::notRunning());
    }

    void browserChangesWhileRead()
    {
        QFETCH(QString, change);
        QFETCH(QVariant, error);
        Fixture f;
        auto& browser = f.launch(Chrome);
        const auto pid = browser.processID();
        for (int id : {7, 9}) {
            SimBrowser::Window window;
            window.id = id;
            window.tabs = {tab(QStringLiteral("Tab of %1").arg(id), QStringLiteral("https://%1.example/").arg(id))};
            browser.addWindow(window);
        }
        // Counts answered events across both windows, so the change lands at a fixed point of the
        // read.
        int answered = 0;
        browser.setOnEventHandled([&](const AppleEvents::Event&) {
            // After 1 + 8 events the list and window 7 are complete, so each change hits only
            // window 9's reads.
            if (++answered != 1 + 8)
                return;
            if (change == QLatin1String("close"))
                browser.closeWindow(9);
            else if (change == QLatin1String("time-out"))
                f.desktop.appleEvents().setSendError(pid, AppleEvents::errAETimeout);
            else if (change == QLatin1String("refuse"))
                f.desktop.appleEvents().setAutomation(pid, sim::SimAppleEvents::Automation::refused);
            else if (change == QLatin1String("quit"))
                f.desktop.workspace().terminate(pid);
            else if (change == QLatin1String("pnam"))
                browser.setReadError(fourCharCode("pnam"), -10000);
            else if (change == QLatin1String("acTI"))
                browser.setReadError(fourCharCode("acTI"), AppleEvents::errAENoSuchObject);
        });

        const auto result = f.snapshot(Chrome, pid);
        // Error rows must fail with exactly the expected error, not with any failure.
        if (error.isValid()) {
            QVERIFY(!result.hasValue());
            QCOMPARE(result.error(), error.value<BrowserTabScriptingError>());
            return;
        }
        QVERIFY(result.hasValue());
        QCOMPARE(result.value().size(), 1);
        QCOMPARE(result.value()[0].id, QStringLiteral("7"));
    }

    // The mend of misaligned per-tab lists: an element without a value in the middle must not
    // shift later values onto the tab before their own.
    void perTabListsStayAlignedWithTheirTabs()
    {
        Fixture f;
        auto& chrome = f.launch(Chrome);
        SimBrowser::Window window;
        window.id = 7;
        window.tabs = {tab("A", "https://a.example/", "101"), tab("B", "https://b.example/", "102"),
                       tab("C", "https://c.example/", "103")};
        // Tab B's id and loading replies come back as missing value, leaving a gap in the middle
        // of both lists.
        window.tabs[1].replies.insert(fourCharCode("ID  "), missingValue);
        window.tabs[1].replies.insert(fourCharCode("ldng"), missingValue);
        // Tab C is loading, so a shifted list would wrongly mark B as loading.
        window.tabs[2].loading = true;
        chrome.addWindow(window);

        const auto chromeWindows = f.snapshot(Chrome, chrome.processID());
        QVERIFY(chromeWindows.hasValue());
        // The ids are cut at the gap: only "101" remains, because C's "103" would otherwise sit at
        // B's position.
        QCOMPARE(chromeWindows.value()[0].tabIDs, QStringList{"101"});
        // The loading list is cut the same way, keeping only tab A's false.
        QCOMPARE(chromeWindows.value()[0].loadingStates, QList<bool>{false});
        // The builder uses the scripting id where one exists and falls back to URL and title for
        // the tabs after the gap.
        const auto sections =
            BrowserTabSnapshotBuilder::sections(Chrome.bundleIdentifier, Chrome.family, chromeWindows.value());
        QCOMPARE(sections.size(), 1);
        const auto& tabs = sections[0].tabs;
        QCOMPARE(tabs.size(), 3);
        // Tab ids have the form bundle identifier, window id, then either "id:" with the scripting
        // id or "url:" with the address and title.
        QCOMPARE(tabs[0].id, QStringLiteral("com.google.Chrome|7|id:101"));
        QCOMPARE(tabs[1].id, QStringLiteral("com.google.Chrome|7|url:https://b.example/|B"));
        QCOMPARE(tabs[2].id, QStringLiteral("com.google.Chrome|7|url:https://c.example/|C"));
        QCOMPARE(tabs[1].scriptingID, std::nullopt);
        QCOMPARE(tabs[2].scriptingID, std::nullopt);
        QVERIFY(!tabs[1].wasLoading); // not tab C's flag

        // Safari's content processes: the first tab reports none, so none is known for the second.
        auto& safari = f.launch(Safari);
        SimBrowser::Window safariWindow;
        safariWindow.tabs = {tab("A", "https://a.example/"), tab("B", "https://b.example/")};
        // Only the second tab has a content process; the first one's gap cuts the list to empty.
        safariWindow.tabs[1].contentProcessID = 902;
        safari.addWindow(safariWindow);
        const auto safariWindows = f.snapshot(Safari, safari.processID());
        QVERIFY(safariWindows.hasValue());
        QCOMPARE(safariWindows.value()[0].contentProcessIDs, QList<platform::ProcessID>{});
    }

    // Lists that did not come from our own reads: whatever their shape, parsing never crashes and
    // keeps only the windows it can read.
    void parseWindowsOfAnyShape_data()
    {
        // Each row is a whole window-list reply and the window ids expected to survive parsing.
        QTest::addColumn<AppleEventDescriptor>("windowLists");
        QTest::addColumn<QStringList>("ids");

        using D = AppleEventDescriptor;
        const auto texts = [](const QStringList& values) {
            std::vector<D> items;
            for (const auto& value : values)
                items.push_back(D::text(value));
            return D::list(std::move(items));
        };
        // A window is a six-item list: id, bounds, active index, tab ids, titles and URLs. The tab
        // ids here are empty while titles has one entry, and the window is still kept.
        const auto window = [&](D id, D bounds, D active = D::int32(1)) {
            return D::list({std::move(id), std::move(bounds), std::move(active), texts({}), texts({"T"}),
                            texts({"https://t.example/"})});
        };
        const auto good = window(D::text("1"), numbers({0, 0, 10, 10}));

        // Six items are enough; later optional items may be missing.
        QTest::newRow("six items, no optional ones") << D::list({good}) << QStringList{"1"};
        // A reply that is not a list yields no windows rather than an error.
        QTest::newRow("not a list") << D::text("windows") << QStringList{};
        // A non-list entry is skipped, and the windows after it are still parsed.
        QTest::newRow("a window that is no list") << D::list({D::int32(4), good}) << QStringList{"1"};
        // A five-item window is dropped; fewer than six items is never enough.
        QTest::newRow("five items") << D::list(
            {D::list({D::text("2"), numbers({0, 0, 1, 1}), D::int32(1), texts({}), texts({})}), good})
                                    << QStringList{"1"};
        // An id that is neither text nor a number drops its window.
        QTest::newRow("an id that is no text")
            << D::list({window(missingValue, numbers({0, 0, 1, 1})), good}) << QStringList{"1"};
        // A numeric id is kept and turned into text, so 42 becomes "42".
        QTest::newRow("a numeric id") << D::list({window(D::int32(42), numbers({0, 0, 1, 1}))}) << QStringList{"42"};
        QTest::newRow("bounds that are no list")
            << D::list({window(D::text("3"), D::int32(4)), good}) << QStringList{"1"};
        // A non-numeric active index does not drop the window.
        QTest::newRow("an active index that is no number keeps the window")
            << D::list({window(D::text("5"), numbers({0, 0, 1, 1}), D::text("first"))}) << QStringList{"5"};
        // Edges at the qint32 limits give a width of 2147483647 − (−2147483648) = 4294967295,
        // beyond 32 bits; parsing must still keep the window.
        QTest::newRow("extreme bounds") << D::list({window(
            D::text("6"), numbers({std::numeric_limits<qint32>::min(), 0, std::numeric_limits<qint32>::max(), 1}))})
                                        << QStringList{"6"};
        // Nine items, with per-tab items that are not lists: extra items are allowed and bad
        // per-tab lists do not drop the window.
        QTest::newRow("per-tab items that are no lists")
            << D::list({D::list({D::text("7"), numbers({0, 0, 1, 1}), D::int32(1), D::text("x"), D::int32(3), D::null(),
                                 D::int32(9), D::text("y"), D::record()})})
            << QStringList{"7"};
    }

    void parseWindowsOfAnyShape()
    {
        QFETCH(AppleEventDescriptor, windowLists);
        QFETCH(QStringList, ids);
        QStringList parsed;
        // parseWindows is static and sends no events, so it is called directly, off the queue.
        for (const auto& window : BrowserTabScripting::parseWindows(windowLists))
            parsed.append(window.id);
        QCOMPARE(parsed, ids);
    }

    void frontTabActivity_data()
    {
        QTest::addColumn<SupportedBrowser>("browser");
        QTest::addColumn<int>("activeTab");
        QTest::addColumn<QString>("odd");
        QTest::addColumn<ActivityResult>("expected");
        QTest::addColumn<int>("events");

        // Every successful result names window "7"; only the index and the scripting id vary.
        const auto activity = [](int index, std::optional<QString> scriptingID) {
            return ActivityResult(BrowserTabActivity{QStringLiteral("7"), index, scriptingID});
        };
        // -1728 is the failure both families give when the window or tab cannot be addressed.
        const ActivityResult noSuchObject(BrowserTabScriptingError::failed(-1728));
        // Chromium costs three events and returns the second tab's id "202".
        QTest::newRow("Chromium") << Chrome << 2 << "" << activity(2, QStringLiteral("202")) << 3;
        // Safari costs two events and has no tab id to return.
        QTest::newRow("Safari") << Safari << 2 << "" << activity(2, std::nullopt) << 2;
        // Index 0 fails after two events, before any tab id is asked for.
        QTest::newRow("Chromium, tab index 0") << Chrome << 0 << "" << noSuchObject << 2;
        // In Safari the first tab answers 0 for its "pidx", and that answer fails the same way.
        QTest::newRow("Safari, tab index 0") << Safari << 1 << "pidx 0" << noSuchObject << 2;
        QTest::newRow("Chromium, a negative tab index") << Chrome << -1 << "" << noSuchObject << 2;
        // A window id that is not text stops after the first event.
        QTest::newRow("a window id that is no text") << Chrome << 2 << "window id" << noSuchObject << 1;
        // A tab id that is not text still returns the activity, only without a scripting id.
        QTest::newRow("a tab id that is no text") << Chrome << 2 << "tab id" << activity(2, std::nullopt) << 3;
        // With no window added the first read already fails.
        QTest::newRow("no window") << Chrome << 2 << "no window" << noSuchObject << 1;
    }

    void frontTabActivity()
    {
        QFETCH(SupportedBrowser, browser);
        QFETCH(int, activeTab);
        QFETCH(QString, odd);
        QFETCH(ActivityResult, expected);
        QFETCH(int, events);
        Fixture f;
        auto& sim = f.launch(browser);
        SimBrowser::Window window;
        window.id = 7;
        window.activeTab = activeTab;
        // Tabs without URLs are enough here; ids 201 and 202 tell the tabs apart.
        window.tabs = {tab("One", {}, "201"), tab("Two", {}, "202")};
        if (odd == QLatin1String("pidx 0"))
            window.tabs[0].replies.insert(fourCharCode("pidx"), AppleEventDescriptor::int32(0));
        if (odd == QLatin1String("window id"))
            window.replies.insert(fourCharCode("ID  "), missingValue);
        if (odd == QLatin1String("tab id"))
            window.tabs[1].replies.insert(fourCharCode("ID  "), missingValue);
        if (odd != QLatin1String("no window"))
            sim.addWindow(window);

        // frontTabActivity must run on the queue, so it is wrapped in the fixture's onQueue.
        const auto result = f.onQueue([&] { return f.scripting.frontTabActivity(browser, sim.processID()); });
        QCOMPARE(result, expected);
        QCOMPARE(f.events().size(), events);
    }

    void isLoading_data()
    {
        QTest::addColumn<SupportedBrowser>("browser");
        QTest::addColumn<qint64>("tabIndex");
        QTest::addColumn<QString>("windowID");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::addColumn<int>("events");

        // Index 2 is tab "Two", the loading one; a single "ldng" read answers.
        QTest::newRow("a loading tab") << Chrome << qint64(2) << "7" << std::optional(true) << 1;
        QTest::newRow("a tab at rest") << Chrome << qint64(1) << "7" << std::optional(false) << 1;
        // Safari has no loading read at all: no event, and no answer.
        QTest::newRow("Safari") << Safari << qint64(2) << "7" << std::optional<bool>() << 0;
        // Index 0, an index one past the qint32 maximum, and a window id that is not a number are
        // refused before any event is sent.
        QTest::newRow("index 0") << Chrome << qint64(0) << "7" << std::optional<bool>() << 0;
        QTest::newRow("index 2147483648") << Chrome << qint64(2147483648) << "7" << std::optional<bool>() << 0;
        QTest::newRow("an unusable window id") << Chrome << qint64(2) << "seven" << std::optional<bool>() << 0;
        // Window 8 does not exist; one event is sent and no answer comes back instead of an error.
        QTest::newRow("a window that is gone") << Chrome << qint64(2) << "8" << std::optional<bool>() << 1;
        // Index 3 is past the second tab and ends the same way.
        QTest::newRow("a tab beyond the last") << Chrome << qint64(3) << "7" << std::optional<bool>() << 1;
    }

    void isLoading()
    {
        QFETCH(SupportedBrowser, browser);
        QFETCH(qint64, tabIndex);
        QFETCH(QString, windowID);
        QFETCH(std::optional<bool>, expected);
        QFETCH(int, events);
        Fixture f;
        auto& sim = f.launch(browser);
        SimBrowser::Window window;
        window.id = 7;
        window.tabs = {tab("One"), tab("Two")};
        window.tabs[1].loading = true;
        sim.addWindow(window);

        const auto loading =
            f.onQueue([&] { return f.scripting.isLoading(tabIndex, windowID, browser, sim.processID()); });
        QCOMPARE(loading, expected);
        QCOMPARE(f.events().size(), events);
        // When one event is sent, it must address the tab by index within the window by id.
        if (events == 1)
            QCOMPARE(f.events().first(),
                     QStringLiteral("apple-event %1 core/getd ldng of CrTb %2 of cwin id %3 mode=0x13 timeout=30")
                         .arg(sim.processID())
                         .arg(tabIndex)
                         .arg(windowID));
    }

    void windowReference_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id"); // -1: failed(-1)
        // Only ASCII decimal digits with an optional sign, in the range 0 to 2147483647, are
        // accepted; anything else throws failed(-1).
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("letters") << "abc" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        QTest::newRow("beyond 32 bits") << "2147483648" << qint64(-1);
        QTest::newRow("far beyond 64 bits") << "99999999999999999999999" << qint64(-1);
        QTest::newRow("a sign alone") << "+" << qint64(-1);
        // Surrounding spaces are refused, not trimmed.
        QTest::newRow("spaces around") << " 42 " << qint64(-1);
        QTest::newRow("digits and letters") << "42a" << qint64(-1);
        // Digits of another script are refused even though they are digits.
        QTest::newRow("digits of another script") << QStringLiteral("\u0664\u0662") << qint64(-1);
        QTest::newRow("plus") << "+42" << qint64(42);
        QTest::newRow("zero") << "0" << qint64(0);
        // "-0" is accepted as 0, while any other negative value is refused.
        QTest::newRow("minus zero") << "-0" << qint64(0);
        QTest::newRow("the largest") << "2147483647" << qint64(2147483647);
    }

    void windowReference()
    {
        QFETCH(QString, text);
        QFETCH(qint64, id);
        // windowReference throws BrowserTabScriptingError instead of returning an empty reference,
        // so both outcomes are checked here.
        try {
            const auto reference = BrowserTabScripting::windowReference(text);
            QVERIFY2(id >= 0, "no window was expected");
            // An accepted text must give the same reference as windowWithID with the parsed
            // number.
            QCOMPARE(reference, BrowserTabAppleEvents::windowWithID(qint32(id)));
        } catch (const BrowserTabScriptingError& error) {
            QVERIFY2(id < 0, "a window was expected");
            QCOMPARE(error, BrowserTabScriptingError::failed(-1));
        }
    }

    // A process that is not (or no longer) the browser is never sent anything.
    void targetsThatAreNotTheBrowser_data()
    {
        // Each row changes either the asked browser or the process, so they no longer match.
        QTest::addColumn<QString>("change");
        QTest::newRow("another application now") << "other";
        QTest::newRow("the identifier in another case") << "case";
        QTest::newRow("terminated") << "terminated";
        QTest::newRow("not a regular application") << "accessory";
        QTest::newRow("no bundle identifier") << "no identifier";
        QTest::newRow("no such process") << "unknown";
    }

    void targetsThatAreNotTheBrowser()
    {
        QFETCH(QString, change);
        Fixture f;
        auto& browser = f.launch(Chrome);
        SimBrowser::Window window;
        window.tabs = {tab("One")};
        browser.addWindow(window);
        platform::ProcessID pid = browser.processID();
        SupportedBrowser asked = Chrome;
        if (change == QLatin1String("other")) {
            asked = Safari;
        } else if (change == QLatin1String("case")) {
            // The bundle identifier is compared case-sensitively.
            asked.bundleIdentifier = QStringLiteral("com.google.chrome");
        } else if (change == QLatin1String("terminated")) {
            f.desktop.workspace().terminate(pid);
        } else if (change == QLatin1String("unknown")) {
            // A process id 1000 past the browser's, which the workspace does not know.
            pid += 1000;
        } else {
            // For "accessory" and "no identifier" a new process is launched with a Chromium
            // simulation behind it, so only the workspace data makes it unfit.
            platform::RunningApplication app;
            app.bundleIdentifier = change == QLatin1String("accessory") ? Chrome.bundleIdentifier : QString();
            app.activationPolicy = change == QLatin1String("accessory") ? platform::ActivationPolicy::Accessory
                                                                        : platform::ActivationPolicy::Regular;
            pid = f.desktop.workspace().launch(app);
            f.desktop.appleEvents().addTarget(pid, std::make_shared<SimBrowser>(SimBrowser::Family::chromium, pid));
        }
        const auto notRunning = BrowserTabScriptingError::notRunning();
        // All four entry points answer notRunning for the same target.
        QCOMPARE(f.snapshot(asked, pid), SnapshotResult(notRunning));
        QCOMPARE(f.onQueue([&] { return f.scripting.frontTabActivity(asked, pid); }), ActivityResult(notRunning));
        bool ran = false;
        const auto performed = f.onQueue(
            [&] { return f.scripting.perform(asked, pid, [&](const BrowserTabAppleEvents&) { return ran = true; }); });
        QCOMPARE(performed, BrowserTabScriptingResult<bool>(notRunning));
        // perform refuses before calling its body.
        QVERIFY(!ran);
        QCOMPARE(f.onQueue([&] { return f.scripting.automationPermission(asked, pid, true); }), Permission::notRunning);
        // Nothing reached the process: no Apple event and no Automation query.
        QCOMPARE(f.events(), QStringList{});
        QCOMPARE(f.desktop.recorder().actionsWithPrefix(QStringLiteral("automation")), QStringList{});
    }

    void performTurnsErrorsIntoResults()
    {
        Fixture f;
        const auto pid = f.launch(Chrome).processID();
        // The body gets the BrowserTabAppleEvents for pid and runs on the queue; its return value
        // or exception becomes the result.
        const auto perform = [&](auto body) {
            return f.onQueue([&] { return f.scripting.perform(Chrome, pid, body); });
        };
        // A plain return passes through unchanged.
        QCOMPARE(perform([](const BrowserTabAppleEvents& events) { return events.processID(); }),
                 BrowserTabScriptingResult<platform::ProcessID>(pid));
        // A thrown BrowserTabScriptingError is kept as the result's error.
        QCOMPARE(
            perform([](const BrowserTabAppleEvents&) -> int { throw BrowserTabScriptingError::automationDenied(); }),
            BrowserTabScriptingResult<int>(BrowserTabScriptingError::automationDenied()));
        // A std::system_error becomes failed with the error code's value, here -1712.
        QCOMPARE(perform([](const BrowserTabAppleEvents&) -> int {
                     throw std::system_error(std::error_code(-1712, std::generic_category()));
                 }),
                 BrowserTabScriptingResult<int>(BrowserTabScriptingError::failed(-1712)));
    }

    void automationPermission_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<Permission>("permission");
        // Each row pairs a permission status with the permission it must map to.
        QTest::newRow("noErr") << 0 << Permission::granted;
        QTest::newRow("consent required") << -1744 << Permission::consentRequired;
        QTest::newRow("no such process") << -600 << Permission::notRunning;
        QTest::newRow("refused") << -1743 << Permission::denied;
        // Any status not listed above counts as denied.
        QTest::newRow("any other status") << -1712 << Permission::denied;
    }

    void automationPermission()
    {
        QFETCH(int, status);
        QFETCH(Permission, permission);
        Fixture f;
        const auto pid = f.launch(Chrome).processID();
        FixedPermission fixed;
        fixed.status = status;
        // A copy of the platform with its Apple events replaced; the fixture's own scripting
        // object keeps the simulated ones.
        platform::Platform platform = f.desktop.platform();
        platform.appleEvents = &fixed;
        const BrowserTabScripting scripting(platform, f.queue);
        // With prompting off, the status alone decides the answer.
        QCOMPARE(f.onQueue([&] { return scripting.automationPermission(Chrome, pid, false); }), permission);
    }

    // The wild-card test on the simulated desktop: a prompt only when asked to prompt.
    void automationPromptsOnlyWhenAsked()
    {
        Fixture f;
        const auto pid = f.launch(Chrome).processID();
        auto& events = f.desktop.appleEvents();
        // Consent is still required, and the simulated user would grant it if asked.
        events.setAutomation(pid, sim::SimAppleEvents::Automation::consentRequired);
        events.setConsentAnswer(pid, true);
        QCOMPARE(f.onQueue([&] { return f.scripting.automationPermission(Chrome, pid, false); }),
                 Permission::consentRequired);
        const auto automation = [&] { return f.desktop.recorder().actionsWithPrefix(QStringLiteral("automation")); };
        // Without asking, the query is recorded as "no-ask" and no prompt is shown.
        QCOMPARE(automation(), QStringList{QStringLiteral("automation-permission %1 ****/**** no-ask").arg(pid)});
        QCOMPARE(f.onQueue([&] { return f.scripting.automationPermission(Chrome, pid, true); }), Permission::granted);
        // mid(1) skips the entry already checked: asking records the query and one prompt, and the
        // granted consent turns the answer into granted.
        QCOMPARE(automation().mid(1),
                 (QStringList{QStringLiteral("automation-permission %1 ****/**** ask").arg(pid),
                              QStringLiteral("automation-prompt %1").arg(pid)}));
        // Once Automation is refused, even a prompting query answers denied.
        events.setAutomation(pid, sim::SimAppleEvents::Automation::refused);
        QCOMPARE(f.onQueue([&] { return f.scripting.automationPermission(Chrome, pid, true); }), Permission::denied);
    }

    // The program's own path: work on the threaded queue, the result on the main thread, and
    // nothing for a context that is gone.
    void resultsComeBackOnTheMainThread()
    {
        sim::SimDesktop desktop;
        QtScheduler main;
        // The queue uses the label and width that BrowserTabScripting declares, and delivers
        // results through a QtScheduler on the main thread.
        WorkQueue queue(QString::fromLatin1(BrowserTabScripting::queueLabel), BrowserTabScripting::queueWidth, main);
        const BrowserTabScripting scripting(desktop.platform(), queue);
        auto& browser = desktop.launchBrowser(Chrome.bundleIdentifier, SimBrowser::Family::chromium);
        SimBrowser::Window window;
        window.tabs = {tab("One", "https://one.example/")};
        browser.addWindow(window);

        QObject context;
        auto gone = std::make_unique<QObject>();
        std::optional<SnapshotResult> delivered;
        bool onMain = false;
        int deliveredToGone = 0;
        const auto pid = browser.processID();
        // The context is destroyed right after the work is queued, so its callback must not run.
        queue.run<SnapshotResult>([&] { return scripting.snapshot(Chrome, pid); }, gone.get(),
                                  [&](SnapshotResult) { ++deliveredToGone; });
        gone.reset();
        queue.run<SnapshotResult>([&] { return scripting.snapshot(Chrome, pid); }, &context,
                                  [&](SnapshotResult result) {
                                      onMain = QThread::currentThread() == context.thread();
                                      delivered = std::move(result);
                                  });
        // QTRY_VERIFY spins the event loop until the result is delivered or the default timeout
        // passes.
        QTRY_VERIFY(delivered.has_value());
        QVERIFY(onMain);
        QVERIFY(delivered->hasValue());
        QCOMPARE(delivered->value().size(), 1);
        // The destroyed context's callback never ran, even though its snapshot was queued first.
        QCOMPARE(deliveredToGone, 0);
    }
};

// Runs with a QCoreApplication, which the QProcess test and queued delivery need.
QTEST_GUILESS_MAIN(TestBrowserTabScripting)
#include "tst_browsertabscripting.moc"
