#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace quillora {

/// One HTTP GET at a time, as the web preview fetcher needs it: no cookies, no credentials, no
/// cache, redirects only to public web hosts, bounded bodies and time.
class BrowserTabWebTransport {
public:
    struct Request {
        QUrl url;
        /// The "Accept" header; empty for none.
        QByteArray accept;
        /// The most bytes read of the body.
        qint64 maximumBytes = 0;
        /// Passing `maximumBytes`: true stops reading and answers with what came, false ends the
        /// request as a failure at that point.
        bool cutAtLimit = false;
    };

    struct Response {
        /// False on a network error, a time-out, a refused TLS handshake or a body past its limit.
        bool completed = false;
        /// 0 without an HTTP response. A refused redirect ends with the 3xx response itself.
        int status = 0;
        /// As the response names it; empty when it names none.
        QString mimeType;
        /// The URL finally answered, after redirects; empty without a response.
        QUrl url;
        QByteArray body;
    };

    virtual ~BrowserTabWebTransport() = default;

    /// Starts the request; `done` runs exactly once, later, on the main thread.
    virtual void get(const Request& request, std::function<void(const Response&)> done) = 0;
};

} // namespace quillora
