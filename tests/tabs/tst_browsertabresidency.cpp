#include "platform/sim/SimDesktop.h"
#include "tabs/BrowserTabResidency.h"

#include <QTest>

#include <future>

using namespace quillora;
using sim::SimAccessibility;
using NodeID = SimAccessibility::NodeID;
using Strip = BrowserTabResidency::TabStripWindow;

namespace {

const QString Chrome = QStringLiteral("com.google.Chrome");
const QString Safari = QStringLiteral("com.apple.Safari");
const QRectF WindowFrame(100, 80, 1200, 800);

/// A window whose tabs are titled `titles`, with ids "t0", "t1", ...
BrowserTabSection section(const QString& bundle, const QStringList& titles, const QRectF& bounds = WindowFrame)
{
    BrowserTabSection section;
    section.bundleIdentifier = bundle;
    section.windowID = QStringLiteral("1");
    section.bounds = bounds;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        BrowserTab tab;
        tab.id = QStringLiteral("t%1").arg(i);
        tab.bundleIdentifier = bundle;
        tab.tabIndex = int(i) + 1;
        tab.title = titles[i];
        section.tabs.append(tab);
    }
    return section;
}

QStringList sorted(const QSet<QString>& ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list;
}

/// A Chromium-family browser on the simulated desktop whose windows carry Accessibility trees
/// shaped like the real ones: the tab strip sits a few groups down, next to the page's web area.
struct ChromiumFixture {
    sim::SimDesktop desktop;
    platform::ProcessID pid = desktop.launchBrowser(Chrome, sim::SimBrowser::Family::chromium).processID();
    SimAccessibility& ax = desktop.accessibility();
    BrowserTabResidency residency{desktop.accessibility(), desktop.permissions(), desktop.processes()};

    NodeID window(std::optional<QRectF> frame = WindowFrame)
    {
        SimAccessibility::WindowSpec spec;
        spec.frame = frame;
        return ax.openWindow(pid, spec).element;
    }
    NodeID group(NodeID parent, const QString& role = QStringLiteral("AXGroup"))
    {
        return ax.addElement(parent, {role, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    NodeID tabButton(NodeID parent, const QString& title, std::optional<QString> description = std::nullopt,
                     std::optional<QString> help = std::nullopt)
    {
        return ax.addElement(parent,
                             {QStringLiteral("AXRadioButton"), QStringLiteral("AXTabButton"), title,
                              std::move(description), std::move(help)});
    }
    /// The usual nesting around a strip: two groups, then the tab group; returns the tab group.
    NodeID stripIn(NodeID window, const QStringList& labels)
    {
        const NodeID tabs = group(group(group(window)), QStringLiteral("AXTabGroup"));
        for (const QString& label : labels)
            tabButton(tabs, label);
        return tabs;
    }
    NodeID windowWithStrip(const QStringList& labels, const QRectF& frame = WindowFrame)
    {
        return stripIn(window(frame), labels);
    }
    QList<QStringList> stripLabels()
    {
        QList<QStringList> labels;
        for (const Strip& strip : residency.chromiumTabStrips(pid))
            labels.append(strip.tabLabels);
        return labels;
    }
    BrowserTabResidency::Classification classify(const QList<BrowserTabSection>& sections)
    {
        return residency.classify(sections, {{Chrome, pid}});
    }
};

} // namespace

class TestBrowserTabResidency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A tab's button text read against its title, one tab per window: resident when the button
    // shows exactly the title, hibernated when it adds a note not about sound, playing when the
    // note is about sound.
    void labelAgainstTitle_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("resident");
        QTest::addColumn<bool>("hibernated");
        QTest::addColumn<bool>("playing");

        const QString report = QStringLiteral("Report");
        QTest::newRow("exactly the title") << report << report << true << false << false;
        QTest::newRow("a note after a dash") << "Report - page paused" << report << false << true << false;
        QTest::newRow("a note about sound") << "Report - audio" << report << false << false << true;
        QTest::newRow("a speaker without separator") << "Report🔊" << report << false << false << true;
        QTest::newRow("a quieter speaker after a space") << "Report \U0001F508" << report << false << false << true;
        QTest::newRow("a longer word") << "Reports" << report << false << false << false;
        QTest::newRow("a colon is no separator") << "Report: paused" << report << false << false << false;
        QTest::newRow("title padded with a line feed") << report << " Report\n" << true << false << false;
        QTest::newRow("a line feed inside the title") << report << "Re\nport" << true << false << false;
        QTest::newRow("sound in any case and accent") << "Report — ÁUDIO" << report << false << false << true;
        QTest::newRow("playing in capitals") << "Report, Playing" << report << false << false << true;
        QTest::newRow("a full-width comma") << "Report，已暂停" << report << false << true << false;
        QTest::newRow("a full-width semicolon and sound") << "Report；播放中" << report << false << false << true;
        QTest::newRow("an en dash") << "Report – Memory saver" << report << false << true << false;
        QTest::newRow("an accent on the title's last letter")
            << "Report\u0301 - paused" << report << false << false << false;
        QTest::newRow("an empty title matches nothing") << ""
                                                        << "" << false << false << false;
        QTest::newRow("an empty title is no prefix") << " - page paused"
                                                     << "\n"
                                                     << false << false << false;
        QTest::newRow("a blank title and a speaker") << "🔊"
                                                     << " " << false << false << false;
    }
    void labelAgainstTitle()
    {
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(bool, resident);
        QFETCH(bool, hibernated);
        QFETCH(bool, playing);

        const BrowserTabSection window = section(Chrome, {title});
        const QStringList labels{label};
        QCOMPARE(BrowserTabResidency::residentTabIDs(window, labels).contains(QStringLiteral("t0")), resident);
        QCOMPARE(BrowserTabResidency::hibernatedTabIDs(window, labels).contains(QStringLiteral("t0")), hibernated);
        QCOMPARE(BrowserTabResidency::playingTabIDs(window, labels).contains(QStringLiteral("t0")), playing);
    }

