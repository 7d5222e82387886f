#include "tabs/BrowserTabCurlWebTransport.h"

#include "base/Scheduler.h"
#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QHostAddress>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcWebTransport, "Quillora.BrowserTabs.WebPreviews")

using SteadyClock = std::chrono::steady_clock;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// The statuses a browser follows to another address.
bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

quint16 portOf(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        sockaddr_in inet{};
        std::memcpy(&inet, address, sizeof inet);
        return ntohs(inet.sin_port);
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 inet6{};
        std::memcpy(&inet6, address, sizeof inet6);
        return ntohs(inet6.sin6_port);
    }
    return 0;
}

} // namespace

/// Runs curl's multi interface on a thread of its own: requests arrive from the main thread
/// through a locked list, answers leave through the scheduler. Everything else here belongs to
/// that thread.
class BrowserTabCurlWebTransport::Engine {
public:
    Engine(Scheduler& scheduler, Options options)
        : m_scheduler(scheduler),
          m_options(std::move(options))
    {
        initialiseCurlOnce();
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(std::max(1, m_options.limits.requestsPerHost)));
        for (const QString& entry : std::as_const(m_options.fixedAddresses))
            m_fixedAddresses = curl_slist_append(m_fixedAddresses, entry.toUtf8().constData());
        m_acceptLanguage = QByteArrayLiteral("Accept-Language: ") + acceptLanguage(QLocale::system().uiLanguages());
        m_thread = std::thread([this] { run(); });
    }

    ~Engine()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
        // Unanswered requests end here, on the main thread, with their completions.
        for (auto& [easy, transfer] : m_running)
            release(*transfer);
        m_running.clear();
        curl_multi_cleanup(m_multi);
        curl_slist_free_all(m_fixedAddresses);
    }

    void submit(const Request& request, std::function<void(const Response&)> done)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = request;
        transfer->url = request.url;
        transfer->done = std::move(done);
        transfer->deadline = SteadyClock::now() + std::chrono::milliseconds(m_options.limits.totalMilliseconds);
        {
            const std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(m_multi);
    }

    /// Hands `response` to `done` on a later turn of the main thread, while the transport lives.
    void deliver(std::function<void(const Response&)> done, const Response& response)
    {
        m_scheduler.post([alive = std::weak_ptr<void>(m_alive), done = std::move(done), response] {
            if (alive.lock())
                done(response);
        });
    }

