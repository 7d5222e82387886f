/*
 * Fetches pictures of tabs from the web. fetch and fetchIcon queue requests in m_pending, and
 * startNext moves them into m_inFlight up to maximumConcurrentFetches at a time. resolvePreview
 * then chains HTML and image loads through request, which sends them to the transport, processes
 * each answer on the work queue, and posts the result back to the main thread. finish clears the
 * key from m_inFlight, notes failures in m_failedAt, runs the completion and starts the next
 * request. Callbacks hold weak copies of m_self, so answers that arrive after destruction are
 * dropped.
 */
#include "tabs/BrowserTabWebPreviewFetcher.h"

#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace quillora {

namespace {

namespace Policy = BrowserTabWebPreviewPolicy;

// Only a completed response with a 2xx status counts; an answer with status 300 or 404 fails even
// with a body.
bool isSuccess(const BrowserTabWebTransport::Response& response)
{
    return response.completed && response.status >= 200 && response.status <= 299;
}

} // namespace

// m_self holds this object's own address; it dies with the object, so every weak copy in a pending
// callback stops locking. The work queue is given the same limit of maximumConcurrentFetches.
BrowserTabWebPreviewFetcher::BrowserTabWebPreviewFetcher(BrowserTabWebTransport& transport, Scheduler& scheduler,
                                                         Clock& clock, WorkQueue::Mode queueMode)
    : m_self(std::make_shared<BrowserTabWebPreviewFetcher*>(this)),
      m_transport(transport),
      m_scheduler(scheduler),
      m_clock(clock),
      m_work(QString::fromLatin1(workQueueLabel), maximumConcurrentFetches, scheduler, queueMode)
{ }

BrowserTabWebPreviewFetcher::~BrowserTabWebPreviewFetcher() = default;

void BrowserTabWebPreviewFetcher::assertMainThread(const char* operation) const
{
    if (!m_scheduler.isMainThread())
        qFatal("BrowserTabWebPreviewFetcher::%s must run on the main thread", operation);
}

// Checks run in this order: the policy, in flight, queued, then recent failure. Example: a key
// that failed at uptime 100 is dropped at 1900 (1800 ≤ 1800) and queued again at 1901.
void BrowserTabWebPreviewFetcher::fetch(const QString& urlKey, const QString& url, bool iconOnly, Completion completion)
{
    assertMainThread("fetch");
    if (Policy::plan(url).kind == Policy::Plan::Kind::none || m_inFlight.contains(urlKey))
        return;
    for (const Request& queued : std::as_const(m_pending)) {
        if (queued.urlKey == urlKey)
            return;
    }
    if (const auto failed = m_failedAt.constFind(urlKey);
        failed != m_failedAt.cend() && m_clock.uptime() - *failed <= failureRetryInterval)
        return;
    m_pending.append(Request{urlKey, url, iconOnly, std::move(completion)});
    startNext();
}

void BrowserTabWebPreviewFetcher::fetchIcon(const QString& origin, std::function<void(const QImage&)> completion)
{
    assertMainThread("fetchIcon");
    // Without a usable origin, the answer is a null image at once and nothing is queued.
    const auto iconOrigin = Policy::iconOrigin(origin);
    if (!iconOrigin) {
        completion(QImage());
        return;
    }
    const QString text = iconOrigin->toString();
    // The "favicon|" prefix keeps icon keys apart from page keys in the shared queue, in-flight
    // and failure tables.
    const QString key = QStringLiteral("favicon|") + text;
    // A memo hit calls the completion before fetchIcon returns; every other answer comes on a
    // later main-thread turn.
    if (const auto known = m_icons.value(key)) {
        completion(*known);
        return;
    }
    std::weak_ptr<BrowserTabWebPreviewFetcher*> weak = m_self;
    fetch(key, text, true, [weak, key, completion = std::move(completion)](const std::optional<Preview>& result) {
        if (!result) {
            completion(QImage());
            return;
        }
        // Only the downsampled icon, at most 64 × 64, is memoised and passed on.
        const QImage icon = downsample(result->image, memoIconSize);
        if (const auto self = weak.lock())
            (*self)->m_icons.insert(key, icon);
        completion(icon);
    });
}

void BrowserTabWebPreviewFetcher::dropQueuedRequests()
{
    assertMainThread("dropQueuedRequests");
    // Keys in m_inFlight stay, so fetching a running key is still dropped after this.
    m_pending.clear();
}

