#include "tabs/BrowserTabQtWebTransport.h"

#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace quillora;
using Transport = BrowserTabQtWebTransport;

namespace {

/// A small HTTP server on 127.0.0.1 with a few fixed answers; it records every request head.
struct LocalServer {
    LocalServer()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    QString url(const QString& path, const QString& user = QString()) const
    {
        return QStringLiteral("http://") + user + QStringLiteral("127.0.0.1:") + QString::number(server.serverPort())
            + path;
    }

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
        else if (path == "/redirect")
            send("302 Found", "Location: /plain\r\n", "");
        else if (path == "/missing")
            send("404 Not Found", "Content-Type: text/html\r\n", "gone");
        else if (path == "/cut") {
            // Promises more than it sends, then hangs up.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 100000\r\n\r\n"
                          + QByteArray(1000, 'x'));
            socket->disconnectFromHost();
        } else if (path == "/big")
            send("200 OK", "Content-Type: image/png\r\n", QByteArray(100000, 'x'));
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
    QHash<QTcpSocket*, QByteArray> buffers;
    QList<QByteArray> heads;
    QList<std::pair<QTcpSocket*, QByteArray>> held;
};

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
    if (!QTest::qWaitFor([&] { return response.has_value(); }, 5000))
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

    void redirectGuard_data()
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
    }

    void redirectGuard()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(Transport::isAllowedRedirect(QUrl(url)), allowed);
    }

    void headersAndCookies()
    {
        LocalServer server;
        Transport transport;
        QVERIFY(run(transport, request(server.url("/cookie"))));
        const auto plain = run(transport, request(server.url("/plain")));
        QVERIFY(plain);
        QCOMPARE(plain->status, 200);
        QCOMPARE(plain->mimeType, QStringLiteral("text/html"));
        QCOMPARE(plain->body, QByteArray("<html></html>"));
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
        Transport transport;
        const auto response = run(transport, request(server.url("/auth", "ann:secret@")));
        QVERIFY(response);
        QCOMPARE(response->status, 401);
        for (const QByteArray& head : std::as_const(server.heads))
            QCOMPARE(header(head, "Authorization"), std::nullopt);
    }

    // Qt does not follow on its own, and the guard refuses the loopback target.
    void redirectRefused()
    {
        LocalServer server;
        Transport transport;
        const auto response = run(transport, request(server.url("/redirect")));
        QVERIFY(response);
        QCOMPARE(response->status, 302);
        QVERIFY(!response->completed);
        QVERIFY(!server.sawPath("/plain"));
    }

    void twoRequestsPerHost()
    {
        LocalServer server;
        Transport transport;
        QStringList answered;
        for (const char* path : {"/hold1", "/hold2", "/hold3"})
            transport.get(request(server.url(path)), [&answered, path](const auto&) { answered.append(path); });
        QVERIFY(QTest::qWaitFor([&] { return server.held.size() == 2; }, 5000));
        QVERIFY(!server.sawPath("/hold3"));
        server.release("/hold1");
        QVERIFY(QTest::qWaitFor([&] { return server.sawPath("/hold3"); }, 5000));
        QCOMPARE(answered, QStringList{"/hold1"});
    }

    void bodyLimits_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("completed");
        QTest::newRow("page: cut") << true << true;
        QTest::newRow("image: failed") << false << false;
    }

    void bodyLimits()
    {
        QFETCH(bool, cut);
        QFETCH(bool, completed);
        LocalServer server;
        Transport transport;
        const auto response = run(transport, request(server.url("/big"), 1000, cut));
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->body.size(), 1000);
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
        Transport transport;
        const auto response = run(transport, request(server.url(path)));
        QVERIFY(response);
        QCOMPARE(response->completed, completed);
        QCOMPARE(response->status, status);
    }

    void endlessBodyCutByTotalLimit()
    {
        LocalServer server;
        Transport transport(Transport::Limits{5000, 300, 2});
        const auto response = run(transport, request(server.url("/endless")));
        QVERIFY(response);
        QVERIFY(!response->completed);
        QVERIFY(!response->body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWebTransport)
#include "tst_webtransport.moc"
