/*
 * Tests BrowserTabFilter: candidates gives the strings a tab is matched on, score adds up per-word
 * scores, and both tabs and Prepared::matching return the matching tabs ordered by score. The
 * fixture's titles and addresses are built so each ranking row finds its tabs for one reason. Each
 * ranking row runs both the one-call form and a Prepared built once and expects the same IDs,
 * while orderFollowsTheScores checks matching against score for many short queries.
 */
#include "catalog/SearchTextMatcher.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabFilter.h"

#include <QTest>

using namespace quillora;

namespace {

// Every tab shares one bundle identifier and window, so only ID, title and address vary; leaving
// out url gives a tab with no address.
BrowserTab tab(const QString& id, const QString& title, const std::optional<QString>& url = std::nullopt)
{
    BrowserTab tab;
    tab.id = id;
    tab.bundleIdentifier = QStringLiteral("com.apple.Safari");
    tab.windowID = QStringLiteral("1");
    tab.title = title;
    tab.url = url;
    return tab;
}

// Keeps the input order, so comparing these lists also checks the ranking.
QStringList ids(const QList<BrowserTab>& tabs)
{
    QStringList result;
    for (const BrowserTab& tab : tabs)
        result.append(tab.id);
    return result;
}

// Titles and addresses chosen so that each query below finds what it does for one reason only.
const QList<BrowserTab> fixture{
    tab("news-contained", "World News Today", "https://example.org/world"),
    tab("radio", "Lo-fi beats", "https://music.example.com/radio"),
    tab("news-equal", "News", "https://example.org/front"),
    tab("weixin", QString::fromUtf8("微信"), "https://mp.qq.example/"),
    tab("news-contained-later", "Local news", "https://example.org/local"),
    tab("github-host", "Pull requests", "https://www.github.com/quillora"),
    tab("no-address", "Offline notes"),
};

} // namespace

class TestBrowserTabFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void candidates_data()
    {
        QTest::addColumn<BrowserTab>("tab");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("title, host, address") << tab("a", " Docs ", "https://www.Example.com/x") << false
                                              << QStringList{"Docs", "example.com", "https://www.Example.com/x"};
        QTest::newRow("playing comes last") << tab("a", "Docs", "https://example.com/") << true
                                            << QStringList{"Docs", "example.com", "https://example.com/", "playing"};
        // With no address there is neither host nor address entry; "playing" still comes after the
        // title.
        QTest::newRow("no address") << tab("a", "Notes") << true << QStringList{"Notes", "playing"};
        // An empty title gives no entry, and an address without a host fills both the host place
        // and the address place.
        QTest::newRow("an address without host")
            << tab("a", "", "about:blank") << false << QStringList{"about:blank", "about:blank"};
    }

    void candidates()
    {
        QFETCH(BrowserTab, tab);
        QFETCH(bool, playing);
        // QTEST fetches the "expected" column by name and compares it with the result.
        QTEST(BrowserTabFilter::candidates(tab, playing), "expected");
    }

    void ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("playing");
        QTest::addColumn<QStringList>("expected");
        // "news-equal" comes first because its whole title equals the query; the two titles that
        // merely contain it keep the fixture's order.
        QTest::newRow("equal before contained, ties in input order")
            << "news" << QStringList{} << QStringList{"news-equal", "news-contained", "news-contained-later"};
        QTest::newRow("every word must match") << "news local" << QStringList{} << QStringList{"news-contained-later"};
        QTest::newRow("by host") << "github" << QStringList{} << QStringList{"github-host"};
        QTest::newRow("by address") << "quillora" << QStringList{} << QStringList{"github-host"};
        QTest::newRow("pinyin initials of a Chinese title") << "wx" << QStringList{} << QStringList{"weixin"};
        // "play" matches the "playing" candidate that only a playing tab has.
        QTest::newRow("a playing tab through \"playing\"") << "play" << QStringList{"radio"} << QStringList{"radio"};
        QTest::newRow("the same tab not playing") << "play" << QStringList{} << QStringList{};
        // "news-equal" is playing too but has no "beats" anywhere, so it drops out: a single
        // missing word excludes a tab.
        QTest::newRow("playing and the title together")
            << "playing beats" << QStringList{"radio", "news-equal"} << QStringList{"radio"};
        QTest::newRow("nothing matches") << "zzqx" << QStringList{} << QStringList{};
        // A query of spaces matches nothing, even a playing tab.
        QTest::newRow("a blank query matches nothing") << "  " << QStringList{"radio"} << QStringList{};
    }

    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, playing);
        QFETCH(QStringList, expected);
        const QSet<QString> playingIDs(playing.cbegin(), playing.cend());
        QCOMPARE(ids(BrowserTabFilter::tabs(fixture, query, playingIDs)), expected);
        // The prepared form, built once, gives the same list.
        const BrowserTabFilter::Prepared prepared(fixture);
        QCOMPARE(ids(prepared.matching(SearchTextMatcher::Query(query), playingIDs)), expected);
    }

    void orderFollowsTheScores()
    {
        // Whatever the query, the list holds exactly the tabs `score` finds and never puts a
        // lower score before a higher one.
        const QSet<QString> playing{"radio", "weixin"};
        const BrowserTabFilter::Prepared prepared(fixture);
        // Short queries such as "e" or "o" match many tabs at once, so ties and mixed scores get
        // checked.
        for (const char* query : {"e", "ex", "example", "n", "ne", "wei", "o", "pl", "com local", "https"}) {
            const QList<BrowserTab> found = prepared.matching(SearchTextMatcher::Query(query), playing);
            QStringList scored;
            for (const BrowserTab& tab : fixture)
                if (BrowserTabFilter::score(tab, query, playing.contains(tab.id)) > 0)
                    scored.append(tab.id);
            // Sorted copies compare only which tabs were found; the order is checked by the loop
            // below.
            QStringList foundSorted = ids(found);
            foundSorted.sort();
            scored.sort();
            QCOMPARE(foundSorted, scored);
            for (qsizetype i = 1; i < found.size(); ++i)
                QVERIFY2(BrowserTabFilter::score(found[i - 1], query, playing.contains(found[i - 1].id))
                             >= BrowserTabFilter::score(found[i], query, playing.contains(found[i].id)),
                         query);
        }
    }

    void scoresAddUpOverWords()
    {
        const BrowserTab news = fixture[2];
        // 3 is the score for a word equal to the title.
        QCOMPARE(BrowserTabFilter::score(news, "news", false), 3);
        QCOMPARE(BrowserTabFilter::score(news, "news example", false), 5); // equal + contained in the host
        // "playing" finds nothing on a tab that is not playing, and one unmatched word makes the
        // whole score 0.
        QCOMPARE(BrowserTabFilter::score(news, "news playing", false), 0);
        // 6 = 3 for "news" equal to the title + 3 for "playing" equal to the playing candidate.
        QCOMPARE(BrowserTabFilter::score(news, "news playing", true), 6);
    }

    void emptyPreparedList()
    {
        // A default-constructed Prepared holds no tabs, so nothing can match.
        const BrowserTabFilter::Prepared prepared;
        QVERIFY(prepared.matching(SearchTextMatcher::Query("a"), {}).isEmpty());
        QVERIFY(BrowserTabFilter::tabs({}, "a", {}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBrowserTabFilter)
#include "tst_browsertabfilter.moc"
