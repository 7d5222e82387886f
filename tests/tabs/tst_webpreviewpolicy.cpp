#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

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
        row("public IPv6", "http://[2606:4700:4700::1111]:8080/x", Kind::page, "http://[2606:4700:4700::1111]:8080/x");
        row("documentation IPv6", "http://[2001:db8::1]:8080/x", Kind::none);
        row("NAT64 form of 10/8", "http://[64:ff9b::10.0.0.1]/", Kind::none);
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
        priv("[2001:db8::1], documentation", "[2001:db8::1]");
        priv("[fec0::1], site-local", "[fec0::1]");
        pub("[2606:4700:4700::1111]", "[2606:4700:4700::1111]");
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

    // Every block that is not globally reachable, at its first and last address, and the
    // addresses just outside it; forms that carry an IPv4 address by the address they carry.
    // The literal, the address and the socket address the transport sees give one answer.
    void addressBlocks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPrivate");
        // An empty neighbour is none (the block is at the end of the space).
        const auto block = [](const char* name, const char* first, const char* last, const char* before,
                              bool beforePrivate, const char* after, bool afterPrivate) {
            QTest::newRow(qPrintable(QString("%1 first").arg(name))) << QString(first) << true;
            QTest::newRow(qPrintable(QString("%1 last").arg(name))) << QString(last) << true;
            if (*before)
                QTest::newRow(qPrintable(QString("%1 before").arg(name))) << QString(before) << beforePrivate;
            if (*after)
                QTest::newRow(qPrintable(QString("%1 after").arg(name))) << QString(after) << afterPrivate;
        };
        block("0/8", "0.0.0.0", "0.255.255.255", "", false, "1.0.0.0", false);
        block("10/8", "10.0.0.0", "10.255.255.255", "9.255.255.255", false, "11.0.0.0", false);
        block("100.64/10", "100.64.0.0", "100.127.255.255", "100.63.255.255", false, "100.128.0.0", false);
        block("127/8", "127.0.0.0", "127.255.255.255", "126.255.255.255", false, "128.0.0.0", false);
        block("169.254/16", "169.254.0.0", "169.254.255.255", "169.253.255.255", false, "169.255.0.0", false);
        block("172.16/12", "172.16.0.0", "172.31.255.255", "172.15.255.255", false, "172.32.0.0", false);
        block("192.0.0/24", "192.0.0.0", "192.0.0.255", "191.255.255.255", false, "192.0.1.0", false);
        block("192.0.2/24", "192.0.2.0", "192.0.2.255", "192.0.1.255", false, "192.0.3.0", false);
        block("192.168/16", "192.168.0.0", "192.168.255.255", "192.167.255.255", false, "192.169.0.0", false);
        block("198.18/15", "198.18.0.0", "198.19.255.255", "198.17.255.255", false, "198.20.0.0", false);
        block("198.51.100/24", "198.51.100.0", "198.51.100.255", "198.51.99.255", false, "198.51.101.0", false);
        block("203.0.113/24", "203.0.113.0", "203.0.113.255", "203.0.112.255", false, "203.0.114.0", false);
        block("224/4", "224.0.0.0", "239.255.255.255", "223.255.255.255", false, "240.0.0.0", true);
        block("240/4", "240.0.0.0", "255.255.255.255", "239.255.255.255", true, "", false);

        block("::/128 and ::1", "::", "::1", "", false, "::1:0:0:0", false);
        block("64:ff9b:1::/48", "64:ff9b:1::", "64:ff9b:1:ffff:ffff:ffff:ffff:ffff",
              "64:ff9b:0:ffff:ffff:ffff:ffff:ffff", false, "64:ff9b:2::", false);
        block("100::/64", "100::", "100::ffff:ffff:ffff:ffff", "ff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false,
              "100:0:0:1::", false);
        block("2001:2::/48", "2001:2::", "2001:2:0:ffff:ffff:ffff:ffff:ffff", "2001:1:ffff:ffff:ffff:ffff:ffff:ffff",
              false, "2001:2:1::", false);
        block("2001:db8::/32", "2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
              "2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", false, "2001:db9::", false);
        block("3fff::/20", "3fff::", "3fff:fff:ffff:ffff:ffff:ffff:ffff:ffff",
              "3ffe:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "3fff:1000::", false);
        block("5f00::/16", "5f00::", "5f00:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
              "5eff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "5f01::", false);
        block("fc00::/7", "fc00::", "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
              "fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "fe00::", false);
        block("fe80::/10", "fe80::", "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
              "fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "fec0::", true);
        block("fec0::/10", "fec0::", "feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
              "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true, "ff00::", true);
        block("ff00::/8", "ff00::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
              "feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true, "", false);

        // Forms that carry an IPv4 address: its ends carry 0.0.0.0 and 255.255.255.255.
        block("mapped ::ffff:0:0/96", "::ffff:0.0.0.0", "::ffff:255.255.255.255", "::fffe:ffff:ffff", false,
              "::1:0:0:0:0", false);
        block("NAT64 64:ff9b::/96", "64:ff9b::", "64:ff9b::ffff:ffff", "64:ff9a:ffff:ffff:ffff:ffff:ffff:ffff", false,
              "64:ff9b::1:0:0", false);
        block("6to4 2002::/16", "2002::", "2002:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
              "2001:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "2003::", false);
        const auto carried = [](const char* name, const char* address, bool isPrivate) {
            QTest::newRow(name) << QString(address) << isPrivate;
        };
        carried("mapped 10/8", "::ffff:10.1.2.3", true);
        carried("mapped public", "::ffff:8.8.8.8", false);
        carried("translated 169.254/16", "::ffff:0:169.254.169.254", true);
        carried("translated public", "::ffff:0:8.8.8.8", false);
        carried("compatible 192.168/16", "::192.168.1.1", true);
        carried("compatible public", "::8.8.8.8", false);
        carried("NAT64 10/8", "64:ff9b::10.0.0.1", true);
        carried("NAT64 169.254/16", "64:ff9b::a9fe:a9fe", true);
        carried("NAT64 public", "64:ff9b::8.8.8.8", false);
        carried("6to4 192.168/16", "2002:c0a8:101::1", true);
        carried("6to4 public", "2002:808:808::1", false);
        carried("global unicast", "2606:4700:4700::1111", false);
    }

    void addressBlocks()
    {
        QFETCH(QString, address);
        QFETCH(bool, isPrivate);
        namespace Policy = BrowserTabWebPreviewPolicy;
        const QByteArray text = address.toLatin1();
        sockaddr_storage socket{};
        if (address.contains(':')) {
            in6_addr parsed{};
            QCOMPARE(inet_pton(AF_INET6, text.constData(), &parsed), 1);
            QCOMPARE(Policy::isPrivateIPv6(parsed), isPrivate);
            QCOMPARE(Policy::isPrivateHost("[" + address + "]"), isPrivate);
            auto* inet6 = reinterpret_cast<sockaddr_in6*>(&socket);
            inet6->sin6_family = AF_INET6;
            inet6->sin6_addr = parsed;
        } else {
            in_addr parsed{};
            QCOMPARE(inet_pton(AF_INET, text.constData(), &parsed), 1);
            QCOMPARE(Policy::isPrivateIPv4(parsed), isPrivate);
            QCOMPARE(Policy::isPrivateHost(address), isPrivate);
            auto* inet = reinterpret_cast<sockaddr_in*>(&socket);
            inet->sin_family = AF_INET;
            inet->sin_addr = parsed;
        }
        const socklen_t length = address.contains(':') ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        QCOMPARE(Policy::isPrivateAddress(reinterpret_cast<const sockaddr*>(&socket), length), isPrivate);
    }

    // The transport hands over an address with its length. Nothing past the length is read (the
    // bytes below are allocated to just that length), and a record too short for its family is
    // refused, whatever the bytes after it would have said.
    void addressWithinItsLength_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("length"); // 0 and more: bytes; -1: the family's whole record
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("public IPv4, whole") << "8.8.8.8" << -1 << false;
        QTest::newRow("public IPv6, whole") << "2606:4700:4700::1111" << -1 << false;
        QTest::newRow("public IPv6 cut to an IPv4 record")
            << "2606:4700:4700::1111" << int(sizeof(sockaddr_in)) << true;
        QTest::newRow("public IPv4 a byte short") << "8.8.8.8" << int(sizeof(sockaddr_in)) - 1 << true;
        QTest::newRow("the family alone") << "8.8.8.8" << int(sizeof(sa_family_t)) << true;
        QTest::newRow("nothing") << "8.8.8.8" << 0 << true;
        QTest::newRow("longer than its record") << "8.8.8.8" << int(sizeof(sockaddr_storage)) << false;
    }

    void addressWithinItsLength()
    {
        QFETCH(QString, address);
        QFETCH(int, length);
        QFETCH(bool, isPrivate);
        namespace Policy = BrowserTabWebPreviewPolicy;
        sockaddr_storage whole{};
        const QByteArray text = address.toLatin1();
        std::size_t size = 0;
        if (address.contains(':')) {
            auto* inet6 = reinterpret_cast<sockaddr_in6*>(&whole);
            inet6->sin6_family = AF_INET6;
            QCOMPARE(inet_pton(AF_INET6, text.constData(), &inet6->sin6_addr), 1);
            size = sizeof(sockaddr_in6);
        } else {
            auto* inet = reinterpret_cast<sockaddr_in*>(&whole);
            inet->sin_family = AF_INET;
            QCOMPARE(inet_pton(AF_INET, text.constData(), &inet->sin_addr), 1);
            size = sizeof(sockaddr_in);
        }
        const std::size_t given = length < 0 ? size : std::size_t(length);
        const auto bytes = std::make_unique<unsigned char[]>(std::max<std::size_t>(1, given));
        std::memcpy(bytes.get(), &whole, std::min(given, sizeof whole));
        const auto* record = reinterpret_cast<const sockaddr*>(bytes.get());
        QCOMPARE(Policy::isPrivateAddress(record, socklen_t(given)), isPrivate);
        QCOMPARE(Policy::socketAddress(record, socklen_t(given)).has_value(), given >= size);
    }

    // Every spelling of one host gets the verdict of that host: its trailing dot, full-width
    // characters, ideographic full stops and numeric forms change nothing.
    void oneHostOneVerdict_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Kind>("kind");
        const auto spell = [](const char* host, const QStringList& urls, Kind kind) {
            for (const QString& url : urls)
                QTest::newRow(qPrintable(QString("%1: %2").arg(host, url))) << url << kind;
        };
        spell("1.0.0.1",
              {"http://1.0.0.1/", "http://16777217/", "http://0x1000001/", "http://1.1/", "http://01.0.0.01/",
               "http://１.０.０.１/", "http://1。0．0｡1/"},
              Kind::page);
        // With a trailing dot, in any of the stops that map to one, a number is a name to libcurl
        // and the resolver: no public host is named so, whatever address it spells without.
        spell("a number asked for as a name",
              {"http://1.0.0.1./", "http://16777217./", "http://16777217。/a.png", "http://16777217．/",
               "http://16777217｡/", "http://１６７７７２１７。/", "http://0x1000001./", "http://1.1。/",
               "http://8.8.8.8./"},
              Kind::none);
        spell("127.0.0.1",
              {"http://127.0.0.1/", "http://127.0.0.1./", "http://2130706433/", "http://2130706433./",
               "http://2130706433。/", "http://0x7f.1./", "http://127.1。/", "http://0177.0.0.1./",
               "http://１２７.0.0.1．/", "http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/",
               "http://[64:ff9b::7f00:1]/", "http://[::127.0.0.1]/", "http://[2002:7f00:1::]/"},
              Kind::none);
        spell("localhost", {"http://localhost/", "http://LOCALHOST。/", "http://ｌｏｃａｌｈｏｓｔ./"}, Kind::none);
        spell("printer.local",
              {"http://printer.local/", "http://printer.local./", "http://PRINTER。LOCAL/", "http://printer．local．/"},
              Kind::none);
        spell("example.com", {"http://example.com/", "http://EXAMPLE.com./", "http://example。com/"}, Kind::page);
    }

    void oneHostOneVerdict()
    {
        QFETCH(QString, url);
        QFETCH(Kind, kind);
        QCOMPARE(BrowserTabWebPreviewPolicy::plan(url).kind, kind);
        const QUrl parsed(url);
        QCOMPARE(BrowserTabWebPreviewPolicy::allowsRequest(parsed), kind != Kind::none);
        QCOMPARE(BrowserTabWebPreviewPolicy::isPrivateHost(parsed.host()), kind == Kind::none);
    }

    // The form a host is judged in: a name loses its trailing dot unless the dot is what keeps a
    // number from being read as an address.
    void normalHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("normal"); // empty: none
        const auto row = [](const char* name, const QString& host, const QString& normal) {
            QTest::newRow(name) << host << normal;
        };
        row("name", "Example.COM", "example.com");
        row("name with its dot", "example.com.", "example.com");
        row("ideographic stops", "example。com。", "example.com");
        row("one number", "16777217", "1.0.0.1");
        row("one number with a dot", "16777217.", "16777217.");
        row("full-width number with an ideographic stop", "１６７７７２１７。", "16777217.");
        row("dotted quad with a dot", "1.0.0.1.", "1.0.0.1.");
        row("hex parts", "0x7f.1", "127.0.0.1");
        row("hex parts with a dot", "0x7f.1.", "0x7f.1.");
        row("past 32 bits: a name", "4294967296", "4294967296");
        row("two dots", "16777217..", "");
    }

    void normalHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, normal);
        QCOMPARE(BrowserTabWebPreviewPolicy::normalHost(host).value_or(QString()), normal);
    }

    void allowsRequest_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.com/x" << true;
        QTest::newRow("public address") << "http://8.8.8.8/" << true;
        QTest::newRow("ftp") << "ftp://example.com/" << false;
        QTest::newRow(".local") << "https://printer.local/" << false;
        QTest::newRow("192.168/16") << "http://192.168.1.1/" << false;
        QTest::newRow("localhost.") << "https://localhost./" << false;
        QTest::newRow("capitals") << "HTTPS://PRINTER.LOCAL/" << false;
        QTest::newRow("no host") << "http:///x" << false;
        QTest::newRow("relative") << "/favicon.ico" << false;
        QTest::newRow("empty") << "" << false;
    }

    void allowsRequest()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(BrowserTabWebPreviewPolicy::allowsRequest(QUrl(url)), allowed);
    }
};

QTEST_GUILESS_MAIN(TestWebPreviewPolicy)
#include "tst_webpreviewpolicy.moc"