    void buttonLabel_data()
    {
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QVariant>("description");
        QTest::addColumn<QVariant>("help");
        QTest::addColumn<QString>("label");

        const QVariant none;
        QTest::newRow("title and description alike") << QVariant("Report") << QVariant("Report") << none << "Report";
        QTest::newRow("all three, one repeated")
            << QVariant("Report") << QVariant("Audio playing") << QVariant("Report") << "Report Audio playing";
        QTest::newRow("padding and empty parts") << QVariant(" Report\n") << QVariant("") << QVariant("  ") << "Report";
        QTest::newRow("repeats after normalizing") << QVariant("Report\n") << QVariant(" Report") << none << "Report";
        QTest::newRow("a title that is not text") << QVariant(42) << QVariant("Mail") << none << "Mail";
        QTest::newRow("nothing readable") << none << none << QVariant(true) << "";
    }
    void buttonLabel()
    {
        QFETCH(QVariant, title);
        QFETCH(QVariant, description);
        QFETCH(QVariant, help);
        QFETCH(QString, label);

        ChromiumFixture f;
        const NodeID button = f.tabButton(f.group(f.window()), QString());
        const std::pair<const char*, QVariant> parts[] = {
            {"AXTitle", title}, {"AXDescription", description}, {"AXHelp", help}};
        for (const auto& [attribute, value] : parts) {
            if (value.isValid())
                f.ax.setAttribute(button, QLatin1String(attribute), value);
            else
                f.ax.removeAttribute(button, QLatin1String(attribute));
        }
        QCOMPARE(f.stripLabels(), QList<QStringList>{{label}});
    }

    // The walk takes the first group of sibling tab buttons met depth first; the web area, a later
    // group elsewhere and windows without frame contribute nothing.
    void stripWalk()
    {
        ChromiumFixture f;
        const NodeID root = f.group(f.group(f.window(QRectF(10, 20, 800, 600))));
        // The page comes first in the tree and holds elements that look like tab buttons.
        const NodeID page = f.group(f.group(root), QStringLiteral("AXWebArea"));
        f.tabButton(f.group(page), QStringLiteral("Inside the page"));
        f.tabButton(page, QStringLiteral("Also inside the page"));
        const NodeID tabs = f.group(root, QStringLiteral("AXTabGroup"));
        f.tabButton(tabs, QStringLiteral("Report"));
        f.tabButton(tabs, QStringLiteral("Mail"));
        f.group(tabs); // the new-tab button's group: skipped, the buttons after it still count
        f.tabButton(tabs, QStringLiteral("News"));
        f.tabButton(f.group(root), QStringLiteral("A second group"));

        f.stripIn(f.window(std::nullopt), {QStringLiteral("No position, no size")});
        const NodeID oddSize = f.window();
        f.stripIn(oddSize, {QStringLiteral("A rectangle for a size")});
        f.ax.setAttribute(oddSize, QStringLiteral("AXSize"), QRectF(0, 0, 5, 5));
        const NodeID oddPosition = f.window();
        f.stripIn(oddPosition, {QStringLiteral("A text for a position")});
        f.ax.setAttribute(oddPosition, QStringLiteral("AXPosition"), QStringLiteral("10,20"));
        f.windowWithStrip({QStringLiteral("Last")});

        const QList<Strip> strips = f.residency.chromiumTabStrips(f.pid);
        QCOMPARE(strips.size(), 2);
        QCOMPARE(strips[0].frame, QRectF(10, 20, 800, 600));
        QCOMPARE(strips[0].tabLabels,
                 (QStringList{QStringLiteral("Report"), QStringLiteral("Mail"), QStringLiteral("News")}));
        QCOMPARE(strips[1].frame, WindowFrame);
        QCOMPARE(strips[1].tabLabels, QStringList{QStringLiteral("Last")});
        QCOMPARE(f.ax.messagingTimeout(f.pid), double(BrowserTabResidency::messagingTimeout));
    }

