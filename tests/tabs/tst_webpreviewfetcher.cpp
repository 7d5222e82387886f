#include "tabs/BrowserTabWebPreviewFetcher.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTest>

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

} // namespace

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
