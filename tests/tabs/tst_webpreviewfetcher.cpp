#include "base/ManualScheduler.h"
#include "tabs/BrowserTabWebPreviewFetcher.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace quillora;
using Fetcher = BrowserTabWebPreviewFetcher;
using WebKind = BrowserTabWebPreviewFetcher::WebKind;

namespace {

QByteArray encoded(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

/// A PNG of a few hundred bytes whose header declares 40000 × 40000 pixels (CRC kept valid).
QByteArray hugeDeclaredPNG()
{
    QByteArray data = encoded(QSize(8, 8), "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height, big-endian.
    const char huge[] = {0, 0, char(0x9C), 0x40};
    data.replace(16, 4, huge, 4);
    data.replace(20, 4, huge, 4);
    // The chunk's CRC covers its type and data (17 bytes from offset 12).
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 12 + 17; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        data[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return data;
}

/// Canned answers by URL, held until the test lets them through. Limits are applied as a transport
/// must: a body past its limit is cut or fails.
struct FakeTransport final : BrowserTabWebTransport {
    struct Route {
        int status = 200;
        QString mimeType;
        QByteArray body;
        /// Where a redirect ended: the URL the response names.
        QString finalURL;
    };

    void get(const Request& request, std::function<void(const Response&)> done) override
    {
        requested.append(request.url.toString());
        requests.append(request);
        waiting.append({request, std::move(done)});
    }

    /// Answers the waiting requests (all, or those for `url`); returns how many.
    int answer(const QString& url = QString())
    {
        int answered = 0;
        for (qsizetype i = 0; i < waiting.size();) {
            if (!url.isEmpty() && waiting[i].first.url.toString() != url) {
                ++i;
                continue;
            }
            auto [request, done] = waiting.takeAt(i);
            done(respond(request));
            ++answered;
        }
        return answered;
    }

    Response respond(const Request& request) const
    {
        Response response;
        const auto route = routes.constFind(request.url.toString());
        if (route == routes.cend()) {
            response.completed = true;
            response.status = 404;
            response.url = request.url;
            return response;
        }
        response.completed = true;
        response.status = route->status;
        response.mimeType = route->mimeType;
        response.url = route->finalURL.isEmpty() ? request.url : QUrl(route->finalURL);
        response.body = route->body;
        if (response.body.size() > request.maximumBytes) {
            response.body.truncate(request.maximumBytes);
            response.completed = request.cutAtLimit;
        }
        return response;
    }

    QHash<QString, Route> routes;
    QList<std::pair<Request, std::function<void(const Response&)>>> waiting;
    QList<Request> requests;
    QStringList requested;
};

FakeTransport::Route html(const QString& head, const QString& mimeType = QStringLiteral("text/html"))
{
    return {200, mimeType, ("<html><head>" + head + "</head><body>text</body></html>").toUtf8(), {}};
}
FakeTransport::Route picture(QSize size, const char* format = "PNG")
{
    return {200, QStringLiteral("image/png"), encoded(size, format), {}};
}

/// A fetcher over the fake transport, on the manual clock and a manual work queue.
struct Scene {
    Scene()
        : fetcher(transport, scheduler, scheduler, WorkQueue::Mode::Manual)
    { }

    /// Answers what `url` asked (everything when empty) and lets the results arrive, repeatedly.
    void settle(const QString& url = QString())
    {
        while (transport.answer(url) + fetcher.workQueue().runAll() + scheduler.runPending() > 0) { }
    }

    /// Fetches and settles; the result as "page WxH", "icon WxH", "none" or "dropped".
    QString fetch(const QString& url, bool iconOnly = false, const QString& key = QString())
    {
        std::optional<QString> outcome;
        fetcher.fetch(key.isEmpty() ? url : key, url, iconOnly, [&](const auto& result) {
            outcome = !result ? QStringLiteral("none")
                              : QStringLiteral("%1 %2x%3")
                                    .arg(result->kind == WebKind::icon ? "icon" : "page")
                                    .arg(result->image.width())
                                    .arg(result->image.height());
        });
        settle();
        return outcome.value_or(QStringLiteral("dropped"));
    }

    ManualScheduler scheduler;
    FakeTransport transport;
    BrowserTabWebPreviewFetcher fetcher;
};

QString site(int i)
{
    return QStringLiteral("https://site%1.example/").arg(i);
}

} // namespace

Q_DECLARE_METATYPE(FakeTransport::Route)

class TestWebPreviewFetcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void faviconURL_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("page") << "https://example.com/a/b.html?x=1#top"
                              << "https://example.com/favicon.ico";
        QTest::newRow("port kept") << "http://example.com:8443/a"
                                   << "http://example.com:8443/favicon.ico";
        QTest::newRow("user dropped") << "https://ann:secret@example.com/a"
                                      << "https://example.com/favicon.ico";
        QTest::newRow("origin") << "https://example.com/"
                                << "https://example.com/favicon.ico";
        QTest::newRow("no host") << "about:blank"
                                 << "";
        QTest::newRow("relative") << "/a/b"
                                  << "";
    }

    void faviconURL()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const auto icon = Fetcher::faviconURL(QUrl(url));
        QCOMPARE(icon ? icon->toString() : QString(), expected);
    }

