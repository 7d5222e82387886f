#include "tabs/BrowserTabQtWebTransport.h"

#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace quillora {

namespace {

/// Qt's errors that stand for an HTTP error status (4xx, 5xx) rather than a broken transfer.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

} // namespace

QByteArray BrowserTabQtWebTransport::acceptLanguage(const QStringList& languages)
{
    return languages.mid(0, 3).join(QLatin1Char(',')).toLatin1();
}

bool BrowserTabQtWebTransport::isAllowedRedirect(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    return !host.isEmpty() && !BrowserTabWebPreviewPolicy::isPrivateHost(host);
}

BrowserTabQtWebTransport::BrowserTabQtWebTransport()
    : BrowserTabQtWebTransport(Limits())
{ }

// Cookies and the cache are turned off on every request; the manager has no cache unless one is
// set.
BrowserTabQtWebTransport::BrowserTabQtWebTransport(Limits limits)
    : m_limits(limits)
{ }

BrowserTabQtWebTransport::~BrowserTabQtWebTransport()
{
    // Replies end with the manager; their answers are dropped.
    const auto replies = m_manager.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) {
        reply->disconnect();
        reply->abort();
    }
}

void BrowserTabQtWebTransport::get(const Request& request, std::function<void(const Response&)> done)
{
    const QString host = request.url.host().toLower();
    Job job{request, std::move(done)};
    if (m_running.value(host) >= m_limits.requestsPerHost) {
        m_waiting[host].append(std::move(job));
        return;
    }
    start(host, std::move(job));
}

void BrowserTabQtWebTransport::start(const QString& host, Job job)
{
    ++m_running[host];
    QUrl url = job.request.url;
    // A user part would be sent as credentials.
    url.setUserInfo(QString());
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Accept-Language", acceptLanguage(QLocale::system().uiLanguages()));
    if (!job.request.accept.isEmpty())
        request.setRawHeader("Accept", job.request.accept);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(m_limits.idleMilliseconds);

    QNetworkReply* reply = m_manager.get(request);
    struct State {
        QByteArray body;
        bool answered = false;
        bool failed = false;
    };
    auto state = std::make_shared<State>();
    const qint64 maximumBytes = job.request.maximumBytes;
    const bool cutAtLimit = job.request.cutAtLimit;
    auto done = std::make_shared<std::function<void(const Response&)>>(std::move(job.done));

    auto answer = [this, host, reply, state, done] {
        if (state->answered)
            return;
        state->answered = true;
        Response response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.status = status.isValid() ? status.toInt() : 0;
        // An HTTP error status is a complete answer; a reset or time-out after the headers is not,
        // even though a status arrived: its body is cut short.
        response.completed = !state->failed
            && (reply->error() == QNetworkReply::NoError || (response.status > 0 && isHttpStatusError(reply->error())));
        response.mimeType =
            reply->header(QNetworkRequest::ContentTypeHeader).toString().section(QLatin1Char(';'), 0, 0).trimmed();
        if (response.status > 0)
            response.url = reply->url();
        response.body = state->body;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
        const auto callback = done;
        finished(host);
        (*callback)(response);
    };

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, state](const QUrl& target) {
        if (isAllowedRedirect(target)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        // Refused: the request ends with the redirect response, which counts as a failure.
        state->failed = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, maximumBytes, cutAtLimit, answer] {
        state->body.append(reply->readAll());
        if (state->body.size() <= maximumBytes)
            return;
        // Past the limit nothing more is read: a page is parsed from what came, an image fails.
        state->body.truncate(maximumBytes);
        state->failed = !cutAtLimit;
        answer();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, answer] {
        state->body.append(reply->readAll());
        answer();
    });
    QTimer::singleShot(m_limits.totalMilliseconds, reply, [state, answer] {
        state->failed = true;
        answer();
    });
}

void BrowserTabQtWebTransport::finished(const QString& host)
{
    if (--m_running[host] <= 0)
        m_running.remove(host);
    auto waiting = m_waiting.find(host);
    if (waiting == m_waiting.end())
        return;
    Job next = waiting->takeFirst();
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
    start(host, std::move(next));
}

} // namespace quillora
