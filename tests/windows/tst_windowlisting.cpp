/*
 * Exercises the window listing service against a simulated desktop. Each test opens windows
 * through the fixture's scenario, bends the simulated Accessibility tree or window server, then
 * checks the ids, titles and window server numbers that the listing returns. The Listing fixture
 * holds one launched application and lets the listing query the window server itself. Other tests
 * pass a window list in, build a second reader, or drive frontmostWindowID. Small helpers reduce
 * the returned KeymapWindow list to one field so a whole result compares in one QCOMPARE.
 */
#include "support/WindowServiceFixture.h"
#include "windows/AccessibilityReader.h"
#include "windows/AccessibilityWindowPolicy.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace quillora;
using platform::AccessibilityError;
using Spec = sim::SimAccessibility::WindowSpec;

namespace {

// Keeps listing order, so a whole result compares against a literal list.
QStringList ids(const QList<KeymapWindow>& windows)
{
    QStringList out;
    for (const auto& w : windows)
        out << w.id;
    return out;
}

QStringList titles(const QList<KeymapWindow>& windows)
{
    QStringList out;
    for (const auto& w : windows)
        out << w.title;
    return out;
}

// A window with no window server number maps to 0, so an expected 0 means the listing left that
// window unpaired.
QList<quint32> numbers(const QList<KeymapWindow>& windows)
{
    QList<quint32> out;
    for (const auto& w : windows)
        out << w.windowID.value_or(0);
    return out;
}

// Clearing the optional title makes the window report no title at all, and the listing then names
// it after its position.
Spec untitled()
{
    Spec spec;
    spec.title.reset();
    return spec;
}

// A desktop with one application and the window service over it.
struct Listing : test::WindowServiceFixture {
    // Launched once per fixture; every call to list reads this one application.
    test::ScenarioApp app = scenario.launch(QStringLiteral("Preview"));

    // Passes no window list, so the listing fetches the window server's windows itself. The flag
    // makes off-screen fallback windows be captured before they count.
    QList<KeymapWindow> list(bool requiresFallbackPreview = false)
    {
        return listing.windows(app.running, app.item, std::nullopt, requiresFallbackPreview);
    }
};

} // namespace