void BrowserTabWebPreviewFetcher::startNext()
{
    // First in, first out: the key is marked in flight before resolving starts, so a fetch of the
    // same key meanwhile is dropped.
    while (m_inFlight.size() < maximumConcurrentFetches && !m_pending.isEmpty()) {
        const Request next = m_pending.takeFirst();
        m_inFlight.insert(next.urlKey);
        std::weak_ptr<BrowserTabWebPreviewFetcher*> weak = m_self;
        resolvePreview(next, [weak, next, main = &m_scheduler](const std::optional<Preview>& result) {
            // Always a later turn of the main thread, even when the answer was known at once.
            main->post([weak, next, result] {
                if (const auto self = weak.lock())
                    (*self)->finish(next, result);
            });
        });
    }
}

void BrowserTabWebPreviewFetcher::finish(const Request& request, const std::optional<Preview>& result)
{
    // The key leaves m_inFlight before the completion runs, so the completion may queue it again
    // unless it has just failed.
    m_inFlight.remove(request.urlKey);
    // A later success does not clear a failure, time does: entries past the retry interval no
    // longer hold anything back, so they go as new failures come, which keeps the table small.
    if (!result) {
        const double now = m_clock.uptime();
        // Example: with failures noted at 0 and 1000, a new failure at 1900 removes the entry from
        // 0 (1900 s old), keeps 1000, and adds 1900.
        m_failedAt.removeIf([now](const auto& entry) { return now - entry.value() > failureRetryInterval; });
        m_failedAt.insert(request.urlKey, now);
    }
    if (request.completion)
        request.completion(result);
    startNext();
}

void BrowserTabWebPreviewFetcher::resolvePreview(const Request& request, Finish finish)
{
    // Requests from fetchIcon skip the page plan and go straight to the origin's icon.
    if (request.iconOnly) {
        const auto origin = Policy::iconOrigin(request.url);
        if (!origin)
            finish(std::nullopt);
        else
            resolveIcon(*origin, std::move(finish));
        return;
    }
    const Policy::Plan plan = Policy::plan(request.url);
    switch (plan.kind) {
    case Policy::Plan::Kind::none:
        finish(std::nullopt);
        break;
    case Policy::Plan::Kind::iconOnly:
        resolveIcon(plan.url, std::move(finish));
        break;
    case Policy::Plan::Kind::page:
        resolvePage(plan.url, std::move(finish));
        break;
    }
}

void BrowserTabWebPreviewFetcher::resolvePage(const QUrl& pageURL, Finish finish)
{
    // `this` is safe to capture because request runs `next` only while the fetcher's weak pointer
    // still locks. The fallback order is the page's preview image, then the icon the page names,
    // then /favicon.ico of the address the page was finally served from.
    loadHTML(pageURL, [this, pageURL, finish](const Parsed& parsed) {
        const auto& [result, finalURL] = parsed;
        std::optional<QUrl> icon = result ? result->iconURL : std::nullopt;
        if (!icon)
            icon = faviconURL(finalURL.value_or(pageURL));
        const std::optional<QUrl> image = result ? result->imageURL : std::nullopt;
        if (!image) {
            loadImage(icon, WebKind::icon, finish);
            return;
        }
        loadImage(image, WebKind::pageImage, [this, icon, finish](const std::optional<Preview>& picture) {
            if (picture)
                finish(picture);
            else
                loadImage(icon, WebKind::icon, finish);
        });
    });
}

void BrowserTabWebPreviewFetcher::resolveIcon(const QUrl& origin, Finish finish)
{
    loadHTML(origin, [this, origin, finish](const Parsed& parsed) {
        const auto& [result, finalURL] = parsed;
        // The fallback is built from the redirect's final address when there was one, so
        // /favicon.ico is asked of the host that answered.
        const std::optional<QUrl> fallback = faviconURL(finalURL.value_or(origin));
        const std::optional<QUrl> named = result ? result->iconURL : std::nullopt;
        loadImage(named ? named : fallback, WebKind::icon,
                  [this, named, fallback, finish](const std::optional<Preview>& picture) {
                      // The fallback is tried only when a named icon failed and differs from it;
                      // otherwise the first answer stands.
                      if (!picture && named && named != fallback)
                          loadImage(fallback, WebKind::icon, finish);
                      else
                          finish(picture);
                  });
    });
}

