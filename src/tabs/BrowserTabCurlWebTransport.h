#pragma once

#include "tabs/BrowserTabWebTransport.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <variant>

#include <curl/curl.h>

class QHostAddress;

namespace quillora {

class Scheduler;

/// The web previews' HTTP over libcurl, on a thread of its own. Nothing stored or sent that
/// identifies the user (no cookies, no cache, no credentials: a URL's user part is never sent,
/// authentication requests go unanswered), no proxy, TLS errors end the request, and each request
/// is bounded in idle and in total time and in body size. A request is sent only with every
/// setting these rules need: one that libcurl refuses fails the request before it is sent.
///
/// Every address it connects to is judged at the moment of connecting, after the name was
/// resolved and for each address tried, by the same rules as address literals: a public name
/// whose record points into the user's network is never connected to, however the answer
/// changes between lookups. Redirects are followed here one hop at a time, each hop's URL
/// judged before it is asked for, at most `maximumRedirects` of them.
class BrowserTabCurlWebTransport final : public BrowserTabWebTransport {
public:
    struct Limits {
        /// Without a byte arriving for this long, a request ends, however much came before; making
        /// the connection may take as long.
        int idleMilliseconds = 6000;
        /// No request runs longer, its redirects included.
        int totalMilliseconds = 12000;
        /// At most this many connections to one host at a time; more requests wait.
        int requestsPerHost = 2;
        int maximumRedirects = 3;
    };

    /// Whether the transport may connect to `address` on `port`. Runs on the transport's thread.
    using ConnectCheck = std::function<bool(const QHostAddress& address, quint16 port)>;

    /// A value of one of the settings the transport gives a curl handle.
    using OptionValue =
        std::variant<long, const char*, void*, curl_slist*, curl_write_callback, curl_opensocket_callback>;
    /// Hands one setting to a curl handle and answers as curl_easy_setopt does. Runs on the
    /// transport's thread.
    using SetOption = std::function<CURLcode(CURL* easy, CURLoption option, const OptionValue& value)>;

    struct Options {
        Limits limits;
        /// None: the public-address rule of the web preview policy.
        ConnectCheck mayConnect;
        /// Fixed answers for names, each "host:port:address", in place of the resolver.
        QStringList fixedAddresses;
        /// How settings reach libcurl; none: `setOption`.
        SetOption setOption;
    };

    /// curl_easy_setopt with the value's own type.
    static CURLcode setOption(CURL* easy, CURLoption option, const OptionValue& value);

    static constexpr const char* userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                                             "(KHTML, like Gecko) Version/18.0 Safari/605.1.15";

    /// The first three of the user's interface languages joined by ",", without spaces or
    /// quality values; empty when there are none.
    static QByteArray acceptLanguage(const QStringList& languages);

    /// Answers arrive through `scheduler`, on the main thread.
    explicit BrowserTabCurlWebTransport(Scheduler& scheduler);
    BrowserTabCurlWebTransport(Scheduler& scheduler, Options options);
    /// Ends the running requests; their answers are dropped.
    ~BrowserTabCurlWebTransport() override;

    BrowserTabCurlWebTransport(const BrowserTabCurlWebTransport&) = delete;
    BrowserTabCurlWebTransport& operator=(const BrowserTabCurlWebTransport&) = delete;

    /// A URL the policy does not allow is answered without a request, as a failure. `done` never
    /// runs after the transport is gone.
    void get(const Request& request, std::function<void(const Response&)> done) override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace quillora
