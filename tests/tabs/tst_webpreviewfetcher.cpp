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

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

/// A valid black-and-white PNG of any size in a few kilobytes: one bit a pixel, all zero.
QByteArray monoPNG(quint32 width, quint32 height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray::fromHex("0100000000");
    const QByteArray rows(qsizetype(height) * (1 + (qsizetype(width) + 7) / 8), '\0');
    // qCompress puts the length before the zlib stream.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(rows).mid(4))
        + pngChunk("IEND", {});
}

/// A PNG of a few hundred bytes whose header declares 40000 × 40000 pixels (CRC kept valid).
QByteArray hugeDeclaredPNG()
{
    const QByteArray data = encoded(QSize(8, 8), "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height, big-endian.
    const QByteArray header = bigEndian(40000) + bigEndian(40000) + data.mid(24, 5);
    return data.left(8) + pngChunk("IHDR", header) + data.mid(33);
}

/// A 35-byte GIF: a 16 × 16 frame (one pixel of it coded) on a logical screen of `width` ×
/// `height`.
QByteArray gifWithScreen(int width, int height)
{
    QByteArray data("GIF89a");
    data += char(width & 0xFF);
    data += char(width >> 8);
    data += char(height & 0xFF);
    data += char(height >> 8);
    // A global table of two colours, then the frame and the trailer.
    data += QByteArray::fromHex("800000"
                                "000000ffffff"
                                "2c0000000010001000"
                                "00"
                                "0202440100"
                                "3b");
    return data;
}

/// An icon file whose one entry, listed as 32 × 32, holds `png`.
QByteArray icoHolding(const QByteArray& png)
{
    QByteArray data = QByteArray::fromHex("000001000100"
                                          "2020000001002000");
    // Little-endian: the PNG's length, then its place after the 22 bytes of header and entry.
    for (const quint32 value : {quint32(png.size()), quint32(22)}) {
        const char bytes[] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
        data += QByteArray(bytes, 4);
    }
    return data + png;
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
        // Every format comes out at the card's size, whether its decoder reduces as it reads
        // (PNG, JPEG) or the whole picture is reduced after.
        for (const char* format : {"PNG", "JPEG", "WEBP", "BMP"})
            QTest::newRow(qPrintable(QString("%1 at the card's size").arg(format)))
                << encoded(QSize(1600, 1000), format) << WebKind::pageImage << QSize(720, 450);
        // No picture is decoded past a fixed number of pixels, whatever its bytes; GIFs are drawn
        // on their logical screen, and an icon file's PNG declares its own size.
        QTest::newRow("GIF drawn on its screen") << gifWithScreen(2000, 1000) << WebKind::icon << QSize(720, 360);
        QTest::newRow("35-byte GIF declaring a 30768 x 1041 screen")
            << gifWithScreen(30768, 1041) << WebKind::icon << QSize();
        QTest::newRow("GIF screen one row past the bound") << gifWithScreen(4096, 4097) << WebKind::icon << QSize();
        QTest::newRow("PNG at the bound") << monoPNG(4096, 4096) << WebKind::pageImage << QSize(450, 450);
        QTest::newRow("PNG one row past the bound") << monoPNG(4096, 4097) << WebKind::pageImage << QSize();
        QTest::newRow("icon file") << icoHolding(encoded(QSize(32, 32), "PNG")) << WebKind::icon << QSize(32, 32);
        QTest::newRow("icon file holding a PNG past the bound")
            << icoHolding(monoPNG(4097, 4096)) << WebKind::icon << QSize();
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

    // Whatever a reply says, an address derived from it (its site icon, a page's links, a
    // redirect's end) is judged before it is asked for: an answer from, or pointing into, the
    // user's network leads to no request there.
    void derivedAddressesAreJudged_data()
    {
        QTest::addColumn<bool>("iconOnly");
        QTest::addColumn<FakeTransport::Route>("reply");
        const FakeTransport::Route refused{302, QString(), QByteArray(), "http://192.168.1.1:8080/anything"};
        QTest::newRow("page, its redirect refused") << false << refused;
        QTest::newRow("site icon, its redirect refused") << true << refused;
        const QString links = "<meta property='og:image' content='/card.png'><link rel='icon' href='i.png'>";
        for (const char* inner : {"http://10.0.0.1/a/", "http://[64:ff9b::a00:1]/a/", "http://router.lan./a/"}) {
            FakeTransport::Route page = html(links);
            page.finalURL = QString::fromLatin1(inner);
            QTest::newRow(qPrintable(QString("page answered by %1").arg(inner))) << false << page;
            QTest::newRow(qPrintable(QString("site icon answered by %1").arg(inner))) << true << page;
        }
    }

    void derivedAddressesAreJudged()
    {
        QFETCH(bool, iconOnly);
        QFETCH(FakeTransport::Route, reply);
        Scene s;
        const QString url = iconOnly ? "https://example.com/" : "https://example.com/a/";
        s.transport.routes.insert(url, reply);
        QCOMPARE(s.fetch(url, iconOnly), QStringLiteral("none"));
        QCOMPARE(s.transport.requested, QStringList{url});

        // The grid's domain icons go the same way.
        Scene grid;
        grid.transport.routes.insert("https://example.com/", reply);
        QImage icon(1, 1, QImage::Format_RGB32);
        grid.fetcher.fetchIcon("https://example.com/x", [&icon](const QImage& found) { icon = found; });
        grid.settle();
        QVERIFY(icon.isNull());
        QCOMPARE(grid.transport.requested, QStringList{"https://example.com/"});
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