void BrowserTabWebPreviewFetcher::loadHTML(const QUrl& url, std::function<void(const Parsed&)> next)
{
    BrowserTabWebTransport::Request page;
    page.url = url;
    page.accept = QByteArrayLiteral("text/html,application/xhtml+xml");
    page.maximumBytes = maximumHTMLBytes;
    // A longer page is parsed from its beginning, not rejected.
    page.cutAtLimit = true;
    request<Parsed>(
        page,
        [url](const BrowserTabWebTransport::Response& response) -> Parsed {
            const std::optional<QUrl> finalURL =
                response.url.isEmpty() ? std::nullopt : std::optional<QUrl>(response.url);
            // A response without a MIME type is treated as HTML. A failed or non-HTML answer
            // yields no parse result but keeps the final URL for the favicon fallback.
            const QString mimeType = response.mimeType.isEmpty() ? QStringLiteral("text/html") : response.mimeType;
            if (!isSuccess(response) || !mimeType.contains(QLatin1String("html"), Qt::CaseInsensitive))
                return {std::nullopt, finalURL};
            // The body is cut again to maximumHTMLBytes before decoding as UTF-8; relative
            // addresses in the page resolve against the final URL.
            const QString html = QString::fromUtf8(response.body.left(maximumHTMLBytes));
            const QUrl base = finalURL.value_or(url);
            return {BrowserTabWebPreviewParser::parse(html, base), base};
        },
        std::move(next));
}

void BrowserTabWebPreviewFetcher::loadImage(const std::optional<QUrl>& url, WebKind kind, Finish next)
{
    // A missing address answers with nothing at once; no request is sent.
    if (!url) {
        next(std::nullopt);
        return;
    }
    BrowserTabWebTransport::Request image;
    image.url = *url;
    image.maximumBytes = maximumImageBytes;
    // Unlike HTML, an oversized image is not cut, because a truncated picture cannot be decoded.
    image.cutAtLimit = false;
    request<std::optional<Preview>>(
        image,
        [kind](const BrowserTabWebTransport::Response& response) -> std::optional<Preview> {
            if (!isSuccess(response))
                return std::nullopt;
            const QImage decoded = decodedImage(response.body, kind);
            if (decoded.isNull())
                return std::nullopt;
            return Preview{decoded, kind};
        },
        std::move(next));
}

template <typename T>
void BrowserTabWebPreviewFetcher::request(const BrowserTabWebTransport::Request& request,
                                          std::function<T(const BrowserTabWebTransport::Response&)> process,
                                          std::function<void(const T&)> next)
{
    // `process` runs on the work queue, and `next` on the main thread only if the fetcher still
    // exists then. The result sits in a shared_ptr, so the posted lambda copies the pointer, not
    // the picture.
    std::weak_ptr<BrowserTabWebPreviewFetcher*> weak = m_self;
    auto answered = [weak, process = std::move(process),
                     next = std::move(next)](const BrowserTabWebTransport::Response& response) {
        const auto self = weak.lock();
        if (!self)
            return;
        Scheduler* main = &(*self)->m_scheduler;
        (*self)->m_work.async([weak, main, process, next, response] {
            auto result = std::make_shared<T>(process(response));
            main->post([weak, next, result] {
                if (weak.lock())
                    next(*result);
            });
        });
    };
    // Every address reaches the network through here, whether it came from the tab, a page, a
    // redirect's answer or was derived from one of those: it is judged here, once, whatever
    // its origin. A refused one goes the way of a failed request.
    if (!Policy::allowsRequest(request.url)) {
        // A refused address is answered at once with a default Response, which goes through the
        // same `process` as a real answer.
        answered(BrowserTabWebTransport::Response());
        return;
    }
    m_transport.get(request, std::move(answered));
}

std::optional<QUrl> BrowserTabWebPreviewFetcher::faviconURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    QUrl icon = url;
    // The page's own address may carry a user name; the icon request never does.
    icon.setUserInfo(QString());
    icon.setPath(QStringLiteral("/favicon.ico"));
    icon.setQuery(QString());
    icon.setFragment(QString());
    return icon;
}

QImage BrowserTabWebPreviewFetcher::downsample(const QImage& image, QSize maximumSize)
{
    if (image.isNull() || maximumSize.isEmpty())
        return image;
    const QSize size = fittedSize(image.size(), maximumSize);
    // The image is converted to premultiplied ARGB and scaled smoothly; if scaling yields nothing,
    // the original is returned.
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? image : scaled;
}

