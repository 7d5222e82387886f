#include "base/QtScheduler.h"
#include "tabs/BrowserTabCurlWebTransport.h"
#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <curl/curl.h>

using namespace quillora;
using Transport = BrowserTabCurlWebTransport;

namespace {

/// A small HTTP server on the loopback interface with a few fixed answers; it records every
/// connection and request head. No test reaches past it: names are fixed to it by hand.
struct LocalServer {
    LocalServer()
    {
        QVERIFY(server.listen(QHostAddress::Any));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            heads.append(head);
            respond(socket, head.split(' ').value(1));
        }
    }

    void respond(QTcpSocket* socket, const QByteArray& path)
    {
        auto send = [socket](const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
            socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
                          + "\r\n\r\n" + body);
        };
        if (path == "/cookie")
            send("200 OK", "Content-Type: text/html\r\nSet-Cookie: session=abc; Path=/\r\n", "ok");
        else if (path == "/plain")
            send("200 OK", "Content-Type: text/html; charset=utf-8\r\n", "<html></html>");
        else if (path == "/auth")
            send("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", "");
        else if (path.startsWith("/go?"))
            // Sends the client to the address in the query.
            send("302 Found", "Location: " + QByteArray::fromPercentEncoding(path.mid(4)) + "\r\n", "");
        else if (path.startsWith("/hop")) {
            const int hop = path.mid(4).toInt();
            send("302 Found", "Location: /hop" + QByteArray::number(hop + 1) + "\r\n", "");
        } else if (path == "/missing")
            send("404 Not Found", "Content-Type: text/html\r\n", "gone");
        else if (path == "/cut") {
            // Promises more than it sends, then hangs up.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100000\r\n\r\n"
                          + QByteArray(1000, 'x'));
            socket->disconnectFromHost();
        } else if (path == "/stall") {
            // A burst, then nothing more on a connection that stays open.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                          + QByteArray(10000, 'x'));
        } else if (path == "/trickle") {
            // One byte at a time, each well inside the idle limit, the whole well past it.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 20\r\n\r\n");
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent = 0]() mutable {
                socket->write("x");
                if (++sent == 20)
                    timer->stop();
            });
            timer->start(50);
        } else if (path == "/big")
            send("200 OK", "Content-Type: image/png\r\n", QByteArray(100000, 'x'));
        else if (path == "/packed")
            // 100000 bytes once unpacked, a few hundred on the wire ("deflate" is a zlib stream).
            send("200 OK", "Content-Type: text/html\r\nContent-Encoding: deflate\r\n",
                 qCompress(QByteArray(100000, 'x')).mid(4));
        else if (path.startsWith("/hold"))
            held.append({socket, path});
        else if (path == "/endless") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(100, 'x')); });
            timer->start(20);
        }
    }

    void release(const QByteArray& path)
    {
        for (const auto& [socket, heldPath] : std::as_const(held)) {
            if (heldPath == path)
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
    }

    bool sawPath(const QByteArray& path) const
    {
        return std::any_of(heads.cbegin(), heads.cend(),
                           [&](const QByteArray& head) { return head.split(' ').value(1) == path; });
    }

    QTcpServer server;
    int connections = 0;
    QHash<QTcpSocket*, QByteArray> buffers;
    QList<QByteArray> heads;
    QList<std::pair<QTcpSocket*, QByteArray>> held;
};

/// The name the tests use for the local server; it stands for a public site.
const QString Site = QStringLiteral("site.example");

/// Options for a transport that reaches `server` under `Site`, and nothing else: the local server
/// stands in for the public web.
Transport::Options siteOptions(const LocalServer& server)
{
    Transport::Options options;
    const quint16 port = server.port();
    options.fixedAddresses = {QStringLiteral("%1:%2:127.0.0.1").arg(Site).arg(port)};
    options.mayConnect = [port](const QHostAddress& address, quint16 to) {
        return address == QHostAddress(QHostAddress::LocalHost) && to == port;
    };
    return options;
}

QString siteURL(const LocalServer& server, const QString& path, const QString& user = QString())
{
    return QStringLiteral("http://%1%2:%3%4").arg(user, Site).arg(server.port()).arg(path);
}

