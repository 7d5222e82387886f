#include "tabs/BrowserTabCurlWebTransport.h"

#include "base/Scheduler.h"
#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QHostAddress>
#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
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

/// Appends `line` to `list`; false, with the list as it was, when curl cannot.
bool append(curl_slist*& list, const char* line)
{
    curl_slist* longer = curl_slist_append(list, line);
    if (!longer)
        return false;
    list = longer;
    return true;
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
          m_options(std::move(options)),
          m_setOption(m_options.setOption ? m_options.setOption : SetOption(&BrowserTabCurlWebTransport::setOption))
    {
        initialiseCurlOnce();
        m_multi = curl_multi_init();
        // Without the bound on connections per host, or the fixed answers, nothing is fetched.
        m_working = m_multi
            && curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                                 long(std::max(1, m_options.limits.requestsPerHost)))
                == CURLM_OK;
        for (const QString& entry : std::as_const(m_options.fixedAddresses))
            m_working = m_working && append(m_fixedAddresses, entry.toUtf8().constData());
        if (!m_working) {
            qCWarning(lcWebTransport) << "libcurl refused the transport's settings; no web preview is fetched";
            return;
        }
        m_acceptLanguage = QByteArrayLiteral("Accept-Language: ") + acceptLanguage(QLocale::system().uiLanguages());
        m_thread = std::thread([this] { run(); });
    }

    ~Engine()
    {
        if (m_thread.joinable()) {
            {
                const std::lock_guard lock(m_mutex);
                m_stopping = true;
            }
            curl_multi_wakeup(m_multi);
            m_thread.join();
        }
        // Unanswered requests end here, on the main thread, with their completions.
        for (auto& [easy, transfer] : m_running)
            release(*transfer);
        m_running.clear();
        curl_multi_cleanup(m_multi);
        curl_slist_free_all(m_fixedAddresses);
    }

    void submit(const Request& request, std::function<void(const Response&)> done)
    {
        if (!m_working) {
            deliver(std::move(done), Response());
            return;
        }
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
        /// Whether curl has begun to connect for the hop, or has a connection for it: until then
        /// the hop waits for its turn, not for the server, and the idle clock does not run.
        bool underway = false;
        /// What the server had sent of the hop when last looked at, and when that last grew.
        curl_off_t received = 0;
        SteadyClock::time_point lastArrival;
        const Engine* engine = nullptr;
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
            const std::chrono::milliseconds wait = endIdleTransfers();
            curl_multi_poll(m_multi, nullptr, 0, int(wait.count()), nullptr);
        }
    }

    /// Ends the hops through which nothing came for the idle limit, however much came before
    /// (curl's own low-speed check averages over several seconds, so a stall after a burst would
    /// run on long past the limit). Answers how long the loop may wait before another hop could
    /// pass the limit.
    std::chrono::milliseconds endIdleTransfers()
    {
        const auto now = SteadyClock::now();
        const auto limit = std::chrono::milliseconds(std::max(1, m_options.limits.idleMilliseconds));
        auto wait = std::chrono::milliseconds(1000);
        std::vector<CURL*> idle;
        for (auto& [easy, transfer] : m_running) {
            const curl_off_t received = receivedBytes(easy);
            transfer->underway = transfer->underway || received > 0;
            if (received != transfer->received || !transfer->underway) {
                transfer->received = received;
                transfer->lastArrival = now;
            }
            const auto left = transfer->lastArrival + limit - now;
            if (left <= SteadyClock::duration::zero())
                idle.push_back(easy);
            else
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        for (CURL* easy : idle) {
            qCDebug(lcWebTransport) << "Ended a request after" << limit.count() << "ms without a byte";
            finished(easy, CURLE_OPERATION_TIMEDOUT);
        }
        return wait;
    }

    /// All the server sent of the hop so far, head and body, with one for the connection being
    /// made: until then the connect time-out bounds the wait as well.
    static curl_off_t receivedBytes(CURL* easy)
    {
        curl_off_t body = 0;
        long head = 0;
        curl_off_t connected = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
        curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &head);
        curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &connected);
        return body + head + (connected > 0 ? 1 : 0);
    }

    /// Starts the request for the transfer's current URL; false when curl cannot take it, or
    /// refuses one of its settings: then nothing is sent.
    bool startHop(Transfer& transfer)
    {
        CURL* easy = curl_easy_init();
        if (!easy)
            return false;
        transfer.easy = easy;
        transfer.body.clear();
        transfer.pastLimit = false;
        transfer.underway = false;
        transfer.received = 0;
        transfer.lastArrival = SteadyClock::now();
        transfer.engine = this;

        curl_slist_free_all(transfer.headers);
        transfer.headers = nullptr;
        // "Name;" sends the header with an empty value.
        bool configured = append(transfer.headers,
                                 m_acceptLanguage.endsWith(' ') ? "Accept-Language;" : m_acceptLanguage.constData());
        if (!transfer.request.accept.isEmpty())
            configured =
                configured && append(transfer.headers, QByteArray("Accept: " + transfer.request.accept).constData());

        const auto set = [&](CURLoption option, const OptionValue& value) {
            if (!configured)
                return;
            const CURLcode code = m_setOption(easy, option, value);
            if (code == CURLE_OK)
                return;
            const curl_easyoption* known = curl_easy_option_by_id(option);
            qCWarning(lcWebTransport) << "libcurl refused the setting" << (known ? known->name : "?") << "("
                                      << curl_easy_strerror(code) << "); the request is not sent";
            configured = false;
        };
        // A user part would be sent as credentials.
        const QByteArray url = transfer.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        set(CURLOPT_URL, url.constData());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        // No proxy, whatever the environment says: the connection goes to the checked address.
        set(CURLOPT_PROXY, "");
        set(CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
        set(CURLOPT_NOSIGNAL, 1L);
        // Every encoding curl reads; the body limits count the decoded bytes.
        set(CURLOPT_ACCEPT_ENCODING, "");
        set(CURLOPT_USERAGENT, userAgent);
        set(CURLOPT_HTTPHEADER, transfer.headers);

        set(CURLOPT_WRITEFUNCTION, &Engine::write);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
        set(CURLOPT_OPENSOCKETFUNCTION, &Engine::openSocket);
        set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(&transfer));
        if (m_fixedAddresses)
            set(CURLOPT_RESOLVE, m_fixedAddresses);

        // The idle limit is kept by the loop, from what has arrived.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - SteadyClock::now()).count();
        set(CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, left)));
        set(CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, m_options.limits.idleMilliseconds)));

        if (!configured || curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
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
        auto& transfer = *static_cast<Transfer*>(context);
        const Engine& engine = *transfer.engine;
        if (!transfer.underway) {
            transfer.underway = true;
            transfer.lastArrival = SteadyClock::now();
        }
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
    const SetOption m_setOption;
    /// False when curl could not be set up as the rules need: every request then fails.
    bool m_working = false;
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

CURLcode BrowserTabCurlWebTransport::setOption(CURL* easy, CURLoption option, const OptionValue& value)
{
    return std::visit([easy, option](auto typed) { return curl_easy_setopt(easy, option, typed); }, value);
}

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
