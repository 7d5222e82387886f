#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QTest>

using namespace quillora;
using Plan = BrowserTabWebPreviewPolicy::Plan;
using Kind = Plan::Kind;

Q_DECLARE_METATYPE(Plan::Kind)

class TestWebPreviewPolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plan_data()
    {
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("url"); // the page URL or the origin

        const auto row = [](const char* name, const QString& text, Kind kind, const QString& url = {}) {
            QTest::newRow(name) << true << text << kind << url;
        };
        row("fragment dropped", "https://news.example.com/articles/42#comments", Kind::page,
            "https://news.example.com/articles/42");
        row("capital scheme and host; path and query keep their case", "HTTPS://EXAMPLE.COM/News?Id=7", Kind::page,
            "https://example.com/News?Id=7");
        row("plain http", "http://example.com/", Kind::page, "http://example.com/");
        row("/login", "https://example.com/login?next=/home", Kind::iconOnly, "https://example.com/");
        row("/user/sign-in", "https://example.com/user/sign-in", Kind::iconOnly, "https://example.com/");
        row("logins-explained is no listed word", "https://example.com/blog/logins-explained", Kind::page,
            "https://example.com/blog/logins-explained");
        row("/Account/Sign-In.html", "https://example.com/Account/Sign-In.html", Kind::iconOnly,
            "https://example.com/");
        row("word split at underscore", "https://example.com/password_reset", Kind::iconOnly, "https://example.com/");
        row("escaped path word", "https://example.com/%6Cogin", Kind::iconOnly, "https://example.com/");
        row("?Token=1", "https://example.com/a?Token=1", Kind::iconOnly, "https://example.com/");
        row("?x-amz-signature=1", "https://bucket.example.com/f.pdf?x-amz-signature=1", Kind::iconOnly,
            "https://bucket.example.com/");
        row("query name without a value", "https://example.com/a?b=1&code", Kind::iconOnly, "https://example.com/");
        row("?q=password: values do not count", "https://example.com/search?q=password", Kind::page,
            "https://example.com/search?q=password");
        row("user name", "https://alice@example.com/inbox", Kind::iconOnly, "https://example.com/");
        row("user name and password", "https://alice:secret@example.com/inbox", Kind::iconOnly, "https://example.com/");
        row("port kept in the origin", "https://Example.com:8443/login", Kind::iconOnly, "https://example.com:8443/");
        row("ftp", "ftp://example.com/file.txt", Kind::none);
        row("file", "file:///Users/alice/page.html", Kind::none);
        row("about", "about:blank", Kind::none);
        row("empty text", "", Kind::none);
        row("no scheme", "example.com/page", Kind::none);
        row("no host", "https:///page", Kind::none);
        row("unparsable", "https://exa mple.com/", Kind::none);
        row("private name", "http://printer.local/status", Kind::none);
        row("private name with a trailing dot", "https://LOCALHOST./admin", Kind::none);
        row("full-width letters name localhost", "https://ｌｏｃａｌｈｏｓｔ/", Kind::none);
        row("IPv4 shorthand", "http://127.1:8080/", Kind::none);
        row("IPv4 as one number", "http://2130706433/", Kind::none);
        row("IPv4-mapped IPv6", "http://[::ffff:192.168.1.1]/", Kind::none);
        row("public IPv6", "http://[2001:db8::1]:8080/x", Kind::page, "http://[2001:db8::1]:8080/x");
        QTest::newRow("no text") << false << QString() << Kind::none << QString();
    }

    void plan()
    {
        QFETCH(bool, hasText);
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QFETCH(QString, url);

        const Plan planned = BrowserTabWebPreviewPolicy::plan(hasText ? std::optional(text) : std::nullopt);
        QCOMPARE(planned.kind, kind);
        QCOMPARE(planned.url.toString(), url);
        const Plan expected = kind == Kind::page ? Plan::page(QUrl(url))
            : kind == Kind::iconOnly             ? Plan::iconOnly(QUrl(url))
                                                 : Plan::none();
        QVERIFY(planned == expected);
    }

    void iconOrigin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("origin"); // empty: none

        QTest::newRow("page: path, query and fragment dropped, port kept") << "https://example.com:8443/a/b?c=d#e"
                                                                           << "https://example.com:8443/";
        QTest::newRow("iconOnly: its origin, without the user") << "https://alice:pw@Example.com/login?x=1"
                                                                << "https://example.com/";
        QTest::newRow("none") << "ftp://example.com/" << QString();
    }

    void iconOrigin()
    {
        QFETCH(QString, text);
        QFETCH(QString, origin);

        const auto found = BrowserTabWebPreviewPolicy::iconOrigin(text);
        QCOMPARE(found.has_value(), !origin.isEmpty());
        if (found)
            QCOMPARE(found->toString(), origin);
        QVERIFY(!BrowserTabWebPreviewPolicy::iconOrigin(std::nullopt));
    }

    void isPrivateHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("isPrivate");

        const auto priv = [](const char* name, const QString& host) { QTest::newRow(name) << host << true; };
        const auto pub = [](const char* name, const QString& host) { QTest::newRow(name) << host << false; };

        priv("localhost", "localhost");
        priv("dot localhost", "app.localhost");
        priv(".local", "printer.local");
        priv(".lan", "router.lan");
        priv(".internal", "db.corp.internal");
        priv(".home.arpa", "nas.home.arpa");
        priv("single label", "printer");
        priv("10/8", "10.1.2.3");
        priv("127 shorthand", "127.1");
        priv("127.0.0.1 as one number", "2130706433");
        priv("127.0.0.1 in hex parts", "0x7f.0.0.1");
        priv("172.31", "172.31.0.1");
        priv("100.64/10 top", "100.127.255.255");
        priv("169.254", "169.254.1.1");
        priv("192.168", "192.168.0.1");
        priv("multicast", "224.0.0.1");
        priv("broadcast", "255.255.255.255");
        priv("0/8", "0.0.0.0");
        priv("[::1]", "[::1]");
        priv("[::]", "[::]");
        priv("[fe80::1]", "[fe80::1]");
        priv("[febf::1], top of fe80::/10", "[febf::1]");
        priv("[fd00::1]", "[fd00::1]");
        priv("[fc00::1]", "[fc00::1]");
        priv("[::ffff:192.168.1.1]", "[::ffff:192.168.1.1]");
        priv("IPv6 without brackets", "::1");
        priv("colon but no IPv6", "example.com:80");
        priv("IPv6 with a zone", "fe80::1%en0");
        priv("trailing dot: localhost.", "localhost.");
        priv("trailing dot: printer.local.", "printer.local.");
        priv("trailing dot: router.lan.", "router.lan.");
        priv("trailing dot: 127.0.0.1.", "127.0.0.1.");
        priv("trailing dot: single label", "printer.");
        priv("only a dot", ".");
        priv("empty", "");
        priv("capital letters", "LOCALHOST");
        priv("NUL inside", QString::fromUtf8("10.0.0.1\0.example.com", 22));

        pub("172.32", "172.32.0.1");
        pub("172.15", "172.15.255.255");
        pub("100.128", "100.128.0.1");
        pub("100.63", "100.63.255.255");
        pub("8.8.8.8", "8.8.8.8");
        pub("223.255.255.255", "223.255.255.255");
        pub("[2001:db8::1]", "[2001:db8::1]");
        pub("[fec0::1], site-local is not listed", "[fec0::1]");
        pub("[::ffff:8.8.8.8]", "[::ffff:8.8.8.8]");
        pub("example.com", "example.com");
        pub("example.com.", "example.com.");
        pub("local as a label inside", "local.example.com");
        pub("dotted name that is no address", "999.1.1.1");
    }

    void isPrivateHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, isPrivate);
        QCOMPARE(BrowserTabWebPreviewPolicy::isPrivateHost(host), isPrivate);
    }
};

QTEST_GUILESS_MAIN(TestWebPreviewPolicy)
#include "tst_webpreviewpolicy.moc"
