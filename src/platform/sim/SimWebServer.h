#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace quillora::sim {

/// The web as the simulated desktop's browsers see it: pages and images by address, answered
/// from memory, so that nothing the demo or a test shows goes out to the network. Addresses are
/// compared as written, without their fragment. Any thread.
class SimWebServer {
public:
    struct Reply {
        int status = 200;
        /// Empty: the reply names no type.
        QString mimeType;
        QByteArray body;
    };

    /// Answers `url` with `reply` from now on.
    void serve(const QString& url, const Reply& reply);
    /// An HTML page titled `title` whose head names `imageURL` as its preview image and `iconURL`
    /// as its icon (each only when given).
    void servePage(const QString& url, const QString& title, const QString& imageURL = {}, const QString& iconURL = {});
    /// `image` as a PNG file. It is encoded when first asked for: a scenario serves far more
    /// preview images than a run fetches, and encoding them all held up the desktop's loading.
    void serveImage(const QString& url, const QImage& image);
    /// The image `draw` makes, as a PNG file: drawn and encoded when first asked for (on the
    /// thread that asks), since drawing every picture a scenario names held up its loading.
    void serveImage(const QString& url, std::function<QImage()> draw);

    /// The reply to a GET of `url`; 404 without a body for an address not served.
    Reply get(const QUrl& url);
    /// The addresses asked for, in order.
    QStringList requested() const;

private:
    static QString key(const QUrl& url);

    mutable QMutex m_mutex;
    QHash<QString, Reply> m_routes;
    /// Images served and not yet asked for, by key; never a key of `m_routes` too.
    QHash<QString, std::function<QImage()>> m_images;
    QStringList m_requested;
};

} // namespace quillora::sim
