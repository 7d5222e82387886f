/*
 * Tests how BrowserTabSnapshotBuilder::sections turns scripted browser windows into sections of
 * tabs, above all the identity string each tab gets. The window helper builds script windows from
 * "title@address" entries. The identities helper reduces the built sections to their tab ids and
 * window positions, and flags any tab whose window position or window id differs from its
 * section's. Data-driven rows compare those ids with expected keys shaped like
 * bundle|window|url:address|title or bundle|window|id:tabid. The other tests check that ids are
 * distinct and stable across reads, that per-tab fields are copied, and how the active tab is
 * chosen.
 */
#include "tabs/BrowserTabSnapshotBuilder.h"

#include <QSet>
#include <QTest>

using namespace quillora;

// QTest columns of these types need them registered as metatypes, or addColumn and QFETCH cannot
// store and fetch them.
Q_DECLARE_METATYPE(BrowserScriptingFamily)
Q_DECLARE_METATYPE(QList<BrowserScriptWindow>)
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

const QString Safari = QStringLiteral("com.apple.Safari");
const QString Chrome = QStringLiteral("com.google.Chrome");

/// A window whose tabs all have addresses: each entry is "title@address".
BrowserScriptWindow window(const QString& id, const QStringList& pages, const QStringList& tabIDs = {})
{
    BrowserScriptWindow window;
    window.id = id;
    window.tabIDs = tabIDs;
    for (const QString& page : pages) {
        // Each entry is split at its first '@', so "|@|" gives title "|" and address "|", and
        // "@||" gives an empty title and address "||".
        const qsizetype at = page.indexOf('@');
        window.titles.append(page.left(at));
        window.urls.append(page.mid(at + 1));
    }
    return window;
}

/// The tab ids of each section, and the sections' window positions.
std::pair<QList<QStringList>, QList<int>> identities(const QList<BrowserTabSection>& sections)
{
    QList<QStringList> ids;
    QList<int> positions;
    for (const BrowserTabSection& section : sections) {
        QStringList sectionIDs;
        for (const BrowserTab& tab : section.tabs) {
            sectionIDs.append(tab.id);
            // The marker string becomes part of the ids, so a misplaced tab makes the expected-ids
            // comparison fail rather than going unnoticed.
            if (tab.windowPosition != section.windowPosition || tab.windowID != section.windowID)
                sectionIDs.append(QStringLiteral("(tab placed apart from its section)"));
        }
        ids.append(sectionIDs);
        positions.append(section.windowPosition);
    }
    return {ids, positions};
}

} // namespace