    void depthLimit_data()
    {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("found");
        QTest::newRow("buttons in the window itself") << 0 << true;
        QTest::newRow("buttons at the deepest depth searched") << 14 << true;
        QTest::newRow("buttons one level deeper") << 15 << false;
    }
    void depthLimit()
    {
        QFETCH(int, groups);
        QFETCH(bool, found);
        ChromiumFixture f;
        NodeID parent = f.window();
        for (int i = 0; i < groups; ++i)
            parent = f.group(parent);
        f.tabButton(parent, QStringLiteral("Report"));
        QCOMPARE(f.stripLabels().size(), found ? 1 : 0);
    }

    // A browser's tree is outside input: children that loop back on themselves, entries that are
    // not elements, a child list of the wrong type, a huge flat window. The walk ends, finds what
    // it can, and the next window is still read.
    void oddTrees()
    {
        ChromiumFixture f;
        const NodeID loop = f.group(f.window());
        QVariantList itself;
        for (int i = 0; i < 40; ++i)
            itself.append(QVariant::fromValue(f.ax.element(loop)));
        itself.append(QStringLiteral("not an element"));
        itself.append(QVariant::fromValue(platform::AccessibilityElement()));
        f.ax.setAttribute(loop, QStringLiteral("AXChildren"), itself);

        const NodeID wrongType = f.window();
        f.ax.setAttribute(wrongType, QStringLiteral("AXChildren"), QStringLiteral("children"));

        const NodeID flat = f.window();
        for (int i = 0; i < 20000; ++i)
            f.group(flat);

        const NodeID loopWithStrip = f.group(f.window());
        const NodeID tabs = f.group(loopWithStrip, QStringLiteral("AXTabGroup"));
        const NodeID button = f.tabButton(tabs, QStringLiteral("Report"));
        const auto element = [&f](NodeID node) { return QVariant::fromValue(f.ax.element(node)); };
        f.ax.setAttribute(loopWithStrip, QStringLiteral("AXChildren"),
                          QVariantList{element(loopWithStrip), element(tabs)});
        f.ax.setAttribute(tabs, QStringLiteral("AXChildren"), QVariantList{element(tabs), element(button)});

        f.windowWithStrip({QStringLiteral("Mail")});

        QCOMPARE(f.stripLabels(), (QList<QStringList>{{QStringLiteral("Report")}, {QStringLiteral("Mail")}}));
    }

    void untrusted()
    {
        ChromiumFixture f;
        f.windowWithStrip({QStringLiteral("Report")});
        f.desktop.permissions().setAccessibility(false);
        QVERIFY(f.residency.chromiumTabStrips(f.pid).isEmpty());
        QCOMPARE(f.classify({section(Chrome, {QStringLiteral("Report")})}), BrowserTabResidency::Classification{});
    }

    // A browser that does not answer costs one time-out, not one per window or element.
    void unresponsiveBrowser()
    {
        ChromiumFixture f;
        f.windowWithStrip({QStringLiteral("Report")});
        f.windowWithStrip({QStringLiteral("Mail")});
        f.ax.setResponseDelay(f.pid, 3.0);
        QVERIFY(f.residency.chromiumTabStrips(f.pid).isEmpty());
        QCOMPARE(f.ax.blockedSeconds(), 0.5);
    }

    // Once one request has timed out the browser is busy: the rest of it is not read, and the
    // window whose walk was cut short gives no strip.
    void timeOutPartWay()
    {
        ChromiumFixture f;
        f.windowWithStrip({QStringLiteral("Report")});
        const NodeID tabs = f.windowWithStrip({QStringLiteral("Mail")});
        const NodeID busy = f.tabButton(tabs, QStringLiteral("News"));
        f.windowWithStrip({QStringLiteral("Music")});
        f.ax.setAttributeError(busy, QStringLiteral("AXTitle"), platform::AccessibilityError::CannotComplete);
        QCOMPARE(f.stripLabels(), QList<QStringList>{{QStringLiteral("Report")}});
    }