class TestWindowListing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identitiesAndTitles()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        l.scenario.open(l.app, untitled());
        l.scenario.open(l.app, untitled());
        l.scenario.open(l.app, QStringLiteral("Inbox"));
        l.scenario.open(l.app, QStringLiteral("  Inbox \n"));
        Spec documented;
        documented.title = QStringLiteral("Draft");
        documented.identifier = QStringLiteral("   ");
        documented.document = QStringLiteral(" file:///Users/me/Draft.txt ");
        l.scenario.open(l.app, documented);
        Spec identified;
        identified.title = QStringLiteral("Draft");
        identified.identifier = QStringLiteral("editor-main");
        identified.document = QStringLiteral("file:///Users/me/Other.txt");
        l.scenario.open(l.app, identified);
        const auto blankTitle = l.scenario.open(l.app, QStringLiteral("temporary"));
        ax.setAttribute(blankTitle.element, QStringLiteral("AXTitle"), QStringLiteral(" \t"));

        // Id bases come from the identifier, then the document, then the title, and the suffix
        // counts earlier windows with the same base. The untitled windows at positions 0 and 1
        // become window-0#0 and window-1#0, and the padded Inbox trims to a second Inbox, Inbox#1.
        // The blank identifier gives way to the trimmed document, editor-main wins over its
        // document, and the whitespace title at position 6 counts as none, giving window-6#0.
        const auto windows = l.list();
        QCOMPARE(ids(windows),
                 (QStringList{"window-0#0", "window-1#0", "Inbox#0", "Inbox#1", "file:///Users/me/Draft.txt#0",
                              "editor-main#0", "window-6#0"}));
        // Untitled windows take the application name and their one-based position, so position 6
        // reads Window 7.
        QCOMPARE(titles(windows),
                 (QStringList{"Preview Window 1", "Preview Window 2", "Inbox", "Inbox", "Draft", "Draft",
                              "Preview Window 7"}));
        for (const auto& w : windows) {
            QCOMPARE(w.app, l.app.item);
            QVERIFY(w.accessibilityElement.has_value());
        }
        // The same windows give the same identities on the next listing.
        QCOMPARE(ids(l.list()), ids(windows));
    }

    void emptyForHiddenOrUnreadableApplications_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("application hidden") << "hidden";
        QTest::newRow("application element hidden") << "ax-hidden";
        QTest::newRow("windows unreadable") << "windows-unreadable";
        QTest::newRow("windows not a list of elements") << "windows-malformed";
        QTest::newRow("no Accessibility permission") << "untrusted";
        QTest::newRow("application not answering") << "unresponsive";
    }

    // Each row changes one thing after a baseline of two listed windows and expects the whole
    // listing to come back empty rather than partial.
    void emptyForHiddenOrUnreadableApplications()
    {
        QFETCH(QString, situation);
        Listing l;
        auto& ax = l.scenario.ax();
        l.scenario.open(l.app, QStringLiteral("Inbox"));
        Spec offscreen;
        offscreen.title = QStringLiteral("Archive");
        offscreen.onscreen = false;
        l.scenario.open(l.app, offscreen);
        // The off-screen Archive window counts here, so being off screen alone does not drop a
        // window that the Accessibility tree reports.
        QCOMPARE(l.list().size(), 2);

        // In the malformed row the window list holds a plain string, which the listing must not
        // read as a window.
        const auto appNode = ax.applicationNode(l.app.pid());
        if (situation == "hidden")
            l.f.desktop.workspace().setHidden(l.app.pid(), true);
        else if (situation == "ax-hidden")
            ax.setAttribute(appNode, QStringLiteral("AXHidden"), true);
        else if (situation == "windows-unreadable")
            ax.setAttributeError(appNode, QStringLiteral("AXWindows"), AccessibilityError::CannotComplete);
        else if (situation == "windows-malformed")
            ax.setAttribute(appNode, QStringLiteral("AXWindows"), QVariantList{QStringLiteral("Inbox")});
        else if (situation == "untrusted")
            l.f.desktop.permissions().setAccessibility(false);
        else if (situation == "unresponsive")
            ax.setResponseDelay(l.app.pid(), 30);
        QVERIFY(l.list().isEmpty());
    }

    void unresponsiveApplicationHoldsTheCallerForOneTimeout()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        for (int i = 0; i < 5; ++i)
            l.scenario.open(l.app, QStringLiteral("Window %1").arg(i));

        ax.setResponseDelay(l.app.pid(), 60);
        ax.resetBlockedSeconds();
        QVERIFY(l.list().isEmpty());
        // Five windows but only one timeout of blocking: the listing gives up on the application
        // after its first unanswered message instead of waiting once per window.
        QCOMPARE(ax.blockedSeconds(), double(AccessibilityReader::MessagingTimeout));

        // Answering again, it lists again.
        ax.setResponseDelay(l.app.pid(), 0.01);
        // A reply after 0.01 seconds lists all five windows again.
        QCOMPARE(l.list().size(), 5);
    }

    void acceptedWindowsOnly()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        l.scenario.open(l.app, QStringLiteral("Document"));
        Spec palette;
        palette.title = QStringLiteral("Colors");
        palette.subrole = QStringLiteral("AXFloatingWindow");
        l.scenario.open(l.app, palette);
        Spec dialog;
        dialog.title = QStringLiteral("Save");
        dialog.subrole = QStringLiteral("AXDialog");
        l.scenario.open(l.app, dialog);
        const auto sheet = l.scenario.open(l.app, QStringLiteral("Sheet"));
        ax.setAttribute(sheet.element, QStringLiteral("AXRole"), QStringLiteral("AXSheet"));
        const auto hidden = l.scenario.open(l.app, QStringLiteral("Hidden"));
        ax.setAttribute(hidden.element, QStringLiteral("AXHidden"), true);
        const auto roleless = l.scenario.open(l.app, QStringLiteral("Roleless"));
        ax.setAttributeError(roleless.element, QStringLiteral("AXRole"), AccessibilityError::CannotComplete);
        l.scenario.open(l.app, QStringLiteral("Last"));

        // Of the seven windows, four are dropped: the floating palette, the one with the sheet
        // role, the AXHidden one and the one whose role cannot be read. The dialog subrole is
        // kept.
        const auto windows = l.list();
        // Indices count accepted windows only.
        QCOMPARE(titles(windows), (QStringList{"Document", "Save", "Last"}));
        QCOMPARE(ids(windows), (QStringList{"Document#0", "Save#0", "Last#0"}));
    }

    void musicClientErrorWindow()
    {
        test::WindowServiceFixture s;
        auto& scenario = s.scenario;
        auto& listing = s.listing;
        const auto music = scenario.launch(QStringLiteral("Music"), QStringLiteral("com.spotify.client"));
        scenario.open(music, QStringLiteral("Player"));
        Spec error;
        error.title = QStringLiteral("Network Error - Chromium");
        // The document points at the policy's web player host, which marks this as the window the
        // policy screens out.
        error.document =
            QStringLiteral("https://") + QString(AccessibilityWindowPolicy::MusicClientWebPlayerHost) + "/";
        const auto errorWindow = scenario.open(music, error);
        // The first window, Player, holds focus, so the error window is neither focused nor main
        // at the first listing.
        QCOMPARE(scenario.ax().focusedWindow(music.pid()), scenario.ax().windows(music.pid()).first());

        // While it is not the main window, the error window is left out.
        QCOMPARE(titles(listing.windows(music.running, music.item)), (QStringList{"Player"}));
        scenario.ax().setMainWindow(music.pid(), errorWindow.element);
        // Once it is the main window the listing keeps it, after Player in Accessibility order.
        QCOMPARE(titles(listing.windows(music.running, music.item)),
                 (QStringList{"Player", "Network Error - Chromium"}));
    }

    void matchesByNumber()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        const auto a = l.scenario.open(l.app, QStringLiteral("Alpha"));
        const auto b = l.scenario.open(l.app, QStringLiteral("Beta"));
        const auto c = l.scenario.open(l.app, QStringLiteral("Gamma"));
        Spec small;
        small.title = QStringLiteral("Tiny");
        small.frame = QRectF(0, 0, 50, 40);
        const auto tiny = l.scenario.open(l.app, small);
        // Beta claims Alpha's number, and the window server titles Gamma like Beta: Beta is
        // matched neither by number nor by title.
        ax.setReportedWindowNumber(b.element, a.number);
        l.f.desktop.windowServer().updateWindow(c.number, [](auto& w) { w.name = QStringLiteral("Beta"); });

        // Alpha keeps its own number, and Gamma is paired by number despite its changed title.
        // Beta's number is a second claim on Alpha's, so Beta stays unpaired even though windows
        // titled Beta exist.
        const auto windows = l.list();
        QCOMPARE(titles(windows), (QStringList{"Alpha", "Beta", "Gamma", "Tiny"}));
        QCOMPARE(numbers(windows), (QList<quint32>{a.number, 0, c.number, 0}));
        // Tiny owns a nonzero number, so its expected 0 shows it went unpaired rather than
        // numberless.
        QVERIFY(tiny.number != 0);
    }

    void pairsByTitleAndFrameWithoutTheNumberLookup()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        ax.setWindowNumberLookupAvailable(false);
        const auto right = l.scenario.open(l.app, QStringLiteral("Untitled"), QRectF(900, 100, 700, 500));
        const auto left = l.scenario.open(l.app, QStringLiteral("Untitled"), QRectF(0, 100, 700, 500));
        Spec frameless;
        frameless.title = QStringLiteral("Inspector");
        frameless.frame.reset();
        frameless.listedBounds = QRectF(0, 0, 300, 500);
        frameless.listedName = QStringLiteral("Properties");
        const auto inspector = l.scenario.open(l.app, frameless);
        // The window server lists them in another order than Accessibility.
        l.f.desktop.windowServer().bringToFront(left.number);

        // Without the number lookup the two Untitled windows tie on title and are told apart by
        // frame, so the window server's front-to-back order does not matter. The Inspector has no
        // frame and a different listed name, yet still takes the last window left.
        const auto windows = l.list();
        QCOMPARE(numbers(windows), (QList<quint32>{right.number, left.number, inspector.number}));
    }

    void numberZeroMeansNone()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        const auto a = l.scenario.open(l.app, QStringLiteral("Alpha"), QRectF(0, 0, 800, 600));
        const auto b = l.scenario.open(l.app, QStringLiteral("Beta"), QRectF(900, 0, 800, 600));
        // A reported 0 counts as no number, not as a claim on window 0.
        ax.setReportedWindowNumber(a.element, 0u);
        ax.setReportedWindowNumber(b.element, a.number);
        // Beta takes Alpha's number; Alpha reports none, so it pairs by title and frame with
        // what is left.
        QCOMPARE(numbers(l.list()), (QList<quint32>{b.number, a.number}));
    }

    void fallbacks()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        l.scenario.open(l.app, QStringLiteral("Visible"));
        // Adds a window that only the window server knows, owned by the application's pid with a
        // full-size frame, and returns its number.
        auto serverOnly = [&](const QString& title, bool onscreen) {
            sim::SimWindowServer::Window w;
            w.ownerPID = l.app.pid();
            w.bounds = QRectF(0, 0, 800, 600);
            w.name = title;
            w.isOnscreen = onscreen;
            return l.f.desktop.windowServer().addWindow(w);
        };
        const quint32 otherSpace = serverOnly(QStringLiteral("On another space"), false);
        serverOnly(QStringLiteral(" "), false);
        serverOnly(QStringLiteral("Some panel"), true);
        const quint32 second = serverOnly(QStringLiteral("Also away"), false);
        Q_UNUSED(ax)

        const auto windows = l.list();
        // Fallbacks follow the Accessibility windows in window server order, with
        // window-server-<number> ids. The blank-titled window and the on-screen server-only window
        // are left out.
        QCOMPARE(ids(windows),
                 (QStringList{"Visible#0", QStringLiteral("window-server-%1").arg(otherSpace),
                              QStringLiteral("window-server-%1").arg(second)}));
        QCOMPARE(titles(windows), (QStringList{"Visible", "On another space", "Also away"}));
        // A fallback carries its server number but no Accessibility element.
        QCOMPARE(windows[1].windowID, std::optional<quint32>(otherSpace));
        QVERIFY(!windows[1].accessibilityElement.has_value());
        // Listing without the flag captures nothing.
        QVERIFY(l.f.desktop.recorder().actionsWithPrefix("capture-window").isEmpty());

        // Required to be capturable, they are captured at 1 by 1.
        QCOMPARE(l.list(true).size(), 3);
        QCOMPARE(l.f.desktop.recorder().actionsWithPrefix("capture-window"),
                 (QStringList{QStringLiteral("capture-window %1").arg(otherSpace),
                              QStringLiteral("capture-window %1").arg(second)}));
        // Once capture is required, a window that cannot be captured is dropped, leaving Visible
        // and one fallback.
        l.f.desktop.windowServer().updateWindow(second, [](auto& w) { w.capturable = false; });
        QCOMPARE(l.list(true).size(), 2);

        // Without Screen Recording nothing can be captured, and the list has no names either.
        l.f.desktop.permissions().setScreenRecording(false);
        QCOMPARE(ids(l.list(true)), (QStringList{"Visible#0"}));
    }

    void usesTheCallersWindowList()
    {
        Listing l;
        const auto a = l.scenario.open(l.app, QStringLiteral("Alpha"));
        // The caller's list replaces the window server query. Alpha pairs with its entry, and
        // window 4000, off screen and unknown to the window server, still becomes a fallback.
        QList<DiscoveredWindow> given{
            DiscoveredWindow{a.number, l.app.pid(), "Alpha", QRectF(200, 150, 900, 600), true},
            DiscoveredWindow{4000, l.app.pid(), "Elsewhere", QRectF(0, 0, 900, 600), false}};
        const auto windows = l.listing.windows(l.app.running, l.app.item, given, false);
        QCOMPARE(ids(windows), (QStringList{"Alpha#0", "window-server-4000"}));
    }

    void frontmostWindowID()
    {
        Listing l;
        auto& ax = l.scenario.ax();
        const auto a = l.scenario.open(l.app, QStringLiteral("Alpha"), QRectF(0, 0, 800, 600));
        const auto b = l.scenario.open(l.app, QStringLiteral("Beta"), QRectF(900, 0, 800, 600));
        auto front = [&l](std::optional<platform::RunningApplication> running = std::nullopt) {
            return l.listing.frontmostWindowID(l.app.item, running);
        };

        // The focused window's own number, found through the running application's record.
        ax.setFocusedWindow(l.app.pid(), b.element);
        // Checked both without and with the running application passed in.
        QCOMPARE(front(), std::optional<quint32>(b.number));
        QCOMPARE(front(l.app.running), std::optional<quint32>(b.number));
        // Its reported number counts even when the list does not hold it.
        ax.setReportedWindowNumber(b.element, 31337u);
        QCOMPARE(front(), std::optional<quint32>(31337));

        // Without the lookup (a reader looks it up once, so a new one): the best candidate for
        // its title and frame.
        ax.setWindowNumberLookupAvailable(false);
        // The new reader is built after the lookup is switched off, so it sees the lookup as
        // missing.
        AccessibilityReader readerWithoutLookup(*l.f.platform().accessibility);
        WindowListing withoutLookup(readerWithoutLookup, l.applications, l.discovery, l.capture);
        QCOMPARE(withoutLookup.frontmostWindowID(l.app.item), std::optional<quint32>(b.number));

        // No focused or main window: the first on-screen candidate.
        ax.setFocusedWindow(l.app.pid(), 0);
        ax.setMainWindow(l.app.pid(), 0);
        QCOMPARE(withoutLookup.frontmostWindowID(l.app.item), std::optional<quint32>(a.number));
        // Both off screen: none; one left: that one.
        l.f.desktop.windowServer().setOnscreen(a.number, false);
        l.f.desktop.windowServer().setOnscreen(b.number, false);
        QCOMPARE(withoutLookup.frontmostWindowID(l.app.item), std::nullopt);
        l.f.desktop.windowServer().removeWindow(a.number);
        // With only b left it is returned even though it is off screen, so a single candidate
        // needs no on-screen check.
        QCOMPARE(withoutLookup.frontmostWindowID(l.app.item), std::optional<quint32>(b.number));

        // Not running: none.
        l.f.desktop.workspace().terminate(l.app.pid());
        QCOMPARE(withoutLookup.frontmostWindowID(l.app.item), std::nullopt);
    }

    void demoScenarioWindows()
    {
        test::WindowServiceFixture s;
        // Loads the demo desktop from a JSON file in the source tree.
        QVERIFY(s.f.desktop.loadScenario(test::sourcePath("resources/demo/scenario.json")));
        platform::RunningApplication mail;
        for (const auto& running : s.f.desktop.workspace().runningApplications())
            if (running.localizedName == "Mail")
                mail = running;
        ApplicationItem item;
        // The bundle identifier doubles as the item's id.
        item.id = mail.bundleIdentifier;
        item.name = mail.localizedName;
        item.bundleIdentifier = mail.bundleIdentifier;
        const auto windows = s.listing.windows(mail, item);
        QCOMPARE(titles(windows),
                 (QStringList{QString::fromUtf8("Inbox – 3 unread"), "Re: Quarterly planning", "Drafts"}));
        // The third window comes from the window server fallback rather than from Accessibility.
        QVERIFY(windows[2].id.startsWith("window-server-"));
    }

    void listsOnAWorkQueueWhileApplicationsComeAndGo()
    {
        // The switchers list windows on their work queues while the desktop changes on the main
        // thread; the listing reads the running applications (hidden? terminated? in front?) as
        // it goes, and must always see a whole list. Built with a thread sanitizer, this shows
        // any read of the desktop's state that is not guarded.
        test::WindowServiceFixture s;
        // Two hundred idle applications make the running-application list that the listing reads
        // large.
        for (int i = 0; i < 200; ++i)
            s.scenario.launch(QStringLiteral("Background %1").arg(i));
        const auto app = s.scenario.launch(QStringLiteral("Preview"));
        for (int i = 0; i < 3; ++i)
            s.scenario.open(app, QStringLiteral("Window %1").arg(i));
        std::atomic<bool> stop{false};
        std::atomic<int> listings{0};
        std::atomic<int> wrong{0};
        // The worker counts every listing that does not see exactly the three opened windows.
        std::thread queue([&] {
            while (!stop.load()) {
                if (s.listing.windows(app.running, app.item).size() != 3)
                    ++wrong;
                ++listings;
            }
        });
        // Runs until the worker has made at least 300 listings and the main thread at least 300
        // rounds, so the two sides overlap however the threads are scheduled.
        for (int round = 0; listings.load() < 300 || round < 300; ++round) {
            const auto other = s.scenario.launch(QStringLiteral("Other %1").arg(round));
            s.scenario.activate(other);
            // Each round takes a new application through launch, front, hidden and terminated, the
            // states the listing reads.
            s.f.desktop.workspace().setHidden(other.pid(), true);
            s.f.desktop.workspace().terminate(other.pid());
        }
        // Set before join, since the worker loops until it sees the flag.
        stop = true;
        queue.join();
        QCOMPARE(wrong.load(), 0);
    }

    void frontmostWindowFindsApplicationsWithoutIdentifierByPath()
    {
        test::WindowServiceFixture s;
        auto& f = s.f;
        auto& listing = s.listing;
        platform::RunningApplication tool;
        tool.localizedName = QStringLiteral("Tool");
        // No bundle identifier, only a path whose .. segment resolves to the item's path.
        tool.bundlePath = QStringLiteral("/Applications/Tools/../Tool.app");
        tool.processID = f.desktop.workspace().launch(tool);
        const auto window = f.desktop.accessibility().openWindow(tool.processID, Spec{});

        ApplicationItem item;
        item.id = QStringLiteral("/Applications/Tool.app");
        item.name = QStringLiteral("Tool");
        item.url = QUrl::fromLocalFile(QStringLiteral("/Applications/Tool.app"));
        // The item's file URL matches the resolved path, so the tool's window is found.
        QCOMPARE(listing.frontmostWindowID(item), std::optional<quint32>(window.number));
        item.url = QUrl::fromLocalFile(QStringLiteral("/Applications/Other.app"));
        // A different path matches no running application, so there is no window.
        QCOMPARE(listing.frontmostWindowID(item), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestWindowListing)
#include "tst_windowlisting.moc"