QSize BrowserTabWebPreviewFetcher::fittedSize(QSize size, QSize maximumSize)
{
    if (size.isEmpty() || maximumSize.isEmpty())
        return size;
    // Example: 1440 × 900 into 720 × 450 scales by 0.5 to 720 × 450. 100 × 4000 scales by 0.1125
    // to 11 × 450. The 1.0 cap means a small image is never enlarged.
    const double scale =
        std::min({double(maximumSize.width()) / size.width(), double(maximumSize.height()) / size.height(), 1.0});
    return QSize(std::max(1, int(std::floor(size.width() * scale))),
                 std::max(1, int(std::floor(size.height() * scale))));
}

namespace {

// Reads four bytes, most significant first; the caller must make sure offset + 4 lies within data.
quint32 bigEndian32(const QByteArray& data, qsizetype offset)
{
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = (value << 8) | quint8(data[offset + i]);
    return value;
}

/// The largest size the body declares for what the decoder will allocate; invalid when it
/// declares none. The reader's answer, and where a format's decoder allocates by another field:
/// a GIF's logical screen (frames are drawn onto it), the PNG pictures an icon file holds.
QSize declaredSize(const QByteArray& body, const QByteArray& format, QImageReader& reader)
{
    QSize size = reader.size();
    // An invalid reader size makes the whole answer invalid, and decodedImage then rejects the
    // body.
    if (!size.isValid())
        return {};
    if (format == "gif") {
        if (body.size() < 10)
            return {};
        const int width = quint8(body[6]) | (quint8(body[7]) << 8);
        const int height = quint8(body[8]) | (quint8(body[9]) << 8);
        // expandedTo keeps the larger of each dimension, so a GIF screen wider than its first
        // frame decides the width.
        size = size.expandedTo(QSize(width, height));
    } else if (format == "ico") {
        // Every embedded PNG is checked; one with a truncated header, or dimensions beyond int,
        // makes the whole icon file invalid.
        static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
        // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
        for (qsizetype at = body.indexOf(pngSignature); at >= 0; at = body.indexOf(pngSignature, at + 1)) {
            if (at + 24 > body.size())
                return {};
            const quint32 width = bigEndian32(body, at + 16);
            const quint32 height = bigEndian32(body, at + 20);
            if (width > quint32(std::numeric_limits<int>::max()) || height > quint32(std::numeric_limits<int>::max()))
                return {};
            size = size.expandedTo(QSize(int(width), int(height)));
        }
    }
    return size;
}

} // namespace

QImage BrowserTabWebPreviewFetcher::decodedImage(const QByteArray& body, WebKind kind)
{
    // An empty body, or one past maximumImageBytes, fails before any decoder sees it.
    if (body.isEmpty() || body.size() > maximumImageBytes)
        return {};
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    // Only the raster formats sites serve: the other decoders (SVG, TGA, XPM, ...) never see
    // downloaded bytes.
    static const QList<QByteArray> allowed{"png", "jpeg", "jpg", "gif", "webp", "ico", "bmp"};
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!allowed.contains(format))
        return {};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    // With auto-detection off, the reader keeps the format that was checked against the allowed
    // list.
    reader.setAutoDetectImageFormat(false);

    // The declared size decides before anything is decoded: a few bytes can declare a picture of
    // hundreds of megabytes.
    const QSize declared = declaredSize(body, format, reader);
    // Example: a declared 5000 × 4000 picture (20,000,000 pixels) is rejected because it exceeds
    // 16,777,216.
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > maximumDecodedPixels)
        return {};
    // Example: a 100 × 80 page image fails because 100 is below 120, while the same picture would
    // pass as an icon.
    const QSize minimum = kind == WebKind::pageImage ? minimumPageImageSize : minimumImageSize;
    if (declared.width() < minimum.width() || declared.height() < minimum.height())
        return {};

    // Decoded straight at the size it is shown where the decoder can (JPEG, PNG); the others
    // decode whole and are reduced after, one at a time, so that four fetches never hold four
    // full-size pictures at once.
    const QSize shown = fittedSize(declared, previewSize);
    QImage image;
    // A picture that already fits, where shown equals declared, takes the whole-decode branch too.
    if (shown != declared && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(shown);
        if (!reader.read(&image))
            return {};
    } else {
        // The mutex is static, so whole decodes are serialised across every fetcher and every
        // work-queue thread.
        static std::mutex wholeDecodes;
        const std::lock_guard lock(wholeDecodes);
        if (!reader.read(&image))
            return {};
        image = downsample(image, previewSize);
    }
    if (image.isNull())
        return {};
    // Every picture returned, scaled or not, is in premultiplied ARGB32.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace quillora
