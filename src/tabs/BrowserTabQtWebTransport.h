#pragma once

#include "tabs/BrowserTabWebTransport.h"

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QStringList>

namespace quillora {

/// The web previews' HTTP over Qt Network: nothing stored or sent that identifies the user (no
/// cookies, no cache, no credentials: authentication requests go unanswered and a URL's user
/// part is never sent), TLS errors end the request, redirects are followed only to http(s) and a
/// public host, at most two requests run to one host, and each request is bounded in idle and in
/// total time. Main thread only.
class BrowserTabQtWebTransport final : public BrowserTabWebTransport {
public:
    struct Limits {
        /// Without a byte arriving for this long, a request ends.
        int idleMilliseconds = 6000;
        /// No request runs longer.
        int totalMilliseconds = 12000;
        int requestsPerHost = 2;
    };

    static constexpr const char* userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                                             "(KHTML, like Gecko) Version/18.0 Safari/605.1.15";

    /// The first three of the user's interface languages joined by ",", without spaces or
    /// quality values; empty when there are none.
    static QByteArray acceptLanguage(const QStringList& languages);
    /// Whether a redirect to `url` may be followed: http or https and a public host.
    static bool isAllowedRedirect(const QUrl& url);

    BrowserTabQtWebTransport();
    explicit BrowserTabQtWebTransport(Limits limits);
    ~BrowserTabQtWebTransport() override;

    /// `done` never runs after the transport is gone.
    void get(const Request& request, std::function<void(const Response&)> done) override;

private:
    struct Job {
        Request request;
        std::function<void(const Response&)> done;
    };

    void start(const QString& host, Job job);
    void finished(const QString& host);

    Limits m_limits;
    QNetworkAccessManager m_manager;
    QHash<QString, int> m_running;
    QHash<QString, QList<Job>> m_waiting;
};

} // namespace quillora
