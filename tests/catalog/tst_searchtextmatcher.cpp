/*
 * Tests SearchTextMatcher and PinyinKey: scoring a query word by word against candidate strings,
 * pinyin matching of Chinese names, text normalization, subsequence tests over grapheme
 * characters, Han detection, and use of the key cache from several threads. Each row of the score
 * table is checked through matchScore and again through a prepared Query scored against Candidate
 * objects, and both must agree. The pinyin tests check how a query may walk the syllables of a
 * PinyinKey and that failed matches stay cheap.
 */
#include "catalog/PinyinKey.h"
#include "catalog/SearchTextMatcher.h"

#include "base/TextServices.h"

#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace quillora;
namespace Matcher = SearchTextMatcher;

class TestSearchTextMatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scoreTable_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("score");

        const QStringList safari{"Safari"};
        const QStringList weixin{"微信"};
        QTest::newRow("equal") << "safari" << safari << 3;
        QTest::newRow("contained, case ignored") << "SAF" << safari << 2;
        QTest::newRow("in order") << "sfr" << safari << 1;
        QTest::newRow("one word fails") << "saf xyz" << safari << 0;
        QTest::newRow("words match different candidates")
            << "word excel" << QStringList{"Microsoft Word", "Microsoft Excel"} << 4;
        QTest::newRow("a word counts once however many match")
            << "micro" << QStringList{"Microsoft Word", "Microsoft Excel"} << 2;
        QTest::newRow("accent folded") << "cafe" << QStringList{"Café"} << 3;
        QTest::newRow("punctuation contained") << "!!" << QStringList{"Wow!!"} << 2;
        QTest::newRow("punctuation only, not contained") << "!!" << QStringList{"Wow"} << 0;
        QTest::newRow("empty query") << "" << safari << 0;
        QTest::newRow("spaces only") << " \t\n " << safari << 0;
        QTest::newRow("no candidates") << "safari" << QStringList{} << 0;
        QTest::newRow("white space of any kind splits words") << "\u3000saf\u00a0\u00a0ari " << safari << 4;
        QTest::newRow("normalized equal beats containment") << "cafebar2" << QStringList{"Café-Bar 2"} << 3;
        QTest::newRow("pinyin initials") << "wx" << weixin << 1;
        QTest::newRow("pinyin whole") << "weixin" << weixin << 1;
        QTest::newRow("pinyin from the second syllable") << "xin" << weixin << 1;
        QTest::newRow("pinyin, two words") << "wei xin" << weixin << 2;
        QTest::newRow("pinyin needs Han") << "wx" << safari << 0;
        QTest::newRow("Han query contained") << "微" << QStringList{"微信"} << 2;
        QTest::newRow("Latin word inside a Chinese name") << "qq" << QStringList{"QQ音乐"} << 2;
        QTest::newRow("pinyin across a Latin word") << "qqyin" << QStringList{"QQ音乐"} << 1;
    }

    void scoreTable()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, candidates);
        QFETCH(int, score);
        QCOMPARE(Matcher::matchScore(query, candidates), score);
        // The prepared form gives the same.
        const Matcher::Query prepared(query);
        QList<Matcher::Candidate> made;
        for (const QString& candidate : candidates)
            made.append(Matcher::Candidate::make(candidate));
        QCOMPARE(prepared.score(made), score);
        if (candidates.size() == 1)
            QCOMPARE(prepared.score(made.first()), score);
    }

    void pinyinAgainstWeiXin_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // A match may start at any syllable, ignores case, and treats a space or apostrophe as a
        // word break. A syllable is taken whole or by its first letter, and the query's end may
        // stop partway, as in "xi" or "weix". The rows also show that matching never goes back,
        // accepts only ASCII letters, and rejects punctuation.
        for (const char* yes : {"weixin", "wx", "weix", "wxin", "xin", "xi", "w", "WX", "wei xin", "wei'xin"})
            QTest::newRow(yes) << QString(yes) << true;
        QTest::newRow("wi: i neither starts xin nor continues wei") << "wi" << false;
        QTest::newRow("wexin: a syllable is whole or an initial") << "wexin" << false;
        QTest::newRow("xw: no going back") << "xw" << false;
        QTest::newRow("weixinx: longer than the name") << "weixinx" << false;
        QTest::newRow("non-ASCII letter") << "wéi" << false;
        QTest::newRow("punctuation") << "w-x" << false;
        QTest::newRow("empty after removing apostrophes") << "''" << false;
    }

    void pinyinAgainstWeiXin()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(Matcher::pinyinMatches(query, "微信"), matches);
    }

    void keyHasOneSyllablePerHanCharacter()
    {
        // The transliterator reads 中国 as one word ("zhōngguó"); the key keeps two syllables.
        QCOMPARE(PinyinKey::make("中国银行").syllables(), (QList<QStringList>{{"zhong"}, {"guo"}, {"yin"}, {"xing"}}));
        // zgyx uses only initials, and guoyin starts at the second syllable; 行 is read as xing.
        QVERIFY(Matcher::pinyinMatches("zgyx", "中国银行"));
        QVERIFY(Matcher::pinyinMatches("guoyin", "中国银行"));
        // The digits 8 and 0 become syllables of their own, and a Latin run stays one folded
        // syllable ("Café" gives cafe). An empty key matches only an empty query.
        QCOMPARE(PinyinKey::make("微信 8.0").syllables(), (QList<QStringList>{{"wei"}, {"xin"}, {"8"}, {"0"}}));
        QCOMPARE(PinyinKey::make("Café微").syllables(), (QList<QStringList>{{"cafe"}, {"wei"}}));
        QCOMPARE(PinyinKey::make(""), PinyinKey());
        QVERIFY(PinyinKey().matches(QStringList{}));
        QVERIFY(!PinyinKey().matches(QStringList{"a"}));
    }

    void uWithDiaeresisHasAVForm_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("lu") << "lu" << true;
        QTest::newRow("lv") << "lv" << true;
        QTest::newRow("l") << "l" << true;
        QTest::newRow("lx") << "lx" << false;
    }

    void uWithDiaeresisHasAVForm()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        // ü gives two spellings in one syllable slot, so lu, lv and the initial l all match, and
        // matchScore gives such a match 1.
        QCOMPARE(PinyinKey::make("吕").syllables(), (QList<QStringList>{{"lu", "lv"}}));
        QCOMPARE(Matcher::pinyinMatches(query, "吕"), matches);
        QCOMPARE(Matcher::matchScore(query, {"吕"}), matches ? 1 : 0);
    }

    void matcherTakesGraphemeCharacters()
    {
        const PinyinKey key = PinyinKey::make("ka\u0301fe 微");
        QVERIFY(key.matches(QStringList{"k", "a", "f"}));
        QVERIFY(key.matches(QStringList{"w", "e", "i"}));
        QVERIFY(!key.matches(QStringList{"k", "á"}));
    }

    void longQueriesStayCheap()
    {
        // Many syllables and a query that almost matches everywhere: the failed states keep
        // this linear instead of exponential.
        QString name;
        // Sixty 安 give sixty an syllables. Sixty a's match by initials, adding x fails, and 100000
        // a's fail because they are longer than any possible walk.
        for (int i = 0; i < 60; ++i)
            name += "安";
        QString query(60, u'a');
        query += 'x';
        QVERIFY(!Matcher::pinyinMatches(query, name));
        QVERIFY(Matcher::pinyinMatches(QString(60, u'a'), name));
        QVERIFY(!Matcher::pinyinMatches(QString(100000, u'a'), name));
    }

    void normalization_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Normalizing lowercases, strips accents (even decomposed ones), and drops spaces,
        // punctuation, symbols and emoji. Digits, Han characters and letters of other scripts are
        // kept.
        QTest::newRow("case, accents, punctuation") << "Café-Bar 2"
                                                    << "cafebar2";
        QTest::newRow("emoji and symbols go") << "Mail 📬 ✓"
                                              << "mail";
        QTest::newRow("Han stays") << "微信 Beta"
                                   << "微信beta";
        QTest::newRow("decomposed accent") << "Cafe\u0301"
                                           << "cafe";
        QTest::newRow("other scripts stay") << "Ελληνικά"
                                            << "ελληνικα";
    }

    void normalization()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Matcher::normalized(text), expected);
    }

    void subsequence_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QString>("haystack");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ff in firefox") << "ff"
                                       << "firefox" << true;
        QTest::newRow("empty needle") << ""
                                      << "" << true;
        QTest::newRow("out of order") << "xof"
                                      << "firefox" << false;
        QTest::newRow("longer than the haystack") << "firefoxes"
                                                  << "firefox" << false;
        QTest::newRow("Han") << "微"
                             << "腾讯微信" << true;
        // A base letter is not the character it starts: e + acute is one character.
        QTest::newRow("grapheme, not code unit") << "e"
                                                 << "e\u0301" << false;
        QTest::newRow("whole grapheme") << "e\u0301"
                                        << "xe\u0301" << true;
        QTest::newRow("emoji sequence") << "👩‍💻"
                                        << "a👩‍💻" << true;
    }

    void subsequence()
    {
        QFETCH(QString, needle);
        QFETCH(QString, haystack);
        QFETCH(bool, expected);
        QCOMPARE(Matcher::isSubsequence(needle, haystack), expected);
    }

    void hanRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("Latin") << "Safari" << false;
        // Kana and Hangul are not Han. The rows pin the edges of the ranges that count: extension
        // A, the end of the unified block, compatibility ideographs, extension B, and a code point
        // past extension F.
        QTest::newRow("kana only") << "カタカナ" << false;
        QTest::newRow("Hangul") << "한국어" << false;
        QTest::newRow("extension A") << "\u3400" << true;
        QTest::newRow("unified") << "x\u9FFF" << true;
        QTest::newRow("compatibility") << "\uF900" << true;
        QTest::newRow("extension B") << QString::fromUcs4(U"\U00020000") << true;
        QTest::newRow("beyond extension F") << QString::fromUcs4(U"\U0002EBF0") << false;
    }

    void hanRanges()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Matcher::containsHan(text), expected);
    }

    void keyCacheIsSafeFromSeveralThreads()
    {
        std::atomic<int> wrong{0};
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        // Four threads each make 3000 names from numbers taken modulo 5000. The threads' names
        // overlap, so the same keys are looked up and stored at the same time, and every lookup
        // must still match "wx".
        for (int t = 0; t < 4; ++t) {
            pool.start([&wrong, t] {
                for (int i = 0; i < 3000; ++i) {
                    const QString name = QString::number((i * 7 + t) % 5000) + "微信";
                    if (!Matcher::pinyinMatches("wx", name))
                        ++wrong;
                }
            });
        }
        pool.waitForDone();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSearchTextMatcher)
#include "tst_searchtextmatcher.moc"
