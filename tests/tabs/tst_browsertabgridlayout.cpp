/*
 * Checks the pure layout helpers of the tab grid and the grouping of tabs by site, feeding them
 * tabs built in memory and comparing plain numbers, sizes or a text picture of the rows. The `tab`
 * and `window` helpers give every tab the same bundle identifier and use the id as title, so only
 * id, address and window vary between cases. `describe` turns rows of grid items into text so that
 * one string compares a whole layout, headings included. A shipped interface is made once before
 * any test, so localized headings resolve; the language test switches it and restores it.
 */
#include "common/AppLocalization.h"
#include "support/ShippedInterface.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabDomainSection.h"
#include "tabs/BrowserTabGridLayout.h"
#include "tabs/BrowserTabSection.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace quillora;

namespace {

using Key = BrowserTabDomainSection::Key;
namespace Grid = BrowserTabGridLayout;

// Builds a tab whose title is its id, so `describe` and the grouping test can name tabs by id
// alone; the window defaults to "1".
BrowserTab tab(const QString& id, const std::optional<QString>& url, const QString& windowID = QStringLiteral("1"))
{
    BrowserTab tab;
    tab.id = id;
    tab.bundleIdentifier = QStringLiteral("com.apple.Safari");
    tab.windowID = windowID;
    tab.title = id;
    tab.url = url;
    return tab;
}

// Wraps tabs in one browser window section with the same bundle identifier that `tab` uses.
BrowserTabSection window(const QString& windowID, const QList<BrowserTab>& tabs)
{
    BrowserTabSection section;
    section.bundleIdentifier = QStringLiteral("com.apple.Safari");
    section.windowID = windowID;
    section.tabs = tabs;
    return section;
}

// "a1 a2 | b1" with a heading written in brackets before the card that carries it:
// "[a.com] a1 a2 | [b.com] b1".
QString describe(const QList<QList<Grid::Item>>& rows)
{
    QStringList described;
    for (const QList<Grid::Item>& row : rows) {
        QStringList cards;
        for (const Grid::Item& item : row)
            cards.append(item.domainTitle ? '[' + *item.domainTitle + "] " + item.tab.id : item.tab.id);
        described.append(cards.join(' '));
    }
    return described.join(QStringLiteral(" | "));
}

// A tab with no address at all, unlike a text that does not parse as one.
const std::optional<QString> none;

} // namespace

class TestBrowserTabGridLayout : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ShippedInterface> m_interface;