class TestBrowserTabSnapshot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabIdentity_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<BrowserScriptingFamily>("family");
        QTest::addColumn<QList<BrowserScriptWindow>>("windows");
        QTest::addColumn<QList<QStringList>>("ids");
        QTest::addColumn<QList<int>>("positions");

        const QString page = QStringLiteral("Docs@https://example.com/");
        // The repeat counter starts at the second equal title and address in one window, giving
        // Docs, Docs#1, Docs#2 in window 11, while window 12 starts over with plain Docs.
        QTest::newRow("the same page counts up within a window, not across windows")
            << Safari << BrowserScriptingFamily::safari
            << QList<BrowserScriptWindow>{window("11", {page, "Other@https://other.org/", page, page}),
                                          window("12", {page})}
            << QList<QStringList>{{Safari + "|11|url:https://example.com/|Docs",
                                   Safari + "|11|url:https://other.org/|Other",
                                   Safari + "|11|url:https://example.com/|Docs#1",
                                   Safari + "|11|url:https://example.com/|Docs#2"},
                                  {Safari + "|12|url:https://example.com/|Docs"}}
            << QList<int>{0, 1};

        BrowserScriptWindow noAddress = window("11", {"New Tab@", "New Tab@"});
        // Missing addresses produce an empty "url:" part, and the two equal titles are then told
        // apart only by the counter.
        noAddress.urls = {std::nullopt, std::nullopt};
        QTest::newRow("a tab without address")
            << Safari << BrowserScriptingFamily::safari << QList<BrowserScriptWindow>{noAddress}
            << QList<QStringList>{{Safari + "|11|url:|New Tab", Safari + "|11|url:|New Tab#1"}} << QList<int>{0};

        // Only the first tab has an id, so it gets an id: key; the other two fall back to address
        // keys, and the counter starts at them (Docs, then Docs#1), not counting the id-keyed tab.
        QTest::newRow("a chromium window with a short list of tab ids")
            << Chrome << BrowserScriptingFamily::chromium
            << QList<BrowserScriptWindow>{window("5", {page, page, page}, {"901"})}
            << QList<QStringList>{{Chrome + "|5|id:901", Chrome + "|5|url:https://example.com/|Docs",
                                   Chrome + "|5|url:https://example.com/|Docs#1"}}
            << QList<int>{0};

        // The Safari family ignores the tab ids it is given and still builds an address key.
        QTest::newRow("a safari window never uses tab ids")
            << Safari << BrowserScriptingFamily::safari << QList<BrowserScriptWindow>{window("5", {page}, {"901"})}
            << QList<QStringList>{{Safari + "|5|url:https://example.com/|Docs"}} << QList<int>{0};

        // The empty window "2" produces no section, but the third window keeps position 2, so
        // positions are indices into the input list.
        QTest::newRow("a window without tabs still counts in the positions")
            << Safari << BrowserScriptingFamily::safari
            << QList<BrowserScriptWindow>{window("1", {page}), window("2", {}), window("3", {page})}
            << QList<QStringList>{{Safari + "|1|url:https://example.com/|Docs"},
                                  {Safari + "|3|url:https://example.com/|Docs"}}
            << QList<int>{0, 2};

        // moreTitles yields 2 tabs out of 3 titles, titlesOnly yields none (1 title, 0 addresses)
        // and so no section, and moreAddresses yields 1 tab out of 2 addresses, giving positions 0
        // and 2.
        BrowserScriptWindow moreTitles = window("1", {"A@https://a.com/", "B@https://b.com/"});
        moreTitles.titles.append(QStringLiteral("C"));
        BrowserScriptWindow titlesOnly = window("2", {});
        titlesOnly.titles = {QStringLiteral("D")};
        BrowserScriptWindow moreAddresses = window("3", {"E@https://e.com/"});
        moreAddresses.urls.append(QStringLiteral("https://f.com/"));
        QTest::newRow("the shorter of titles and addresses decides")
            << Safari << BrowserScriptingFamily::safari
            << QList<BrowserScriptWindow>{moreTitles, titlesOnly, moreAddresses}
            << QList<QStringList>{{Safari + "|1|url:https://a.com/|A", Safari + "|1|url:https://b.com/|B"},
                                  {Safari + "|3|url:https://e.com/|E"}}
            << QList<int>{0, 2};

        // No windows give no sections and empty ids and positions.
        QTest::newRow("no windows") << Safari << BrowserScriptingFamily::safari << QList<BrowserScriptWindow>{}
                                    << QList<QStringList>{} << QList<int>{};

        // The separator, the counter's mark and the escape's own are written out in each part.
        QTest::newRow("parts that spell the separator and the counter")
            << Safari << BrowserScriptingFamily::safari
            << QList<BrowserScriptWindow>{window(
                   "7|x", {"T@https://e.com/", "T@https://e.com/", "T#1@https://e.com/", "%7C@https://e.com/a|b"})}
            << QList<QStringList>{{Safari + "|7%7Cx|url:https://e.com/|T", Safari + "|7%7Cx|url:https://e.com/|T#1",
                                   Safari + "|7%7Cx|url:https://e.com/|T%231",
                                   Safari + "|7%7Cx|url:https://e.com/a%7Cb|%257C"}}
            << QList<int>{0};
    }

    // No title, address or tab id a browser reports can give two tabs one identity, and the
    // same read gives the same identities again.
    void identitiesAreDistinct_data()
    {
        // Only the family and the windows vary; the bundle is always Safari, so the test is about
        // how titles, addresses and ids are turned into keys.
        QTest::addColumn<BrowserScriptingFamily>("family");
        QTest::addColumn<QList<BrowserScriptWindow>>("windows");

        const auto safari = BrowserScriptingFamily::safari;
        const auto chromium = BrowserScriptingFamily::chromium;
        // The third tab's literal "T#1" must not clash with the second tab's counted "T#1";
        // escaping '#' as %23 keeps them apart.
        QTest::newRow("a title spelling the repeat counter")
            << safari
            << QList<BrowserScriptWindow>{window("1",
                                                 {"T@https://example.com/", "T@https://example.com/",
                                                  "T#1@https://example.com/", "T#1@https://example.com/"})};
        // Without escaping '|', an address holding "|x" and a title starting "x|" could join into
        // the same key.
        QTest::newRow("the separator in a title or an address")
            << safari
            << QList<BrowserScriptWindow>{window("1", {"y@https://a.com/|x", "x|y@https://a.com/", "|@|", "@||"})};
        // '%' is escaped to %25 too, so the title "%7C" becomes "%257C" and cannot be confused
        // with an escaped '|'.
        QTest::newRow("the escape's own spelling")
            << safari
            << QList<BrowserScriptWindow>{window("1", {"|@a", "%7C@a", "%257C@a", "#@a", "%23@a", "%@a", "%25@a"})};
        BrowserScriptWindow empties = window("1", {"@", "@", "#1@", "@#1"});
        // One empty address is replaced by no address at all, so an empty address and a missing
        // one must still give distinct ids.
        empties.urls[1] = std::nullopt;
        QTest::newRow("empty titles and addresses, and none") << safari << QList<BrowserScriptWindow>{empties};
        // Without escaping, both keys would read 1|url:a|b|url:c|d; escaped, they become
        // 1|url:a|b%7Curl:c%7Cd and 1%7Curl:a%7Cb|url:c|d.
        QTest::newRow("window ids that spell a tab's key")
            << safari << QList<BrowserScriptWindow>{window("1", {"b|url:c|d@a"}), window("1|url:a|b", {"d@c"})};
        // Six tabs but five ids, including the repeated "5" and ids spelling url keys and a
        // counted id.
        QTest::newRow("tab ids that spell another tab's key or repeat")
            << chromium
            << QList<BrowserScriptWindow>{
                   window("1", {"T@u", "T@u", "T@u", "T@u", "T@u", "T@u"}, {"5", "5", "url:u|T", "5#1", "url:u"})};
    }

    void identitiesAreDistinct()
    {
        QFETCH(BrowserScriptingFamily, family);
        QFETCH(QList<BrowserScriptWindow>, windows);
        // positions is unused here; only the ids are checked.
        const auto [ids, positions] = identities(BrowserTabSnapshotBuilder::sections(Safari, family, windows));
        QStringList all;
        for (const QStringList& section : ids)
            all += section;
        qsizetype tabs = 0;
        for (const BrowserScriptWindow& w : windows)
            tabs += std::min(w.titles.size(), w.urls.size());
        QCOMPARE(all.size(), tabs);
        // Building a set drops duplicates, so equal sizes mean every id is unique.
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), all.size());
        // A second build from the same windows must give the same ids in the same order.
        QCOMPARE(identities(BrowserTabSnapshotBuilder::sections(Safari, family, windows)).first, ids);
    }

    void tabIdentity()
    {
        QFETCH(QString, bundle);
        QFETCH(BrowserScriptingFamily, family);
        QFETCH(QList<BrowserScriptWindow>, windows);
        const auto [ids, positions] = identities(BrowserTabSnapshotBuilder::sections(bundle, family, windows));
        QTEST(ids, "ids");
        QTEST(positions, "positions");
    }

    void tabFields()
    {
        BrowserScriptWindow chromium =
            window("5", {" Mail @https://mail.example.com/", "News@https://news.example.com/"}, {"901", "902"});
        chromium.bounds = QRectF(40, 60, 1200, 800);
        // activeTabIndex is 1-based here: 2 marks the second tab, whose tabIndex is also 2.
        chromium.activeTabIndex = 2;
        chromium.isPrivate = true;
        chromium.isApp = true;
        // A loading list shorter than the tabs leaves the later tabs not loading.
        chromium.loadingStates = {true};

        const QList<BrowserTabSection> sections =
            BrowserTabSnapshotBuilder::sections(Chrome, BrowserScriptingFamily::chromium, {chromium});
        QCOMPARE(sections.size(), 1);
        const BrowserTabSection& section = sections.first();
        QCOMPARE(section.id(), Chrome + "|5");
        QCOMPARE(section.bounds, QRectF(40, 60, 1200, 800));
        QVERIFY(section.isApp);

        BrowserTab mail;
        mail.id = Chrome + "|5|id:901";
        mail.bundleIdentifier = Chrome;
        mail.windowID = "5";
        mail.tabIndex = 1;
        // The title is kept with its surrounding spaces, not trimmed.
        mail.title = " Mail ";
        mail.url = "https://mail.example.com/";
        mail.isPrivate = true;
        mail.wasLoading = true;
        mail.scriptingID = "901";
        // The whole tab is compared, so every field set above must match exactly, including the
        // id-based key from scripting id 901.
        QCOMPARE(section.tabs.first(), mail);
        QCOMPARE(section.tabs.at(1).tabIndex, 2);
        QVERIFY(section.tabs.at(1).isActiveInWindow);
        QVERIFY(!section.tabs.at(1).wasLoading); // beyond the loading list
        QCOMPARE(section.tabs.at(1).scriptingID, std::optional<QString>("902"));

        BrowserScriptWindow safari = window("7", {"A@https://a.com/", "B@https://b.com/"});
        // One process id for two tabs: the first gets 611 and the second gets none.
        safari.contentProcessIDs = {611};
        safari.loadingStates = {true, true};
        const BrowserTabSection safariSection =
            BrowserTabSnapshotBuilder::sections(Safari, BrowserScriptingFamily::safari, {safari}).first();
        QCOMPARE(safariSection.tabs.at(0).contentProcessID, std::optional<qint32>(611));
        QCOMPARE(safariSection.tabs.at(1).contentProcessID, std::nullopt);
        QVERIFY(safariSection.tabs.at(1).wasLoading);
        // Safari tabs carry no scripting id even though the section was built from script windows.
        QVERIFY(!safariSection.tabs.at(0).scriptingID);
    }

    void activeTab_data()
    {
        QTest::addColumn<int>("activeTabIndex");
        // Indices outside 1..3 must mark no tab at all.
        QTest::addColumn<int>("activeTab"); // 1-based; 0 for none
        QTest::newRow("the first") << 1 << 1;
        QTest::newRow("the last") << 3 << 3;
        QTest::newRow("index 0") << 0 << 0;
        QTest::newRow("beyond the tabs") << 4 << 0;
        QTest::newRow("negative") << -1 << 0;
    }

    void activeTab()
    {
        QFETCH(int, activeTabIndex);
        QFETCH(int, activeTab);
        BrowserScriptWindow scripted = window("1", {"A@https://a.com/", "B@https://b.com/", "C@https://c.com/"});
        scripted.activeTabIndex = activeTabIndex;
        const BrowserTabSection section =
            BrowserTabSnapshotBuilder::sections(Safari, BrowserScriptingFamily::safari, {scripted}).first();
        int marked = 0;
        for (const BrowserTab& tab : section.tabs)
            marked += tab.isActiveInWindow ? 1 : 0;
        // At most one tab is ever marked, and activeTab() must agree with the isActiveInWindow
        // flags, including its 1-based tabIndex.
        QCOMPARE(marked, activeTab > 0 ? 1 : 0);
        QCOMPARE(section.activeTab().has_value(), activeTab > 0);
        if (activeTab > 0)
            QCOMPARE(section.activeTab()->tabIndex, activeTab);
    }
};

QTEST_MAIN(TestBrowserTabSnapshot)
#include "tst_browsertabsnapshot.moc"
