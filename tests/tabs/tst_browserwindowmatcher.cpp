#include "tabs/BrowserWindowMatcher.h"

#include <QTest>

#include <limits>

using namespace quillora;

Q_DECLARE_METATYPE(QList<BrowserTabSection>)
Q_DECLARE_METATYPE(QList<DiscoveredWindow>)

namespace {

const QString Chrome = QStringLiteral("com.google.Chrome");
constexpr platform::ProcessID chromePID = 500;
constexpr platform::ProcessID mailShimPID = 900; // "com.google.Chrome.app.mail"
constexpr platform::ProcessID docsShimPID = 901; // "com.google.Chrome.app.docs"
constexpr platform::ProcessID betaShimPID = 902; // another browser's web app
constexpr platform::ProcessID lowerCaseShimPID = 903; // the prefix in another letter case
constexpr platform::ProcessID editorPID = 950; // an unrelated application
constexpr platform::ProcessID gonePID = 999; // no longer running

std::optional<QString> bundleIdentifierOf(platform::ProcessID pid)
{
    switch (pid) {
    case chromePID:
        return Chrome;
    case mailShimPID:
        return QStringLiteral("com.google.Chrome.app.mail");
    case docsShimPID:
        return QStringLiteral("com.google.Chrome.app.docs");
    case betaShimPID:
        return QStringLiteral("com.google.Chrome.beta.app.mail");
    case lowerCaseShimPID:
        return QStringLiteral("com.google.chrome.app.mail");
    case editorPID:
        return QStringLiteral("com.example.Editor");
    default:
        return std::nullopt;
    }
}

const QRectF place(100, 80, 900, 700);

/// A window of Chrome with these tab titles, the one at `active` (1-based) in front.
BrowserTabSection section(const QString& id, const QRectF& bounds, const QStringList& titles, int active = 1,
                          bool isApp = false)
{
    BrowserTabSection s;
    s.bundleIdentifier = Chrome;
    s.windowID = id;
    s.bounds = bounds;
    s.isApp = isApp;
    for (int i = 0; i < titles.size(); ++i) {
        BrowserTab tab;
        tab.bundleIdentifier = Chrome;
        tab.windowID = id;
        tab.tabIndex = i + 1;
        tab.title = titles[i];
        tab.isActiveInWindow = i + 1 == active;
        s.tabs.append(tab);
    }
    return s;
}

BrowserTabSection app(const QString& id, const QRectF& bounds, const QString& title)
{
    return section(id, bounds, {title}, 1, true);
}

DiscoveredWindow window(quint32 number, platform::ProcessID pid, const QRectF& frame, const QString& title = {})
{
    return DiscoveredWindow{number, pid, title, frame, true};
}

QRectF moved(double dx, double dy, double dw = 0, double dh = 0)
{
    return place.adjusted(dx, dy, dx + dw, dy + dh);
}

} // namespace

class TestBrowserWindowMatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void match_data()
    {
        QTest::addColumn<QList<BrowserTabSection>>("sections");
        QTest::addColumn<QList<DiscoveredWindow>>("own");
        QTest::addColumn<QList<DiscoveredWindow>>("others");
        QTest::addColumn<QString>("bundleIdentifier"); // empty: none
        QTest::addColumn<QStringList>("expected"); // "<window id>=<window number>", sorted

        const double nan = std::numeric_limits<double>::quiet_NaN();

        // Stacked windows: one place, told apart by the front tab's title in the window title.
        QTest::newRow("stacked windows go by the front tab's title")
            << QList{section("1", place, {"Inbox", "News"}), section("2", place, {"Weather", "News"})}
            << QList{window(11, chromePID, place, "Weather - Chrome"), window(12, chromePID, place, "Inbox - Chrome")}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{"1=12", "2=11"};
        QTest::newRow("stacked windows without a telling title go in list order")
            << QList{section("1", place, {"Inbox", "News"}), section("2", place, {"Weather", "News"})}
            << QList{window(11, chromePID, place, "Chrome"), window(12, chromePID, place, "Chrome")}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{"1=11", "2=12"};
        QTest::newRow("the title test is case-sensitive")
            << QList{section("1", place, {"inbox", "News"}), section("2", place, {"Weather", "News"})}
            << QList{window(11, chromePID, place, "Weather"), window(12, chromePID, place, "INBOX")}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{"1=11", "2=12"};
        QTest::newRow("the active title is trimmed, the window title is not")
            << QList{section("1", place, {"  Inbox\n", "News"})}
            << QList{window(11, chromePID, place, "Weather"), window(12, chromePID, place, "Inbox ")}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{"1=12"};

        // The tolerance: all four measures, inclusive.
        QTest::newRow("6 points off on every measure fits")
            << QList{section("1", place, {"A", "B"})} << QList{window(11, chromePID, moved(6, -6, 6, -6))}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{"1=11"};
        QTest::newRow("6.5 points off in width does not fit")
            << QList{section("1", place, {"A", "B"})} << QList{window(11, chromePID, moved(0, 0, 6.5))}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{};
        QTest::newRow("6.5 points off in top does not fit")
            << QList{section("1", place, {"A", "B"})} << QList{window(11, chromePID, moved(0, 6.5))}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{};
        QTest::newRow("a frame that is not a number never fits")
            << QList{section("1", place, {"A", "B"})} << QList{window(11, chromePID, QRectF(nan, 80, 900, 700))}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{};

        // Windows of web-app processes.
        QTest::newRow("a single-tab ordinary window takes a web-app window first")
            << QList{section("1", place, {"Mail"})} << QList{window(11, chromePID, place)}
            << QList{window(21, mailShimPID, place)} << Chrome << QStringList{"1=21"};
        QTest::newRow("a two-tab ordinary window never takes a web-app window")
            << QList{section("1", place, {"Mail", "News"})} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, place)} << Chrome << QStringList{};
        QTest::newRow("the first app pass wants agreeing titles")
            << QList{app("1", place, "Docs")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, place, "Mail"), window(22, docsShimPID, place, "DOCS – Home")} << Chrome
            << QStringList{"1=22"};
        QTest::newRow("the second app pass takes the first that fits")
            << QList{app("1", place, "Calendar")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, moved(30, 0), "Mail"), window(22, docsShimPID, place, "Docs"),
                     window(23, mailShimPID, place, "Mail")}
            << Chrome << QStringList{"1=22"};
        QTest::newRow("only the browser's web apps, in its letter case")
            << QList{app("1", place, "Mail")} << QList<DiscoveredWindow>{}
            << QList{window(21, betaShimPID, place, "Mail"), window(22, lowerCaseShimPID, place, "Mail"),
                     window(23, editorPID, place, "Mail"), window(24, gonePID, place, "Mail")}
            << Chrome << QStringList{};
        QTest::newRow("without a bundle identifier only the own windows")
            << QList{app("1", place, "Mail")} << QList{window(11, chromePID, moved(20, 20))}
            << QList{window(21, mailShimPID, place, "Mail")} << QString() << QStringList{"1=11"};

        // The fallback for app windows that moved since the snapshot, with its own reach.
        QTest::newRow("a moved app window within 80 points")
            << QList{app("1", place, "Mail")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, moved(80, -80, 80, -80), "Inbox")} << Chrome << QStringList{"1=21"};
        QTest::newRow("beyond 80 points with another title is dropped")
            << QList{app("1", place, "Mail")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, moved(81, 0), "Inbox")} << Chrome << QStringList{};
        QTest::newRow("a far window whose title agrees")
            << QList{app("1", place, "Mail")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, moved(600, 0), "mail – Inbox")} << Chrome << QStringList{"1=21"};
        QTest::newRow("a far agreeing window loses to any near one")
            << QList{app("1", place, "Mail")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, moved(600, 0), "Mail"), window(22, docsShimPID, moved(70, 70), "Docs")}
            << Chrome << QStringList{"1=22"};
        QTest::newRow("an agreeing near window beats a closer other one")
            << QList{app("1", place, "Mail")} << QList<DiscoveredWindow>{}
            << QList{window(21, docsShimPID, moved(10, 0), "Docs"), window(22, mailShimPID, moved(60, 60), "Mail")}
            << Chrome << QStringList{"1=22"};
        QTest::newRow("equal scores go to the own window, listed first")
            << QList{app("1", place, "Mail")} << QList{window(11, chromePID, moved(20, 0))}
            << QList{window(21, mailShimPID, moved(-20, 0))} << Chrome << QStringList{"1=11"};
        QTest::newRow("the fallback takes each window once")
            << QList{app("1", place, "Mail"), app("2", moved(10, 10), "Docs")} << QList<DiscoveredWindow>{}
            << QList{window(21, mailShimPID, moved(30, 30), "Notes")} << Chrome << QStringList{"1=21"};
        QTest::newRow("an ordinary window gets no fallback")
            << QList{section("1", place, {"Mail", "News"})} << QList{window(11, chromePID, moved(20, 0))}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{};
        QTest::newRow("the fallback searches what the passes left")
            << QList{app("1", place, "Mail"), section("2", moved(30, 0), {"A", "B"})}
            << QList{window(11, chromePID, moved(30, 0)), window(12, chromePID, moved(50, 0))}
            << QList<DiscoveredWindow>{} << Chrome << QStringList{"1=12", "2=11"};
    }

    void match()
    {
        QFETCH(QList<BrowserTabSection>, sections);
        QFETCH(QList<DiscoveredWindow>, own);
        QFETCH(QList<DiscoveredWindow>, others);
        QFETCH(QString, bundleIdentifier);
        QFETCH(QStringList, expected);

        const auto result = BrowserWindowMatcher::match(
            sections, own, 6, others, bundleIdentifier.isEmpty() ? std::nullopt : std::optional(bundleIdentifier),
            bundleIdentifierOf);
        QStringList pairs;
        for (auto it = result.begin(); it != result.end(); ++it)
            pairs.append(QStringLiteral("%1=%2").arg(it.key()).arg(it->id));
        pairs.sort();
        QCOMPARE(pairs, expected);
    }

    void titlesAgree_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("agree");

        QTest::newRow("contained, other case") << "Inbox"
                                               << "INBOX – Mail" << true;
        QTest::newRow("either way round") << "INBOX – Mail"
                                          << "inbox" << true;
        QTest::newRow("an accent is another letter") << "Inbox"
                                                     << "Înbox" << false;
        QTest::newRow("trimmed before the test") << "  Inbox \n"
                                                 << "Inbox – Mail" << true;
        QTest::newRow("white space only agrees with nothing") << " \n"
                                                              << "Inbox" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void titlesAgree()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, agree);
        QCOMPARE(BrowserWindowMatcher::titlesAgree(a, b), agree);
    }
};

QTEST_GUILESS_MAIN(TestBrowserWindowMatcher)
#include "tst_browserwindowmatcher.moc"