private Q_SLOTS:
    // Made before any test runs and kept for all of them, so its localization is the one `rows`
    // reads headings from.
    void initTestCase() { m_interface = std::make_unique<test::ShippedInterface>(); }

    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("items");
        QTest::addColumn<qreal>("cardWidth");
        QTest::addColumn<int>("columns");
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        const qreal infinity = std::numeric_limits<qreal>::infinity();
        // The expected column counts fit floor((available + 22) / (card + 22)), capped at six and
        // at the item count, and never below one, as the 2560 and two-card rows show.
        QTest::newRow("1440: 1296 available, floor(1318 / 238)") << 1440.0 << 12 << 216.0 << 5;
        QTest::newRow("2560: card clamped to 300, fit 7, at most 6") << 2560.0 << 12 << 300.0 << 6;
        QTest::newRow("1000: card raised to 200, floor(878 / 222)") << 1000.0 << 12 << 200.0 << 3;
        QTest::newRow("two cards on a wide screen") << 2560.0 << 2 << 300.0 << 2;
        QTest::newRow("no cards") << 2560.0 << 0 << 300.0 << 1;
        QTest::newRow("a negative count") << 1440.0 << -3 << 216.0 << 1;
        QTest::newRow("too narrow for one card") << 100.0 << 4 << 200.0 << 1;
        QTest::newRow("a negative width") << -500.0 << 4 << 200.0 << 1;
        QTest::newRow("a width that is not a number") << nan << 4 << 200.0 << 1;
        QTest::newRow("an endless width") << infinity << 40 << 300.0 << 6;
    }

    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, items);
        QTEST(Grid::cardWidth(width), "cardWidth");
        QTEST(Grid::columns(width, items), "columns");
    }

    void gridSize_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        QTest::addColumn<QSizeF>("size");
        // Each size is columns times card width plus 22 between columns, and rows times card
        // height plus 22 between rows.
        QTest::newRow("12 tabs in 5 columns: 3 rows of cards 229 high")
            << 12 << 5 << 216.0 << QSizeF(216 * 5 + 22 * 4, 229 * 3 + 22 * 2);
        // Even with no tabs, the width stays that of five columns, 1168.
        QTest::newRow("no tabs still take one row") << 0 << 5 << 216.0 << QSizeF(1168, 229);
        QTest::newRow("no columns count as one") << 3 << 0 << 200.0 << QSizeF(200, 219 * 3 + 22 * 2);
        // The expected card heights fit 94 plus the card width times 0.625, rounded half away from
        // zero: 300 gives 187.5, rounded to 188, plus 94, which is 282.
        QTest::newRow("a full last row") << 10 << 5 << 300.0 << QSizeF(300 * 5 + 22 * 4, 282 * 2 + 22);
        QTest::newRow("a half rounds away from zero: 2.5") << 1 << 1 << 4.0 << QSizeF(4, 3 + 94);
        QTest::newRow("a half rounds away from zero: 0.5") << 1 << 1 << 0.8 << QSizeF(0.8, 1 + 94);
    }

    void gridSize()
    {
        QFETCH(int, tabs);
        QFETCH(int, columns);
        QFETCH(qreal, cardWidth);
        QTEST(Grid::gridSize(tabs, columns, cardWidth), "size");
    }

    void rows_data()
    {
        QTest::addColumn<QList<BrowserTab>>("tabs");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");
        const QString a = "https://www.a.com/";
        const QString b = "https://b.com/";
        QTest::newRow("rows are cut without regard to sites")
            << QList<BrowserTab>{tab("a1", a), tab("a2", a), tab("a3", a), tab("b1", b),
                                 tab("b2", b), tab("b3", b), tab("b4", b)}
            << 5 << "[a.com] a1 a2 a3 [b.com] b1 b2 | b3 b4";
        QTest::newRow("a heading at every run of a site")
            << QList<BrowserTab>{tab("a1", a), tab("b1", b), tab("a2", "https://A.com/x")} << 5
            << "[a.com] a1 [b.com] b1 [a.com] a2";
        // Two columns cut the run after a2; a3 starts the next row with no heading because the
        // site did not change.
        QTest::newRow("a new row does not repeat the heading")
            << QList<BrowserTab>{tab("a1", a), tab("a2", a), tab("a3", a)} << 2 << "[a.com] a1 a2 | a3";
        // Zero columns put every card on a row of its own; an address with no host is headed by
        // its scheme, and a missing or unparseable one by "Untitled", which x and y share.
        QTest::newRow("scheme and no address")
            << QList<BrowserTab>{tab("blank", "about:blank"), tab("settings", "about:settings"), tab("x", none),
                                 tab("y", "not a url")}
            << 0 << "[about:] blank | settings | [Untitled] x | y";
        QTest::newRow("no tabs") << QList<BrowserTab>{} << 5 << "";
    }

    void rows()
    {
        QFETCH(QList<BrowserTab>, tabs);
        QFETCH(int, columns);
        const QList<QList<Grid::Item>> rows = Grid::rows(tabs, columns);
        QTEST(describe(rows), "expected");
        // Each item must carry the same domain as its own tab, not just show the right heading.
        for (const QList<Grid::Item>& row : rows)
            for (const Grid::Item& item : row)
                QCOMPARE(item.domain, item.tab.domain());
    }

    void untitledHeadingFollowsTheInterfaceLanguage()
    {
        // The language goes back to English before the comparison, so a failure cannot leave
        // German in place for later tests.
        m_interface->localization().setLanguage(AppLanguage::German);
        const QString heading = describe(Grid::rows({tab("x", none)}, 5));
        m_interface->localization().setLanguage(AppLanguage::EnglishUS);
        QCOMPARE(heading, QStringLiteral("[Ohne Titel] x"));
    }

    void grouping()
    {
        const QString a = "https://a.com/";
        const QList<BrowserTabSection> windows{
            window("1", {tab("1-a", a, "1"), tab("1-b", "https://b.com/", "1"), tab("1-none", none, "1")}),
            window("2", {tab("2-blank", "about:blank", "2"), tab("2-a", "https://WWW.A.com/y", "2")}),
            window("3", {}),
            window("4", {tab("4-none", "no address at all", "4"), tab("4-about", "about:settings", "4")}),
        };
        const QList<BrowserTabDomainSection> groups = BrowserTabDomainSection::grouping(windows);
        QList<Key> keys;
        QStringList tabIDs;
        for (const BrowserTabDomainSection& group : groups) {
            keys.append(group.id);
            QStringList ids;
            for (const BrowserTab& tab : group.tabs)
                ids.append(tab.id);
            tabIDs.append(ids.join(' '));
        }
        QCOMPARE(keys, (QList<Key>{Key::host("a.com"), Key::host("b.com"), Key::unavailable(), Key::scheme("about")}));
        QCOMPARE(tabIDs, (QStringList{"1-a 2-a", "1-b", "1-none 4-none", "2-blank 4-about"}));
        QVERIFY(BrowserTabDomainSection::grouping({}).isEmpty());
    }
};

QTEST_MAIN(TestBrowserTabGridLayout)
#include "tst_browsertabgridlayout.moc"