    void stripChoice()
    {
        const BrowserTabSection window =
            section(Chrome, {QStringLiteral("Report"), QStringLiteral("Mail"), QStringLiteral("News")});
        const QStringList oneMatch{QStringLiteral("Report"), QStringLiteral("x"), QStringLiteral("y")};
        const QStringList twoMatches{QStringLiteral("Report"), QStringLiteral("Mail"), QStringLiteral("y")};
        const QStringList otherMatch{QStringLiteral("z"), QStringLiteral("Mail"), QStringLiteral("w")};
        const QStringList noMatch{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        const QStringList shortStrip{QStringLiteral("Report"), QStringLiteral("Mail")};
        const auto near = [](double dx, double dy, double dw, double dh) {
            return WindowFrame.adjusted(dx, dy, dx + dw, dy + dh);
        };
        const auto choose = [&](const QList<Strip>& strips, bool requiringCount) {
            return BrowserTabResidency::tabLabels(window, strips, requiringCount, 6.0);
        };

        // The more titles a strip's labels match, the better, wherever it comes in the list.
        QCOMPARE(choose({{near(6, 0, 0, 0), oneMatch}, {near(0, -6, 0, 0), twoMatches}}, true), twoMatches);
        QCOMPARE(choose({{near(0, 0, 0, 0), twoMatches}, {near(0, 0, 0, 0), oneMatch}}, true), twoMatches);
        // On a tie the first read wins, also when nothing matches.
        QCOMPARE(choose({{near(0, 0, 6, 0), oneMatch}, {near(0, 0, 0, -6), otherMatch}}, true), oneMatch);
        QCOMPARE(choose({{near(0, 0, 0, 0), otherMatch}, {near(0, 0, 0, 0), oneMatch}}, true), otherMatch);
        QCOMPARE(choose({{near(0, 0, 0, 0), noMatch}, {near(0, 0, 0, 0), otherMatch}}, true), otherMatch);
        QCOMPARE(choose({{near(0, 0, 0, 0), noMatch}}, true), noMatch);
        // The tolerance is inclusive on each of x, y, width and height, and not an inch beyond.
        QCOMPARE(choose({{near(6.5, 0, 0, 0), twoMatches}, {near(0, 0, 0, 0), noMatch}}, true), noMatch);
        QCOMPARE(choose({{near(0, 0, 0, 6.5), twoMatches}}, true), std::nullopt);
        QCOMPARE(choose({{near(0, 0, -6.01, 0), twoMatches}}, true), std::nullopt);
        // Requiring the count rules out strips with another number of buttons.
        QCOMPARE(choose({{near(0, 0, 0, 0), shortStrip}}, true), std::nullopt);
        QCOMPARE(choose({{near(0, 0, 0, 0), shortStrip}, {near(0, 0, 0, 0), noMatch}}, false), shortStrip);
        QCOMPARE(choose({}, false), std::nullopt);
    }

    // The whole Chromium path: strips read once per browser for all its windows, each window
    // tied to its strip, resident tabs only where every tab has its button.
    void chromiumClassification()
    {
        ChromiumFixture f;
        const QRectF second(900, 100, 600, 500);
        f.windowWithStrip({QStringLiteral("Report"), QStringLiteral("Mail - page paused"), QStringLiteral("Radio🔊")});
        f.windowWithStrip(
            {QStringLiteral("News - page paused"), QStringLiteral("Mail - page paused"), QStringLiteral("Report🔊")},
            second.adjusted(3, -2, 3, 1));
        f.ax.setResponseDelay(f.pid, 0.001);

        BrowserTabSection first =
            section(Chrome, {QStringLiteral("Report"), QStringLiteral("Mail"), QStringLiteral("Radio")});
        // One button short: the strip is tied without the count, so nothing is resident, and a
        // label marks only the one tab it fits ("News" fits two tabs).
        BrowserTabSection other = section(
            Chrome, {QStringLiteral("News"), QStringLiteral("News"), QStringLiteral("Mail"), QStringLiteral("Report")},
            second);
        for (BrowserTab& tab : other.tabs)
            tab.id = QStringLiteral("w2-") + tab.id;
        BrowserTabSection unsupported = first;
        unsupported.bundleIdentifier = QStringLiteral("com.google.Chrome.helper");
        for (BrowserTab& tab : unsupported.tabs)
            tab.id = QStringLiteral("other-") + tab.id;

        const auto result =
            f.residency.classify({first, other, unsupported}, {{Chrome, f.pid}, {unsupported.bundleIdentifier, f.pid}});
        QCOMPARE(sorted(result.resident), (QStringList{QStringLiteral("t0")}));
        QCOMPARE(sorted(result.hibernated), (QStringList{QStringLiteral("t1"), QStringLiteral("w2-t2")}));
        QCOMPARE(sorted(result.playing), (QStringList{QStringLiteral("t2"), QStringLiteral("w2-t3")}));

        // Two windows of one browser cost what one reading of its strips costs.
        const double twoWindows = f.ax.blockedSeconds();
        f.ax.resetBlockedSeconds();
        f.residency.chromiumTabStrips(f.pid);
        QCOMPARE(twoWindows, f.ax.blockedSeconds());

        // The preview planner classifies off the main thread.
        auto elsewhere = std::async(std::launch::async, [&] {
            return f.residency.classify({first, other, unsupported}, {{Chrome, f.pid}});
        });
        QCOMPARE(elsewhere.get(), result);

        // A browser without a process in the map, or sections of a browser not in the table, give nothing.
        QCOMPARE(f.residency.classify({first, other}, {}), BrowserTabResidency::Classification{});
        QCOMPARE(f.residency.classify({unsupported}, {{unsupported.bundleIdentifier, f.pid}}),
                 BrowserTabResidency::Classification{});
        QCOMPARE(f.residency.classify({}, {{Chrome, f.pid}}), BrowserTabResidency::Classification{});
    }

    // Safari: a tab is resident while its content process lives; with at least one live process
    // in a window, its other background tabs without one are hibernated. Each tab is written as
    // its content process ("-" for none), with "*" for the window's active tab; process 101 is
    // alive, 102 another user's, 103 gone, 104 never heard of.
    void safari_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("resident");
        QTest::addColumn<QStringList>("hibernated");

        QTest::newRow("no live process") << QStringList{"103", "-", "104*", "0"} << QStringList{} << QStringList{};
        QTest::newRow("one live process") << QStringList{"101", "103", "-", "0", "104*", "-3"} << QStringList{"t0"}
                                          << QStringList{"t1", "t2", "t3", "t5"};
        QTest::newRow("the active tab never") << QStringList{"101", "-*"} << QStringList{"t0"} << QStringList{};
        QTest::newRow("another user's process is live")
            << QStringList{"102*", "103"} << QStringList{"t0"} << QStringList{"t1"};
        QTest::newRow("a shared process")
            << QStringList{"101", "101*", "-"} << QStringList{"t0", "t1"} << QStringList{"t2"};
    }
    void safari()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, resident);
        QFETCH(QStringList, hibernated);

        sim::SimDesktop desktop;
        desktop.processes().setProcessPresence(101, platform::ProcessPresence::alive);
        desktop.processes().setProcessPresence(102, platform::ProcessPresence::aliveNotOurs);
        desktop.processes().setProcessPresence(103, platform::ProcessPresence::gone);
        BrowserTabResidency residency(desktop.accessibility(), desktop.permissions(), desktop.processes());

        BrowserTabSection window = section(Safari, QStringList(tabs.size(), QStringLiteral("Page")));
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            QString spec = tabs[i];
            window.tabs[i].isActiveInWindow = spec.endsWith(QLatin1Char('*'));
            spec.remove(QLatin1Char('*'));
            if (spec != QLatin1String("-"))
                window.tabs[i].contentProcessID = spec.toInt();
        }

        const auto result = residency.classify({window}, {});
        QCOMPARE(sorted(result.resident), resident);
        QCOMPARE(sorted(result.hibernated), hibernated);
        QVERIFY(result.playing.isEmpty());
        QCOMPARE(sorted(residency.hibernatedTabIDs(window)), hibernated);
        // Identifiers of 0 and below would address process groups: they are never sent.
        for (platform::ProcessID pid : desktop.processes().probedProcessIDs())
            QVERIFY2(pid > 0, qPrintable(QString::number(pid)));
    }

    void probeContract()
    {
        sim::SimDesktop desktop;
        auto& processes = desktop.processes();
        processes.setProcessPresence(7, platform::ProcessPresence::aliveNotOurs);
        QCOMPARE(processes.probeProcess(7), platform::ProcessPresence::aliveNotOurs);
        QCOMPARE(processes.probeProcess(8), platform::ProcessPresence::gone);
        QCOMPARE(processes.probeProcess(0), std::nullopt);
        QCOMPARE(processes.probeProcess(-7), std::nullopt);
        QCOMPARE(processes.probedProcessIDs(), (QList<platform::ProcessID>{7, 8, 0, -7}));
    }
};

QTEST_MAIN(TestBrowserTabResidency)
#include "tst_browsertabresidency.moc"