    void downsample_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("twice too large") << QSize(1440, 900) << QSize(720, 450) << QSize(720, 450);
        QTest::newRow("too tall") << QSize(100, 900) << QSize(720, 450) << QSize(50, 450);
        QTest::newRow("whole pixels") << QSize(3000, 10) << QSize(720, 450) << QSize(720, 2);
        QTest::newRow("at least one pixel") << QSize(10000, 1) << QSize(720, 450) << QSize(720, 1);
        QTest::newRow("never enlarged") << QSize(16, 16) << QSize(64, 64) << QSize(16, 16);
        QTest::newRow("memo icon") << QSize(192, 180) << QSize(64, 64) << QSize(64, 60);
    }

    void downsample()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, maximum);
        QFETCH(QSize, expected);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QCOMPARE(Fetcher::downsample(image, maximum).size(), expected);
        QVERIFY(Fetcher::downsample(QImage(), maximum).isNull());
    }

    void decodedImage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<WebKind>("kind");
        QTest::addColumn<QSize>("expected"); // empty: rejected
        QTest::newRow("16 x 16 icon") << encoded(QSize(16, 16), "PNG") << WebKind::icon << QSize(16, 16);
        QTest::newRow("8 x 8 icon") << encoded(QSize(8, 8), "BMP") << WebKind::icon << QSize(8, 8);
        QTest::newRow("7 x 7 icon") << encoded(QSize(7, 7), "PNG") << WebKind::icon << QSize();
        QTest::newRow("100 x 400 page image") << encoded(QSize(100, 400), "JPEG") << WebKind::pageImage << QSize();
        QTest::newRow("100 x 400 as icon") << encoded(QSize(100, 400), "JPEG") << WebKind::icon << QSize(100, 400);
        QTest::newRow("page image fitted")
            << encoded(QSize(1200, 630), "JPEG") << WebKind::pageImage << QSize(720, 378);
        QTest::newRow("120 x 60 page image") << encoded(QSize(120, 60), "PNG") << WebKind::pageImage << QSize(120, 60);
        QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                                           "<rect width='64' height='64'/></svg>")
                             << WebKind::icon << QSize();
        QTest::newRow("xpm") << encoded(QSize(16, 16), "XPM") << WebKind::icon << QSize();
        QTest::newRow("huge declared size") << hugeDeclaredPNG() << WebKind::pageImage << QSize();
        QTest::newRow("text") << QByteArray("<html>not an image</html>") << WebKind::icon << QSize();
        QTest::newRow("empty") << QByteArray() << WebKind::icon << QSize();
        QByteArray tooLarge = encoded(QSize(16, 16), "PNG");
        tooLarge.append(QByteArray(Fetcher::maximumImageBytes, '\0'));
        QTest::newRow("body over the cap") << tooLarge << WebKind::icon << QSize();
    }

    // Four run at once, first in first out; the fifth starts when one finishes.
    void queue()
    {
        Scene s;
        QStringList finished;
        for (int i = 1; i <= 5; ++i) {
            s.transport.routes.insert(site(i), html(""));
            s.fetcher.fetch(site(i), site(i), false, [&finished, i](const auto&) { finished.append(site(i)); });
        }
        QCOMPARE(s.transport.requested, (QStringList{site(1), site(2), site(3), site(4)}));
        // Asked again while running or queued: dropped, its completion never runs.
        for (int i : {1, 5})
            s.fetcher.fetch(site(i), site(i), false, [](const auto&) { QFAIL("a dropped request answered"); });
        s.settle(site(1));
        s.settle(site(1) + "favicon.ico");
        QCOMPARE(finished, QStringList{site(1)});
        QCOMPARE(s.transport.requested.last(), site(5));
        s.settle();
        QCOMPARE(finished.size(), 5);
    }

    void dropQueuedRequests()
    {
        Scene s;
        QStringList finished;
        for (int i = 1; i <= 6; ++i)
            s.fetcher.fetch(site(i), site(i), false, [&finished, i](const auto&) { finished.append(site(i)); });
        s.fetcher.dropQueuedRequests();
        s.settle();
        QCOMPARE(finished, (QStringList{site(1), site(2), site(3), site(4)}));
        QVERIFY(!s.transport.requested.contains(site(5)));
    }

    void failureBackoff_data()
    {
        QTest::addColumn<double>("later");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1799 s later") << 1799.0 << "dropped";
        QTest::newRow("1800 s later") << 1800.0 << "dropped";
        QTest::newRow("1801 s later") << 1801.0 << "icon 16x16";
    }

    void failureBackoff()
    {
        QFETCH(double, later);
        QFETCH(QString, expected);
        Scene s;
        QCOMPARE(s.fetch(site(1)), QStringLiteral("none"));
        s.transport.routes.insert(site(1) + "favicon.ico", picture(QSize(16, 16)));
        s.scheduler.advance(later);
        QCOMPARE(s.fetch(site(1)), expected);
    }

    void pages_data()
    {
        QTest::addColumn<FakeTransport::Route>("page");
        QTest::addColumn<QString>("expected");
        const QString image = "<meta property='og:image' content='/card.png'>";
        QTest::newRow("html") << html(image) << "page 200x100";
        QTest::newRow("xhtml") << html(image, "application/xhtml+xml") << "page 200x100";
        QTest::newRow("no MIME type") << html(image, "") << "page 200x100";
        QTest::newRow("text/plain") << html(image, "text/plain") << "icon 16x16";
        QTest::newRow("server error") << FakeTransport::Route{500, "text/html", html(image).body, {}} << "icon 16x16";
        const QByteArray padding(BrowserTabWebPreviewFetcher::maximumHTMLBytes, ' ');
        QTest::newRow("2 MB page, tag at the start")
            << FakeTransport::Route{200, "text/html", image.toUtf8() + padding + padding, {}} << "page 200x100";
        QTest::newRow("2 MB page, tag past the limit")
            << FakeTransport::Route{200, "text/html", padding + image.toUtf8() + padding, {}} << "icon 16x16";
        QTest::newRow("page image too narrow")
            << html("<meta property='og:image' content='/narrow.png'>") << "icon 16x16";
        QTest::newRow("icon link") << html("<link rel='icon' href='/i/big.png'>") << "icon 192x192";
    }

    void pages()
    {
        QFETCH(FakeTransport::Route, page);
        QFETCH(QString, expected);
        Scene s;
        s.transport.routes.insert("https://example.com/a/", page);
        s.transport.routes.insert("https://example.com/card.png", picture(QSize(200, 100)));
        s.transport.routes.insert("https://example.com/narrow.png", picture(QSize(100, 400)));
        s.transport.routes.insert("https://example.com/i/big.png", picture(QSize(192, 192)));
        s.transport.routes.insert("https://example.com/favicon.ico", picture(QSize(16, 16)));
        QCOMPARE(s.fetch("https://example.com/a/"), expected);
        // Pages are asked for as HTML and read only up to their limit; images fail past theirs.
        const auto& first = s.transport.requests.first();
        QCOMPARE(first.accept, QByteArray("text/html,application/xhtml+xml"));
        QCOMPARE(first.maximumBytes, BrowserTabWebPreviewFetcher::maximumHTMLBytes);
        QVERIFY(first.cutAtLimit);
        const auto& last = s.transport.requests.last();
        QCOMPARE(last.maximumBytes, BrowserTabWebPreviewFetcher::maximumImageBytes);
        QVERIFY(!last.cutAtLimit);
    }

    void resolution_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<bool>("iconOnly");
        QTest::addColumn<QStringList>("requested");
        QTest::newRow("no links: favicon of the final URL")
            << "" << false << QStringList{"http://example.com/a/b", "https://example.com/favicon.ico"};
        QTest::newRow("relative icon after the redirect")
            << "<link rel='icon' href='i.png'>" << false
            << QStringList{"http://example.com/a/b", "https://example.com/a/i.png"};
        QTest::newRow("icon only: the origin's page")
            << "<link rel='icon' href='/gone.png'>" << true
            << QStringList{"http://example.com/", "https://example.com/gone.png", "https://example.com/favicon.ico"};
    }

    void resolution()
    {
        QFETCH(QString, head);
        QFETCH(bool, iconOnly);
        QFETCH(QStringList, requested);
        Scene s;
        FakeTransport::Route page = html(head);
        page.finalURL = iconOnly ? "https://example.com/" : "https://example.com/a/b";
        s.transport.routes.insert(requested.first(), page);
        s.transport.routes.insert("https://example.com/a/i.png", picture(QSize(32, 32)));
        s.transport.routes.insert("https://example.com/favicon.ico", picture(QSize(16, 16)));
        const QString result = s.fetch(requested.first(), iconOnly);
        QCOMPARE(s.transport.requested, requested);
        QCOMPARE(result, requested.last().endsWith("i.png") ? QString("icon 32x32") : QString("icon 16x16"));
    }

    void iconMemo()
    {
        Scene s;
        s.transport.routes.insert("https://example.com/", html("<link rel='icon' href='/big.png'>"));
        s.transport.routes.insert("https://example.com/big.png", picture(QSize(192, 96)));
        QList<QSize> sizes;
        auto collect = [&](const QImage& icon) { sizes.append(icon.isNull() ? QSize() : icon.size()); };
        s.fetcher.fetchIcon("https://example.com/some/page?q=1", collect);
        s.settle();
        const qsizetype sent = s.transport.requested.size();
        s.fetcher.fetchIcon("https://example.com/other", collect);
        // Answered at once, without a request.
        QCOMPARE(sizes, (QList<QSize>{QSize(64, 32), QSize(64, 32)}));
        QCOMPARE(s.transport.requested.size(), sent);
        s.fetcher.fetchIcon("file:///etc/passwd", collect);
        QCOMPARE(sizes.last(), QSize());
    }

    void decodedImage()
    {
        QFETCH(QByteArray, body);
        QFETCH(WebKind, kind);
        QFETCH(QSize, expected);
        const QImage image = Fetcher::decodedImage(body, kind);
        QCOMPARE(image.isNull() ? QSize() : image.size(), expected);
    }
};

QTEST_MAIN(TestWebPreviewFetcher)
#include "tst_webpreviewfetcher.moc"
