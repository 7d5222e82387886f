#include "tabs/BrowserTabWebPreviewFetcher.h"

#include "tabs/BrowserTabWebPreviewPolicy.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

namespace Policy = BrowserTabWebPreviewPolicy;

bool isSuccess(const BrowserTabWebTransport::Response& response)
{
    return response.completed && response.status >= 200 && response.status <= 299;
}

} // namespace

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
    const auto iconOrigin = Policy::iconOrigin(origin);
    if (!iconOrigin) {
        completion(QImage());
        return;
    }
    const QString text = iconOrigin->toString();
    const QString key = QStringLiteral("favicon|") + text;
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
        const QImage icon = downsample(result->image, memoIconSize);
        if (const auto self = weak.lock())
            (*self)->m_icons.insert(key, icon);
        completion(icon);
    });
}

void BrowserTabWebPreviewFetcher::dropQueuedRequests()
{
    assertMainThread("dropQueuedRequests");
    m_pending.clear();
}

void BrowserTabWebPreviewFetcher::startNext()
{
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
    m_inFlight.remove(request.urlKey);
    // A later success does not clear a failure, time does: entries past the retry interval no
    // longer hold anything back, so they go as new failures come, which keeps the table small.
    if (!result) {
        const double now = m_clock.uptime();
        m_failedAt.removeIf([now](const auto& entry) { return now - entry.value() > failureRetryInterval; });
        m_failedAt.insert(request.urlKey, now);
    }
    if (request.completion)
        request.completion(result);
    startNext();
}

void BrowserTabWebPreviewFetcher::resolvePreview(const Request& request, Finish finish)
{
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
        const std::optional<QUrl> fallback = faviconURL(finalURL.value_or(origin));
        const std::optional<QUrl> named = result ? result->iconURL : std::nullopt;
        loadImage(named ? named : fallback, WebKind::icon,
                  [this, named, fallback, finish](const std::optional<Preview>& picture) {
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
            const QString mimeType = response.mimeType.isEmpty() ? QStringLiteral("text/html") : response.mimeType;
            if (!isSuccess(response) || !mimeType.contains(QLatin1String("html"), Qt::CaseInsensitive))
                return {std::nullopt, finalURL};
            const QString html = QString::fromUtf8(response.body.left(maximumHTMLBytes));
            const QUrl base = finalURL.value_or(url);
            return {BrowserTabWebPreviewParser::parse(html, base), base};
        },
        std::move(next));
}

void BrowserTabWebPreviewFetcher::loadImage(const std::optional<QUrl>& url, WebKind kind, Finish next)
{
    if (!url) {
        next(std::nullopt);
        return;
    }
    BrowserTabWebTransport::Request image;
    image.url = *url;
    image.maximumBytes = maximumImageBytes;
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
    std::weak_ptr<BrowserTabWebPreviewFetcher*> weak = m_self;
    m_transport.get(
        request,
        [weak, process = std::move(process), next = std::move(next)](const BrowserTabWebTransport::Response& response) {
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
        });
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
    const double scale =
        std::min({double(maximumSize.width()) / image.width(), double(maximumSize.height()) / image.height(), 1.0});
    const int width = std::max(1, int(std::floor(image.width() * scale)));
    const int height = std::max(1, int(std::floor(image.height() * scale)));
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.isNull() ? image : scaled;
}

QImage BrowserTabWebPreviewFetcher::decodedImage(const QByteArray& body, WebKind kind)
{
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
    reader.setAutoDetectImageFormat(false);
    // The declared size decides before anything is decoded; the reader's allocation limit still
    // guards formats that declare none.
    const QSize minimum = kind == WebKind::pageImage ? minimumPageImageSize : minimumImageSize;
    const QSize declared = reader.size();
    if (declared.isValid() && (declared.width() < minimum.width() || declared.height() < minimum.height()))
        return {};
    // A photo far larger than the preview is decoded at twice the preview's size (enough for a
    // smooth reduction) rather than whole: several full-size decodes at once would cost hundreds
    // of megabytes for nothing.
    bool decodedSmaller = false;
    if (declared.isValid()) {
        const double fit =
            std::min(double(previewSize.width()) / declared.width(), double(previewSize.height()) / declared.height());
        if (fit < 0.5) {
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(declared.width() * 2 * fit))),
                                       std::max(1, int(std::ceil(declared.height() * 2 * fit)))));
            decodedSmaller = true;
        }
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    if (!decodedSmaller && (image.width() < minimum.width() || image.height() < minimum.height()))
        return {};
    return downsample(image, previewSize);
}

} // namespace quillora
