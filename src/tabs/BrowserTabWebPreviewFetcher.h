#pragma once

#include "base/LruCache.h"
#include "base/Scheduler.h"
#include "base/WorkQueue.h"
#include "tabs/BrowserTabPreviewCache.h"
#include "tabs/BrowserTabWebPreviewParser.h"
#include "tabs/BrowserTabWebTransport.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

/// Fetches pictures of tabs that cannot be captured: a page's own preview image, else its site's
/// icon. Requests wait in a first-in-first-out queue and at most four run at once; a key that
/// failed is not tried again for 1800 s. Main thread only; decoding and parsing run on its work
/// queue, and every result comes back to the main thread.
class BrowserTabWebPreviewFetcher {
public:
    using WebKind = BrowserTabPreviewCache::WebKind;

    /// A fetched picture and what it shows.
    struct Preview {
        QImage image;
        WebKind kind = WebKind::icon;
    };

    static constexpr int maximumConcurrentFetches = 4;
    /// Only this much of a page is read and parsed.
    static constexpr qint64 maximumHTMLBytes = 786432;
    /// An image body past this size is a failure.
    static constexpr qint64 maximumImageBytes = 6291456;
    /// No picture that declares more pixels is decoded (4096 × 4096, the largest link preview
    /// image the common consumers of those tags accept; 64 MB once decoded).
    static constexpr qint64 maximumDecodedPixels = 4096 * 4096;
    static constexpr double failureRetryInterval = 1800;
    static constexpr QSize previewSize{720, 450};
    static constexpr QSize memoIconSize{64, 64};
    static constexpr QSize minimumImageSize{8, 8};
    static constexpr QSize minimumPageImageSize{120, 60};
    static constexpr int iconMemoLimit = 200;
    static constexpr const char* workQueueLabel = "Quillora.BrowserTabs.WebPreviews";

    /// Called on the main thread with the picture, or nothing when none could be fetched.
    using Completion = std::function<void(const std::optional<Preview>&)>;

    BrowserTabWebPreviewFetcher(BrowserTabWebTransport& transport, Scheduler& scheduler, Clock& clock,
                                WorkQueue::Mode queueMode = WorkQueue::Mode::Threads);
    ~BrowserTabWebPreviewFetcher();

    BrowserTabWebPreviewFetcher(const BrowserTabWebPreviewFetcher&) = delete;
    BrowserTabWebPreviewFetcher& operator=(const BrowserTabWebPreviewFetcher&) = delete;

    /// Queues a fetch for `urlKey`. Dropped, without its completion ever running, when the policy
    /// plans nothing for `url`, the key is queued or running, or it failed 1800 s ago or less.
    void fetch(const QString& urlKey, const QString& url, bool iconOnly, Completion completion);
    /// The icon of a site, at most 64 × 64; a null image when there is none. Answered at once from
    /// the memo when it can; like `fetch`, a dropped request never answers.
    void fetchIcon(const QString& origin, std::function<void(const QImage&)> completion);
    /// Forgets the requests that have not started; their completions never run. Running ones
    /// finish as usual.
    void dropQueuedRequests();

    /// The work queue (tests drain it in manual mode).
    WorkQueue& workQueue() { return m_work; }

    /// The URL with the path "/favicon.ico", without user, query or fragment; none when the URL
    /// has no scheme or host.
    static std::optional<QUrl> faviconURL(const QUrl& url);

    /// Scaled down to fit `maximumSize` in whole pixels (at least 1 each), never enlarged; the
    /// image unchanged when it cannot be drawn.
    static QImage downsample(const QImage& image, QSize maximumSize);

    /// `size` scaled to fit `maximumSize` in whole pixels (at least 1 each), never enlarged.
    static QSize fittedSize(QSize size, QSize maximumSize);

    /// A downloaded body as a picture of `kind`, fitted into `previewSize`; null when it is too
    /// large, not one of the raster formats sites use (PNG, JPEG, GIF, WebP, ICO, BMP), declares
    /// no size or more than `maximumDecodedPixels`, cannot be decoded, or is too small for its
    /// kind. Decoded at the fitted size where the format's decoder can. Any thread.
    static QImage decodedImage(const QByteArray& body, WebKind kind);

private:
    struct Request {
        QString urlKey;
        QString url;
        bool iconOnly = false;
        Completion completion;
    };
    using Finish = std::function<void(const std::optional<Preview>&)>;
    using Parsed = std::pair<std::optional<BrowserTabWebPreviewParser::Result>, std::optional<QUrl>>;

    void assertMainThread(const char* operation) const;
    void startNext();
    void finish(const Request& request, const std::optional<Preview>& result);
    void resolvePreview(const Request& request, Finish finish);
    void resolvePage(const QUrl& pageURL, Finish finish);
    void resolveIcon(const QUrl& origin, Finish finish);
    void loadHTML(const QUrl& url, std::function<void(const Parsed&)> next);
    void loadImage(const std::optional<QUrl>& url, WebKind kind, Finish next);
    /// Sends the request; `process` runs on the work queue, `next` on the main thread while the
    /// fetcher exists.
    template <typename T>
    void request(const BrowserTabWebTransport::Request& request,
                 std::function<T(const BrowserTabWebTransport::Response&)> process, std::function<void(const T&)> next);

    std::shared_ptr<BrowserTabWebPreviewFetcher*> m_self;
    BrowserTabWebTransport& m_transport;
    Scheduler& m_scheduler;
    Clock& m_clock;
    WorkQueue m_work;
    QList<Request> m_pending;
    QSet<QString> m_inFlight;
    /// Uptime of each key's last failure, for the fetcher's life.
    QHash<QString, double> m_failedAt;
    LruCache<QString, QImage> m_icons{iconMemoLimit};
};

} // namespace quillora