/// Header value of a request head; none when absent (names compared case-blind).
std::optional<QByteArray> header(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

BrowserTabWebTransport::Request request(const QString& url, qint64 maximumBytes = 1 << 20, bool cut = false)
{
    return {QUrl(url), QByteArray("text/html"), maximumBytes, cut};
}

/// Runs one request to its end (bounded).
std::optional<BrowserTabWebTransport::Response> run(Transport& transport,
                                                    const BrowserTabWebTransport::Request& request)
{
    std::optional<BrowserTabWebTransport::Response> response;
    transport.get(request, [&](const BrowserTabWebTransport::Response& r) { response = r; });
    if (!QTest::qWaitFor([&] { return response.has_value(); }, 10000))
        return std::nullopt;
    return response;
}

} // namespace

class TestWebTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void acceptLanguage_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("none") << QStringList{} << QByteArray("");
        QTest::newRow("one") << QStringList{"en-US"} << QByteArray("en-US");
        QTest::newRow("first three") << QStringList{"de-CH", "de", "en-US", "fr"} << QByteArray("de-CH,de,en-US");
    }

    void acceptLanguage()
    {
        QFETCH(QStringList, languages);
        QFETCH(QByteArray, expected);
        QCOMPARE(Transport::acceptLanguage(languages), expected);
    }

    void headersAndCookies()
    {
        LocalServer server;
        Transport transport(scheduler, siteOptions(server));
        QVERIFY(run(transport, request(siteURL(server, "/cookie"))));
        const auto plain = run(transport, request(siteURL(server, "/plain")));
        QVERIFY(plain);
        QCOMPARE(plain->status, 200);
        QVERIFY(plain->completed);
        QCOMPARE(plain->mimeType, QStringLiteral("text/html"));
        QCOMPARE(plain->body, QByteArray("<html></html>"));
        QCOMPARE(plain->url, QUrl(siteURL(server, "/plain")));
        const QByteArray head = server.heads.last();
        QCOMPARE(header(head, "Cookie"), std::nullopt);
        QCOMPARE(header(head, "User-Agent"), std::optional<QByteArray>(Transport::userAgent));
        QCOMPARE(header(head, "Accept-Language"),
                 std::optional<QByteArray>(Transport::acceptLanguage(QLocale::system().uiLanguages())));
        QCOMPARE(header(head, "Accept"), std::optional<QByteArray>("text/html"));
    }

    void noCredentials()
    {
        LocalServer server;
        Transport transport(scheduler, siteOptions(server));
        const auto response = run(transport, request(siteURL(server, "/auth", "ann:secret@")));
        QVERIFY(response);
        QCOMPARE(response->status, 401);
        QVERIFY(!server.heads.isEmpty());
        for (const QByteArray& head : std::as_const(server.heads))
            QCOMPARE(header(head, "Authorization"), std::nullopt);
    }

    // The address a name resolves to is judged as the transport connects, with the rules for
    // literals: a public-looking name that points at the user's own machine is never connected
    // to. The last row lets every address through, to show that the name does lead to the server.
    void namesResolvingInward_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("checked");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("IPv6 loopback") << "[::1]" << true;
        QTest::newRow("IPv4-mapped loopback") << "[::ffff:127.0.0.1]" << true;
        QTest::newRow("unchecked, for comparison") << "127.0.0.1" << false;
    }

    void namesResolvingInward()
    {
        QFETCH(QString, address);
        QFETCH(bool, checked);
        LocalServer server;
        Transport::Options options;
        options.fixedAddresses = {QStringLiteral("router.example:%1:%2").arg(server.port()).arg(address)};
        if (!checked)
            options.mayConnect = [](const QHostAddress&, quint16) { return true; };
        Transport transport(scheduler, options);
        const auto response =
            run(transport, request(QStringLiteral("http://router.example:%1/plain").arg(server.port())));
        QVERIFY(response);
        QCOMPARE(response->completed, !checked);
        QCOMPARE(server.connections > 0, !checked);
        if (checked) {
            QCOMPARE(response->status, 0);
            QVERIFY(response->url.isEmpty());
        }
    }

    // Redirects are followed by hand, each hop judged before it is asked for; a refused one ends
    // with the redirect itself, answered by the URL that sent it, never by its target.
    void redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("answeredBy"); // path on the site; empty: none
        QTest::newRow("inside the site") << "/go?/plain" << 200 << true << "/plain";
        QTest::newRow("to a private address")
            << "/go?http://192.168.1.1:8080/anything" << 302 << false << "/go?http://192.168.1.1:8080/anything";
        QTest::newRow("to a local name") << "/go?http://printer.local/" << 302 << false << "/go?http://printer.local/";
        QTest::newRow("to another scheme") << "/go?file:///etc/passwd" << 302 << false << "/go?file:///etc/passwd";
        QTest::newRow("to a name that resolves inward") << "/go?http://router.example:ROUTER/" << 0 << false << "";
        QTest::newRow("three hops followed, the fourth refused") << "/hop0" << 302 << false << "/hop3";
    }

    void redirects()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, completed);
        QFETCH(QString, answeredBy);
        LocalServer server;
        // A second server on the same machine, under a public-looking name: it stands for the
        // user's router, which the site must never reach.
        LocalServer router;
        path.replace(QStringLiteral("ROUTER"), QString::number(router.port()));
        answeredBy.replace(QStringLiteral("ROUTER"), QString::number(router.port()));
        Transport::Options options = siteOptions(server);
        options.fixedAddresses.append(QStringLiteral("router.example:%1:127.0.0.1").arg(router.port()));
        Transport transport(scheduler, options);
        const auto response = run(transport, request(siteURL(server, path)));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->url, answeredBy.isEmpty() ? QUrl() : QUrl(siteURL(server, answeredBy)));
        QCOMPARE(router.connections, 0);
        QVERIFY(!server.sawPath("/hop4"));
    }

    void refusedURLsAreNeverAsked_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("loopback literal") << "http://127.0.0.1:%1/plain";
        QTest::newRow("single-label name") << "http://printer:%1/plain";
        QTest::newRow("ftp") << "ftp://site.example:%1/plain";
        // An address to a browser, a single-label name to libcurl, which asks the resolver for it.
        QTest::newRow("number with a trailing dot") << "http://16777217.:%1/plain";
        QTest::newRow("number with an ideographic stop") << "http://16777217。:%1/plain";
    }

    void refusedURLsAreNeverAsked()
    {
        QFETCH(QString, url);
        LocalServer server;
        Transport::Options options;
        options.mayConnect = [](const QHostAddress&, quint16) { return true; };
        // Fixed answers stand for the user's own resolver answering local names.
        options.fixedAddresses = {QStringLiteral("printer:%1:127.0.0.1").arg(server.port()),
                                  QStringLiteral("16777217.:%1:127.0.0.1").arg(server.port())};
        Transport transport(scheduler, options);
        const auto response = run(transport, request(url.arg(server.port())));
        QVERIFY(response);
        QVERIFY(!response->completed);
        QCOMPARE(response->status, 0);
        QCOMPARE(server.connections, 0);
    }

    void twoRequestsPerHost()
    {
        LocalServer server;
        Transport transport(scheduler, siteOptions(server));
        QStringList answered;
        for (const char* path : {"/hold1", "/hold2", "/hold3"})
            transport.get(request(siteURL(server, path)), [&answered, path](const auto&) { answered.append(path); });
        QVERIFY(QTest::qWaitFor([&] { return server.held.size() == 2; }, 10000));
        QVERIFY(!server.sawPath("/hold3"));
        server.release("/hold1");
        QVERIFY(QTest::qWaitFor([&] { return server.sawPath("/hold3"); }, 10000));
        QCOMPARE(answered, QStringList{"/hold1"});
    }

    void bodyLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("completed");
        QTest::newRow("page: cut") << "/big" << true << true;
        QTest::newRow("image: failed") << "/big" << false << false;
        QTest::newRow("packed page: cut after unpacking") << "/packed" << true << true;
        QTest::newRow("packed image: failed after unpacking") << "/packed" << false << false;
    }

    void bodyLimits()
    {
        QFETCH(QString, path);
        QFETCH(bool, cut);
        QFETCH(bool, completed);
        LocalServer server;
        Transport transport(scheduler, siteOptions(server));
        const auto response = run(transport, request(siteURL(server, path), 1000, cut));
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->body, QByteArray(1000, 'x'));
    }

    void completeness_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("status");
        QTest::newRow("whole body") << "/plain" << true << 200;
        QTest::newRow("error status is an answer") << "/missing" << true << 404;
        QTest::newRow("connection lost mid-body") << "/cut" << false << 200;
    }

    void completeness()
    {
        QFETCH(QString, path);
        QFETCH(bool, completed);
        QFETCH(int, status);
        LocalServer server;
        Transport transport(scheduler, siteOptions(server));
        const auto response = run(transport, request(siteURL(server, path)));
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->status, status);
    }

    void endlessBodyCutByTotalLimit()
    {
        LocalServer server;
        Transport::Options options = siteOptions(server);
        options.limits.totalMilliseconds = 300;
        Transport transport(scheduler, options);
        const auto response = run(transport, request(siteURL(server, "/endless")));
        QVERIFY(response);
        QVERIFY(!response->completed);
        QVERIFY(!response->body.isEmpty());
    }

    // No byte for the idle limit ends a request however much came before; a body whose bytes
    // keep coming is never idle, however long it takes. The limit is kept to the moment, not
    // averaged over seconds as curl's own speed check does.
    void idleLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("completed");
        QTest::newRow("stalls after a burst") << "/stall" << false;
        QTest::newRow("stalls before its head") << "/hold" << false;
        QTest::newRow("slow but never idle") << "/trickle" << true;
    }

    void idleLimit()
    {
        QFETCH(QString, path);
        QFETCH(bool, completed);
        LocalServer server;
        Transport::Options options = siteOptions(server);
        options.limits.idleMilliseconds = 500;
        options.limits.totalMilliseconds = 20000;
        Transport transport(scheduler, options);
        QElapsedTimer clock;
        clock.start();
        const auto response = run(transport, request(siteURL(server, path)));
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 500, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    }

    // A request waiting for a connection to its host is not waiting for the server: it is not
    // idle, however long the two ahead of it take.
    void waitingForItsTurnIsNotIdle()
    {
        LocalServer server;
        Transport::Options options = siteOptions(server);
        options.limits.idleMilliseconds = 500;
        Transport transport(scheduler, options);
        QList<std::pair<QString, bool>> answered;
        for (const char* path : {"/trickle", "/trickle", "/plain"}) {
            transport.get(request(siteURL(server, path)), [&answered, path](const auto& response) {
                answered.append({path, response.completed});
            });
        }
        QVERIFY(QTest::qWaitFor([&] { return answered.size() == 3; }, 10000));
        QVERIFY(answered.contains(std::pair(QStringLiteral("/plain"), true)));
    }

    // A setting libcurl refuses fails the request before anything is sent, on the first hop or
    // a redirect's: a request never goes out without its protocol, proxy, redirect, limit or
    // callback settings. Refusing a setting the transport does not use changes nothing.
    void refusedSettingFailsTheRequest_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("refusedOn"); // the path of the hop refused; empty: every hop
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("connections");
        const auto refused = [](const char* name, CURLoption option) {
            QTest::newRow(name) << int(option) << QString() << "/plain" << false << 0;
        };
        refused("address", CURLOPT_URL);
        refused("protocols", CURLOPT_PROTOCOLS_STR);
        refused("redirects by hand", CURLOPT_FOLLOWLOCATION);
        refused("no proxy", CURLOPT_PROXY);
        refused("no .netrc", CURLOPT_NETRC);
        refused("body callback", CURLOPT_WRITEFUNCTION);
        refused("body callback's transfer", CURLOPT_WRITEDATA);
        refused("connection check", CURLOPT_OPENSOCKETFUNCTION);
        refused("connection check's transfer", CURLOPT_OPENSOCKETDATA);
        refused("fixed answers", CURLOPT_RESOLVE);
        refused("total limit", CURLOPT_TIMEOUT_MS);
        refused("connect limit", CURLOPT_CONNECTTIMEOUT_MS);
        QTest::newRow("no proxy, on the redirect's hop") << int(CURLOPT_PROXY) << "/plain"
                                                         << "/go?/plain" << false << 1;
        QTest::newRow("a setting not used, for comparison")
            << int(CURLOPT_COOKIE) << QString() << "/plain" << true << 1;
    }

    void refusedSettingFailsTheRequest()
    {
        QFETCH(int, option);
        QFETCH(QString, refusedOn);
        QFETCH(QString, path);
        QFETCH(bool, completed);
        QFETCH(int, connections);
        LocalServer server;
        Transport::Options options = siteOptions(server);
        // Runs on the transport's thread alone; the URL is always set first.
        options.setOption = [option, refusedOn, path = QString()](CURL* easy, CURLoption setting,
                                                                  const Transport::OptionValue& value) mutable {
            if (setting == CURLOPT_URL)
                path = QUrl(QString::fromUtf8(std::get<const char*>(value))).path();
            if (setting == CURLoption(option) && (refusedOn.isEmpty() || path == refusedOn))
                return CURLE_UNKNOWN_OPTION;
            return Transport::setOption(easy, setting, value);
        };
        Transport transport(scheduler, options);
        const auto response = run(transport, request(siteURL(server, path)));
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->status, completed ? 200 : 0);
        QCOMPARE(server.connections, connections);
        QCOMPARE(server.sawPath("/plain"), completed);
    }

    // The policy takes a host for an address exactly when libcurl does, and for the same
    // address: what it judges is what the transport connects to or asks the resolver for.
    void hostsReadAsLibcurlReadsThem_data()
    {
        QTest::addColumn<QString>("url");
        const char* const urls[] = {"http://1.0.0.1/",
                                    "http://1.0.0.1./",
                                    "http://16777217/",
                                    "http://16777217./",
                                    "http://16777217。/",
                                    "http://16777217｡/",
                                    "http://１６７７７２１７．/",
                                    "http://0x1000001/",
                                    "http://0x1000001./",
                                    "http://0X7F.1/",
                                    "http://1.1/",
                                    "http://1.1./",
                                    "http://01.0.0.01/",
                                    "http://1.2.3/",
                                    "http://4294967295/",
                                    "http://4294967296/",
                                    "http://1.16777216/",
                                    "http://256.1.1.1/",
                                    "http://08.1.1.1/",
                                    "http://0x/",
                                    "http://1.2.3.4.5/",
                                    "http://example.com./"};
        for (const char* url : urls)
            QTest::newRow(url) << QString::fromUtf8(url);
    }

    void hostsReadAsLibcurlReadsThem()
    {
        QFETCH(QString, url);
        const QUrl parsed(url, QUrl::StrictMode);
        QVERIFY(parsed.isValid());
        const std::unique_ptr<CURLU, void (*)(CURLU*)> parts(curl_url(), curl_url_cleanup);
        QCOMPARE(curl_url_set(parts.get(), CURLUPART_URL, parsed.toEncoded().constData(), 0), CURLUE_OK);
        char* host = nullptr;
        QCOMPARE(curl_url_get(parts.get(), CURLUPART_HOST, &host, 0), CURLUE_OK);
        const QString curlHost = QString::fromLatin1(host);
        curl_free(host);

        const std::optional<QString> normal = BrowserTabWebPreviewPolicy::normalHost(parsed.host(QUrl::FullyEncoded));
        QVERIFY(normal);
        const auto isAddress = [](const QString& text) {
            in_addr address{};
            return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
        };
        QCOMPARE(isAddress(*normal), isAddress(curlHost));
        if (isAddress(curlHost))
            QCOMPARE(*normal, curlHost);
    }

    void noAnswerAfterTheTransportIsGone()
    {
        LocalServer server;
        bool answered = false;
        {
            Transport transport(scheduler, siteOptions(server));
            transport.get(request(siteURL(server, "/hold")), [&answered](const auto&) { answered = true; });
            QVERIFY(QTest::qWaitFor([&] { return !server.held.isEmpty(); }, 10000));
            // Refused at once: its answer is on its way to the main thread as the transport goes.
            transport.get(request("http://127.0.0.1/"), [&answered](const auto&) { answered = true; });
        }
        server.release("/hold");
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }

private:
    QtScheduler scheduler;
};

QTEST_GUILESS_MAIN(TestWebTransport)
#include "tst_webtransport.moc"
