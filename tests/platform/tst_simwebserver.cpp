/*
 * Checks a simulated web server that answers each address with the reply most recently served for
 * it. Each data row is an ordered list of steps: serving a red or blue image, serving a page,
 * serving a blue image drawn by a callback, or fetching. The test replays the steps on one server,
 * then fetches the address twice, with and without its fragment. It expects the same last reply
 * both times, a 404 for an address never served, and the drawing callback run at most once.
 */
#include "platform/sim/SimWebServer.h"

#include <QImage>
#include <QTest>

using namespace quillora;
using sim::SimWebServer;

namespace {

// Four by three, so the size and the pixel at (2, 1) checked after the PNG round trip tell the
// colour and the dimensions apart.
QImage filled(QColor color)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

class TestSimWebServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An address answers with what was served for it last, whether an image or another reply,
    // asked for once or again.
    void theLastServedReplyAnswers_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("answer");
        QTest::newRow("an image") << QStringList{"red image"} << "red image";
        QTest::newRow("an image replaced by another") << QStringList{"red image", "blue image"} << "blue image";
        QTest::newRow("an image replaced by a page") << QStringList{"red image", "page"} << "page";
        QTest::newRow("a page replaced by an image") << QStringList{"page", "blue image"} << "blue image";
        QTest::newRow("an image fetched, then replaced by a page")
            << QStringList{"red image", "fetch", "page"} << "page";
        QTest::newRow("an image fetched, then replaced by another")
            << QStringList{"red image", "fetch", "blue image"} << "blue image";
        QTest::newRow("an image drawn when first asked for") << QStringList{"drawn blue image"} << "blue image";
        QTest::newRow("a drawing replaced before it was asked for")
            << QStringList{"drawn blue image", "red image"} << "red image";
    }

    void theLastServedReplyAnswers()
    {
        QFETCH(QStringList, order);
        QFETCH(QString, answer);
        // The fragment is kept here so the later request without it shows that a fragment does not
        // change which reply is found.
        const QString url = QStringLiteral("https://example.com/preview.png#top");
        SimWebServer server;
        int draws = 0;
        // Any step name not matched below, such as "fetch", becomes a request, so a row can fetch
        // between two serves.
        for (const QString& step : order) {
            if (step == QLatin1String("drawn blue image"))
                server.serveImage(url, [&draws] {
                    ++draws;
                    return filled(Qt::blue);
                });
            else if (step == QLatin1String("red image"))
                server.serveImage(url, filled(Qt::red));
            else if (step == QLatin1String("blue image"))
                server.serveImage(url, filled(Qt::blue));
            else if (step == QLatin1String("page"))
                server.serve(url, {200, QStringLiteral("text/html"), "<p>page</p>"});
            else
                server.get(QUrl(url));
        }
        // A drawing waits for the first request.
        QCOMPARE(draws, 0);
        // The same reply every time it is asked for, the fragment aside.
        for (const QUrl& asked : {QUrl(url), QUrl(QStringLiteral("https://example.com/preview.png"))}) {
            const SimWebServer::Reply reply = server.get(asked);
            QCOMPARE(reply.status, 200);
            if (answer == QLatin1String("page")) {
                QCOMPARE(reply.mimeType, QStringLiteral("text/html"));
                QCOMPARE(reply.body, QByteArray("<p>page</p>"));
            } else {
                QCOMPARE(reply.mimeType, QStringLiteral("image/png"));
                // Images come back as PNG bytes, so the body is decoded before its size and colour
                // are compared.
                const QImage image = QImage::fromData(reply.body, "PNG");
                QCOMPARE(image.size(), QSize(4, 3));
                QCOMPARE(image.pixelColor(2, 1), answer == QLatin1String("red image") ? QColor(Qt::red) : QColor(Qt::blue));
            }
        }
        QCOMPARE(server.get(QUrl(QStringLiteral("https://example.com/other.png"))).status, 404);
        // Two requests give one draw only when the drawing is the last thing served; a drawing
        // replaced before any request is never run.
        QCOMPARE(draws, answer == QLatin1String("blue image") && order.contains(QStringLiteral("drawn blue image")) ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestSimWebServer)
#include "tst_simwebserver.moc"
