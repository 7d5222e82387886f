/*
 * Answers GETs from memory under one mutex. Pages and fixed replies sit in a route table, and
 * images sit in a table of drawing functions. The first GET of an image draws it, encodes it as
 * PNG and turns it into a route, so later GETs reuse those bytes.
 */
#include "platform/sim/SimWebServer.h"

#include <QBuffer>

namespace quillora::sim {

QString SimWebServer::key(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment).toString();
}

void SimWebServer::serve(const QString& url, const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    const QString address = key(QUrl(url));
    // Serving a reply drops any pending image at that address, so the two tables never share a
    // key.
    m_images.remove(address);
    m_routes.insert(address, reply);
}

void SimWebServer::servePage(const QString& url, const QString& title, const QString& imageURL, const QString& iconURL)
{
    QString head = QStringLiteral("<title>%1</title>").arg(title.toHtmlEscaped());
    if (!imageURL.isEmpty())
        head += QStringLiteral("<meta property=\"og:image\" content=\"%1\">").arg(imageURL.toHtmlEscaped());
    if (!iconURL.isEmpty())
        head += QStringLiteral("<link rel=\"icon\" href=\"%1\">").arg(iconURL.toHtmlEscaped());
    const QString page = QStringLiteral("<!doctype html><html><head>%1</head><body><h1>%2</h1></body></html>")
                             .arg(head, title.toHtmlEscaped());
    serve(url, {200, QStringLiteral("text/html"), page.toUtf8()});
}

void SimWebServer::serveImage(const QString& url, const QImage& image)
{
    serveImage(url, [image] { return image; });
}

void SimWebServer::serveImage(const QString& url, std::function<QImage()> draw)
{
    QMutexLocker lock(&m_mutex);
    const QString address = key(QUrl(url));
    m_routes.remove(address);
    m_images.insert(address, std::move(draw));
}

SimWebServer::Reply SimWebServer::get(const QUrl& url)
{
    QMutexLocker lock(&m_mutex);
    // The full URL, fragment included, is logged before the lookup, so requests answered with 404
    // are logged too.
    m_requested.append(url.toString());
    const QString address = key(url);
    if (const auto image = m_images.constFind(address); image != m_images.cend()) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        (*image)().save(&buffer, "PNG");
        m_routes.insert(address, {200, QStringLiteral("image/png"), data});
        m_images.erase(image);
    }
    return m_routes.value(address, Reply{404, {}, {}});
}

QStringList SimWebServer::requested() const
{
    QMutexLocker lock(&m_mutex);
    return m_requested;
}

} // namespace quillora::sim