private:
    struct Transfer {
        Request request;
        std::function<void(const Response&)> done;
        /// The address of the hop under way.
        QUrl url;
        int redirects = 0;
        SteadyClock::time_point deadline;
        QByteArray body;
        bool pastLimit = false;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
    };

    void run()
    {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            {
                const std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                incoming.swap(m_incoming);
            }
            for (auto& transfer : incoming) {
                Transfer& started = *transfer;
                if (startHop(started))
                    m_running.emplace(started.easy, std::move(transfer));
                else
                    deliver(std::move(started.done), Response());
            }
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
                if (message->msg == CURLMSG_DONE)
                    finished(message->easy_handle, message->data.result);
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    /// Starts the request for the transfer's current URL; false when curl cannot take it.
    bool startHop(Transfer& transfer)
    {
        CURL* easy = curl_easy_init();
        if (!easy)
            return false;
        transfer.easy = easy;
        transfer.body.clear();
        transfer.pastLimit = false;

        // A user part would be sent as credentials.
        const QByteArray url = transfer.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // No proxy, whatever the environment says: the connection goes to the checked address.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Every encoding curl reads; the body limits count the decoded bytes.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent);

        curl_slist_free_all(transfer.headers);
        transfer.headers = nullptr;
        // "Name;" sends the header with an empty value.
        transfer.headers = curl_slist_append(
            transfer.headers, m_acceptLanguage.endsWith(' ') ? "Accept-Language;" : m_acceptLanguage.constData());
        if (!transfer.request.accept.isEmpty())
            transfer.headers =
                curl_slist_append(transfer.headers, QByteArray("Accept: " + transfer.request.accept).constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);

        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Engine::openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        if (m_fixedAddresses)
            curl_easy_setopt(easy, CURLOPT_RESOLVE, m_fixedAddresses);

        const Limits& limits = m_options.limits;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - SteadyClock::now()).count();
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, left)));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, limits.idleMilliseconds)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         long(std::max(1, int(std::ceil(limits.idleMilliseconds / 1000.0)))));

        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
            release(transfer);
            return false;
        }
        return true;
    }

    void finished(CURL* easy, CURLcode result)
    {
        const auto found = m_running.find(easy);
        if (found == m_running.end())
            return;
        Transfer& transfer = *found->second;

        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        const char* contentType = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
        const char* location = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);

        Response response;
        response.status = int(status);
        if (status > 0)
            response.url = transfer.url;
        response.mimeType = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).trimmed();
        response.completed = result == CURLE_OK || (transfer.pastLimit && transfer.request.cutAtLimit);

        if (result == CURLE_OK && isRedirectStatus(status) && location) {
            const QUrl target = QUrl::fromEncoded(QByteArray(location), QUrl::StrictMode);
            const bool allowed = transfer.redirects < m_options.limits.maximumRedirects
                && BrowserTabWebPreviewPolicy::allowsRequest(target);
            curl_multi_remove_handle(m_multi, easy);
            curl_easy_cleanup(easy);
            transfer.easy = nullptr;
            auto owned = std::move(found->second);
            m_running.erase(found);
            if (allowed) {
                ++owned->redirects;
                owned->url = target;
                if (startHop(*owned)) {
                    m_running.emplace(owned->easy, std::move(owned));
                    return;
                }
                deliver(std::move(owned->done), Response());
                release(*owned);
                return;
            }
            // Refused: the request ends with the redirect response, answered by the URL that
            // sent it, and counts as a failure.
            qCDebug(lcWebTransport) << "Refused a redirect to" << target.toString(QUrl::RemoveUserInfo);
            response.completed = false;
            deliver(std::move(owned->done), response);
            release(*owned);
            return;
        }

        response.body = transfer.body;
        if (transfer.pastLimit && !transfer.request.cutAtLimit)
            response.completed = false;
        auto owned = std::move(found->second);
        m_running.erase(found);
        deliver(std::move(owned->done), response);
        release(*owned);
    }

    void release(Transfer& transfer)
    {
        if (transfer.easy) {
            curl_multi_remove_handle(m_multi, transfer.easy);
            curl_easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        curl_slist_free_all(transfer.headers);
        transfer.headers = nullptr;
    }

    static size_t write(char* data, size_t size, size_t count, void* context)
    {
        auto& transfer = *static_cast<Transfer*>(context);
        const qint64 bytes = qint64(size * count);
        const qint64 room = std::max<qint64>(0, transfer.request.maximumBytes - transfer.body.size());
        if (bytes > room) {
            // Past the limit nothing more is read: a page is parsed from what came, an image fails.
            transfer.body.append(data, room);
            transfer.pastLimit = true;
            return 0;
        }
        transfer.body.append(data, bytes);
        return size_t(bytes);
    }

    bool mayConnect(const sockaddr_storage& target) const
    {
        const auto* address = reinterpret_cast<const sockaddr*>(&target);
        if (m_options.mayConnect)
            return m_options.mayConnect(QHostAddress(address), portOf(address));
        return !BrowserTabWebPreviewPolicy::isPrivateAddress(address, sizeof target);
    }

    /// Called for every address curl is about to connect to, after resolving, before connecting.
    static curl_socket_t openSocket(void* context, curlsocktype purpose, curl_sockaddr* address)
    {
        const auto& engine = *static_cast<const Engine*>(context);
        // The address is read within the length curl gives, never by the size of its family's
        // record: that much need not be there.
        const std::optional<sockaddr_storage> target =
            BrowserTabWebPreviewPolicy::socketAddress(&address->addr, socklen_t(address->addrlen));
        if (purpose != CURLSOCKTYPE_IPCXN || !target || !engine.mayConnect(*target)) {
            qCDebug(lcWebTransport) << "Refused a connection to"
                                    << (target ? QHostAddress(reinterpret_cast<const sockaddr*>(&*target)).toString()
                                               : QStringLiteral("a malformed address"));
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    Scheduler& m_scheduler;
    const Options m_options;
    QByteArray m_acceptLanguage;
    /// Answers posted to the main thread run only while this lives.
    const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    CURLM* m_multi = nullptr;
    curl_slist* m_fixedAddresses = nullptr;
    std::thread m_thread;

    std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<std::unique_ptr<Transfer>> m_incoming;

    /// The transfers under way, by their handle; the transport's thread alone touches them.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> m_running;
};

QByteArray BrowserTabCurlWebTransport::acceptLanguage(const QStringList& languages)
{
    return languages.mid(0, 3).join(QLatin1Char(',')).toLatin1();
}

BrowserTabCurlWebTransport::BrowserTabCurlWebTransport(Scheduler& scheduler)
    : BrowserTabCurlWebTransport(scheduler, Options())
{ }

BrowserTabCurlWebTransport::BrowserTabCurlWebTransport(Scheduler& scheduler, Options options)
    : m_engine(std::make_unique<Engine>(scheduler, std::move(options)))
{ }

BrowserTabCurlWebTransport::~BrowserTabCurlWebTransport() = default;

void BrowserTabCurlWebTransport::get(const Request& request, std::function<void(const Response&)> done)
{
    if (!BrowserTabWebPreviewPolicy::allowsRequest(request.url)) {
        m_engine->deliver(std::move(done), Response());
        return;
    }
    m_engine->submit(request, std::move(done));
}

} // namespace quillora
