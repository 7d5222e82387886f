/*
 * Tests FuzzyMatcher: score returns a number for a query against a name, or nothing when there is
 * no match, and sortedMatches filters a list of applications and orders them by score. The app
 * helper builds items that either carry a bundle identifier or have only a path id, so the tests
 * can check when identifier matches count. The score table pins exact numbers, so any change to
 * the weights shows up here.
 */
#include "catalog/FuzzyMatcher.h"

#include "support/AppBuilders.h"

#include <QTest>

using namespace quillora;

namespace {

ApplicationItem app(const QString& name, const QString& identifier = {})
{
    ApplicationItem item;
    // Without an identifier the id is a path and bundleIdentifier stays unset, as for a bundle
    // whose Info.plist gives no identifier.
    item.id = identifier.isEmpty() ? "/Applications/" + name + ".app" : identifier;
    item.name = name;
    if (!identifier.isEmpty())
        item.bundleIdentifier = identifier;
    return item;
}

} // namespace

class TestFuzzyMatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Empty and punctuation-only queries score 0, which is not the same as no match. Case, accents
    // and full-width forms are folded before matching, and a query longer than the name never
    // matches.
    void scores_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<int>("expected"); // -1: no match

        QTest::newRow("safari") << "safari"
                                << "Safari" << 108;
        QTest::newRow("saf: no length penalty below 4") << "saf"
                                                        << "Safari" << 54;
        QTest::newRow("sf: gap of one") << "sf"
                                        << "Safari" << 26;
        QTest::newRow("code in Xcode") << "code"
                                       << "Xcode" << 71;
        QTest::newRow("code late in a long name") << "code"
                                                  << "Visual Studio Code" << 61;
        QTest::newRow("mail") << "mail"
                              << "Mail" << 72;
        QTest::newRow("mail, greedy in an identifier") << "mail"
                                                       << "com.apple.mail" << 54;
        QTest::newRow("zz: none") << "zz"
                                  << "Safari" << -1;
        QTest::newRow("empty query") << ""
                                     << "Safari" << 0;
        QTest::newRow("punctuation only") << "!?"
                                          << "Safari" << 0;
        QTest::newRow("accent and case") << "CAFE"
                                         << "Café" << 72;
        QTest::newRow("full-width letters") << "ｃａｆｅ"
                                            << "cafe" << 72;
        QTest::newRow("Han characters") << "微信"
                                        << "微信" << 36;
        QTest::newRow("longer query than name") << "safaris"
                                                << "Safari" << -1;
    }

    void scores()
    {
        QFETCH(QString, query);
        QFETCH(QString, candidate);
        QFETCH(int, expected);
        const std::optional<int> s = FuzzyMatcher::score(query, candidate);
        QCOMPARE(s.value_or(-1), expected);
    }

    // For "mail", Post is listed only because its identifier com.x.mail matches. A query of spaces
    // returns the list in its input order, while a punctuation-only query returns every item
    // sorted by name.
    void sortedMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("identifier score counts") << "mail" << QStringList{"Mail", "Mailbox Tool", "Post"};
        QTest::newRow("spaces: the list unchanged")
            << "  " << QStringList{"Safari", "Mail", "Mailbox Tool", "Beta", "alpha", "Post", "Alpha"};
        QTest::newRow("punctuation: everything, by name")
            << "!" << QStringList{"alpha", "Alpha", "Beta", "Mail", "Mailbox Tool", "Post", "Safari"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    void sortedMatches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const QList<ApplicationItem> apps{
            app("Safari", "com.apple.Safari"), app("Mail", "com.apple.mail"), app("Mailbox Tool"),
            app("Beta", "com.x.beta"),         app("alpha", "com.x.alpha1"),  app("Post", "com.x.mail"),
            app("Alpha", "com.x.alpha2"),
        };
        QCOMPARE(test::namesOf(FuzzyMatcher::sortedMatches(query, apps)), expected);
    }

    // Equal scores sort by name without regard to case, so ba comes first and ya last. Xa and xa
    // tie on name too and keep their input order.
    void equalScoresSortByNameThenKeepTheirOrder()
    {
        // Every name scores 17 for "a".
        const QList<ApplicationItem> apps{app("ya"), app("Xa", "com.x.1"), app("xa", "com.x.2"), app("ba")};
        QCOMPARE(test::namesOf(FuzzyMatcher::sortedMatches("a", apps)), (QStringList{"ba", "Xa", "xa", "ya"}));
    }
};

QTEST_GUILESS_MAIN(TestFuzzyMatcher)
#include "tst_fuzzymatcher.moc"
