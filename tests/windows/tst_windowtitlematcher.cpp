/*
 * Data-driven QTest cases for how WindowTitleMatcher folds and compares window titles and for
 * which windows AccessibilityWindowPolicy accepts. Each `_data` slot fills a table of named rows.
 * The slot of the same name without the suffix fetches each row's columns and compares one call's
 * result with the expected value. Rows are independent, so a row can be added to any table without
 * touching the others.
 */
#include "windows/AccessibilityWindowPolicy.h"
#include "windows/WindowTitleMatcher.h"

#include <QTest>

using namespace quillora;

// QTest columns of type std::optional need registered metatypes; without these the addColumn and
// QFETCH calls for the optional columns do not compile.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Symbols used to build titles that carry leading or trailing symbols, which normalized() trims
// only at the ends.
const QString Speaker = QString::fromUcs4(U"\U0001F50A");
const QString Muted = QString::fromUcs4(U"\U0001F507");

} // namespace

class TestWindowTitleMatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows for normalized(): it lowercases, drops accents, folds full-width letters, turns three
    // full stops into one ellipsis character and collapses whitespace runs to single spaces.
    void normalized_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("case, accents and width fold") << QString::fromUtf8("Ｒésumé DRAFT") << "resume draft";
        QTest::newRow("three full stops become an ellipsis")
            << "Quarterly report..." << QString::fromUtf8("quarterly report…");
        QTest::newRow("whitespace runs and newlines collapse") << "  a \t b\n\nc  "
                                                               << "a b c";
        // The trailing space survives because the symbols are trimmed after the whitespace is
        // trimmed. Once the symbols at the end are removed, the space before them is not trimmed
        // again.
        QTest::newRow("speaker symbols trimmed from both ends, the space before stays")
            << (Speaker + "Song title " + Speaker + Muted) << "song title ";
        QTest::newRow("a symbol inside stays") << ("Song " + Speaker + " title") << ("song " + Speaker + " title");
        // A title made only of trimmed symbols folds to the empty string.
        QTest::newRow("only symbols") << (Speaker + Speaker) << "";
    }

    void normalized()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(WindowTitleMatcher::normalized(title), expected);
    }

    // Rows for matchesElided(): the elided title is split at each ellipsis. Every non-empty piece
    // must be found in the full title in order, each after the end of the previous one. The title
    // must have at least two pieces, and two-character pieces do not count. No folding happens
    // here, so case must agree.
    void matchesElided_data()
    {
        QTest::addColumn<QString>("elided");
        QTest::addColumn<QString>("full");
        QTest::addColumn<bool>("matches");
        QTest::newRow("pieces in order") << QString::fromUtf8("project…plan") << "project alpha plan" << true;
        QTest::newRow("pieces out of order") << QString::fromUtf8("plan…project") << "project alpha plan" << false;
        QTest::newRow("pieces too short") << QString::fromUtf8("ab…cd") << "ab and cd" << false;
        QTest::newRow("one piece only") << QString::fromUtf8("project…") << "project alpha plan" << false;
        QTest::newRow("one long piece and one short") << QString::fromUtf8("project…an") << "project plan" << false;
        QTest::newRow("a piece must follow the previous one")
            << QString::fromUtf8("plan…plan") << "project plan" << false;
        // Leading, trailing and doubled ellipses give empty pieces that are skipped, leaving
        // "proj" and "plan".
        QTest::newRow("empty pieces are dropped") << QString::fromUtf8("…proj…plan…") << "projects plan" << true;
        QTest::newRow("case matters here") << QString::fromUtf8("Project…plan") << "project alpha plan" << false;
    }

    void matchesElided()
    {
        QFETCH(QString, elided);
        QFETCH(QString, full);
        QFETCH(bool, matches);
        QCOMPARE(WindowTitleMatcher::matchesElided(elided, full), matches);
    }

    // Rows for matchPenalty(), which folds both titles first. 0 means equal after folding, 500 an
    // elided match in either direction, 250 one title inside the other when the shorter is at
    // least eight characters, and 10000 no match.
    void matchPenalty_data()
    {
        QTest::addColumn<QString>("accessibilityTitle");
        QTest::addColumn<QString>("windowServerTitle");
        QTest::addColumn<int>("penalty");
        QTest::newRow("equal after folding") << QString::fromUtf8("Café Menu") << "cafe  menu" << 0;
        QTest::newRow("window server elided")
            << "Quarterly report for the board" << QString::fromUtf8("Quarterly report…the board") << 500;
        // The three full stops fold to an ellipsis before the elision check, so this scores the
        // same as the row above.
        QTest::newRow("elided with full stops") << "Quarterly report for the board"
                                                << "Quarterly report...the board" << 500;
        QTest::newRow("accessibility elided")
            << QString::fromUtf8("Quarterly report…the board") << "Quarterly report for the board" << 500;
        // A single piece is not enough for matchesElided, and no other rule applies, so the pair
        // is unrelated.
        QTest::newRow("a single piece before the ellipsis")
            << "Quarterly report for the board" << QString::fromUtf8("Quarterly report…") << 10000;
        // After folding, the titles differ only by the trailing space kept from symbol trimming.
        // They are not equal, but the ten-character title lies inside the other, so the penalty is
        // 250.
        QTest::newRow("speaker symbol appended") << "Song title" << ("Song title " + Speaker) << 250;
        QTest::newRow("short title inside a longer one") << "Mail"
                                                         << "Mail - Inbox" << 10000;
        // Together with the next row this pins the containment threshold: eight characters gives
        // 250, seven gives 10000.
        QTest::newRow("eight characters inside a longer one") << "Mailroom"
                                                              << "Mailroom - Inbox" << 250;
        QTest::newRow("seven characters inside a longer one") << "Mailroo"
                                                              << "Mailroom - Inbox" << 10000;
        QTest::newRow("accessibility title empty") << ""
                                                   << "Inbox" << 10000;
        QTest::newRow("window-server title empty") << "Inbox"
                                                   << "" << 10000;
        // Both titles fold to empty, and empty titles never match, even when they are equal.
        QTest::newRow("only speaker symbols") << Speaker << Speaker << 10000;
        QTest::newRow("unrelated") << "Budget 2024"
                                   << "Holiday photos" << 10000;
    }

    void matchPenalty()
    {
        QFETCH(QString, accessibilityTitle);
        QFETCH(QString, windowServerTitle);
        QFETCH(int, penalty);
        QCOMPARE(WindowTitleMatcher::matchPenalty(accessibilityTitle, windowServerTitle), penalty);
    }

    // Rows for isAcceptedWindow(). A window needs the window role and a standard, dialog or
    // system-dialog subrole, and it must not be hidden. The music client's error window is
    // rejected when its document is on the web player host and its folded title matches the error
    // title, unless it reports itself as the main window.
    void acceptance_data()
    {
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<std::optional<QString>>("subrole");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("document");
        QTest::addColumn<std::optional<bool>>("isMain");
        QTest::addColumn<std::optional<bool>>("isHidden");
        QTest::addColumn<std::optional<QString>>("bundleIdentifier");
        QTest::addColumn<bool>("accepted");

        const std::optional<QString> window = QStringLiteral("AXWindow");
        const std::optional<QString> standard = QStringLiteral("AXStandardWindow");
        const std::optional<QString> none;
        const std::optional<QString> mail = QStringLiteral("com.example.mail");
        const std::optional<QString> music = QStringLiteral("com.spotify.client");
        // The document URL is built from the policy's own host constant, so these rows follow any
        // change to that host.
        const std::optional<QString> playerURL =
            QStringLiteral("https://") + QString(AccessibilityWindowPolicy::MusicClientWebPlayerHost) + "/index.html";
        const QString errorTitle = QStringLiteral("Network Error - Chromium");

        QTest::newRow("standard window") << window << standard << "Inbox" << none << std::optional<bool>()
                                         << std::optional<bool>() << mail << true;
        QTest::newRow("dialog") << window << std::optional<QString>("AXDialog") << "" << none << std::optional<bool>()
                                << std::optional<bool>() << mail << true;
        QTest::newRow("system dialog") << window << std::optional<QString>("AXSystemDialog") << "" << none
                                       << std::optional<bool>() << std::optional<bool>() << mail << true;
        QTest::newRow("floating utility window")
            << window << std::optional<QString>("AXFloatingWindow") << "Tools" << none << std::optional<bool>()
            << std::optional<bool>() << mail << false;
        QTest::newRow("no subrole") << window << none << "Inbox" << none << std::optional<bool>()
                                    << std::optional<bool>() << mail << false;
        QTest::newRow("sheet role") << std::optional<QString>("AXSheet") << standard << "Inbox" << none
                                    << std::optional<bool>() << std::optional<bool>() << mail << false;
        QTest::newRow("no role") << none << standard << "Inbox" << none << std::optional<bool>()
                                 << std::optional<bool>() << mail << false;
        QTest::newRow("hidden") << window << standard << "Inbox" << none << std::optional<bool>()
                                << std::optional<bool>(true) << mail << false;
        QTest::newRow("music client error window")
            << window << standard << errorTitle << playerURL << std::optional<bool>(false) << std::optional<bool>()
            << music << false;
        // A main-window read that yields no value is treated like "not main", so the window is
        // still rejected.
        QTest::newRow("music client error window, main read fails")
            << window << standard << errorTitle << playerURL << std::optional<bool>() << std::optional<bool>() << music
            << false;
        // Upper case, an accent, an em dash and extra spaces still match the error title after
        // folding.
        QTest::newRow("music client error window folded")
            << window << standard << QString::fromUtf8("  NETWORK ÉRROR — chromium ") << playerURL
            << std::optional<bool>(false) << std::optional<bool>() << music << false;
        QTest::newRow("music client error window as the main window")
            << window << standard << errorTitle << playerURL << std::optional<bool>(true) << std::optional<bool>()
            << music << true;
        QTest::newRow("music client, other host")
            << window << standard << errorTitle << std::optional<QString>("https://example.com/")
            << std::optional<bool>(false) << std::optional<bool>() << music << true;
        QTest::newRow("music client, no document")
            << window << standard << errorTitle << none << std::optional<bool>(false) << std::optional<bool>() << music
            << true;
        // Without the engine suffix, the title alone does not mark the window as the error window.
        QTest::newRow("music client, network error without the engine")
            << window << standard << "Network Error" << playerURL << std::optional<bool>(false) << std::optional<bool>()
            << music << true;
        QTest::newRow("another application's error window")
            << window << standard << errorTitle << playerURL << std::optional<bool>(false) << std::optional<bool>()
            << mail << true;
    }

    void acceptance()
    {
        QFETCH(std::optional<QString>, role);
        QFETCH(std::optional<QString>, subrole);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, document);
        QFETCH(std::optional<bool>, isMain);
        QFETCH(std::optional<bool>, isHidden);
        QFETCH(std::optional<QString>, bundleIdentifier);
        QFETCH(bool, accepted);
        QCOMPARE(AccessibilityWindowPolicy::isAcceptedWindow(role, subrole, title, document, isMain, isHidden,
                                                             bundleIdentifier),
                 accepted);
    }

    // Rows for isLikelyUserInvokableWindowServerCandidate(): titles that are empty or only
    // whitespace are rejected, and so is the music client's exact error title. Any other title is
    // accepted, with or without a bundle identifier.
    void windowServerCandidate_data()
    {
        QTest::addColumn<std::optional<QString>>("bundleIdentifier");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("accepted");
        const std::optional<QString> music = QStringLiteral("com.spotify.client");
        QTest::newRow("titled") << std::optional<QString>() << "Inbox" << true;
        QTest::newRow("blank") << std::optional<QString>() << " \n " << false;
        QTest::newRow("empty") << std::optional<QString>("com.example.mail") << "" << false;
        QTest::newRow("music client error window") << music << "Network Error - Chromium" << false;
        QTest::newRow("music client network error alone") << music << "Network error" << true;
        QTest::newRow("music client player") << music << "Now playing" << true;
        QTest::newRow("other application's error window")
            << std::optional<QString>("com.example.x") << "Network Error - Chromium" << true;
    }

    void windowServerCandidate()
    {
        QFETCH(std::optional<QString>, bundleIdentifier);
        QFETCH(QString, title);
        QFETCH(bool, accepted);
        QCOMPARE(AccessibilityWindowPolicy::isLikelyUserInvokableWindowServerCandidate(bundleIdentifier, title),
                 accepted);
    }
};

// Runs the tests without a GUI application. The moc include supplies the meta-object code for the
// Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestWindowTitleMatcher)
#include "tst_windowtitlematcher.moc"
