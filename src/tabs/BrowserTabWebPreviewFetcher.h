#pragma once

#include "tabs/BrowserTabPreviewCache.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QUrl>

#include <optional>

namespace quillora {

/// Fetches pictures of tabs that cannot be captured: a page's own preview image, else its site's
/// icon. So far it holds the steps that need no network: the fallback icon address, the checked
/// decoding of a downloaded image and the scaling of what it returns.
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
    static constexpr double failureRetryInterval = 1800;
    static constexpr QSize previewSize{720, 450};
    static constexpr QSize memoIconSize{64, 64};
    static constexpr QSize minimumImageSize{8, 8};
    static constexpr QSize minimumPageImageSize{120, 60};

    /// The URL with the path "/favicon.ico", without user, query or fragment; none when the URL
    /// has no scheme or host.
    static std::optional<QUrl> faviconURL(const QUrl& url);

    /// Scaled down to fit `maximumSize` in whole pixels (at least 1 each), never enlarged; the
    /// image unchanged when it cannot be drawn.
    static QImage downsample(const QImage& image, QSize maximumSize);

    /// A downloaded body as a picture of `kind`, fitted into `previewSize`; null when it is too
    /// large, not one of the raster formats sites use (PNG, JPEG, GIF, WebP, ICO, BMP), declares a
    /// size the decoder's allocation limit refuses, cannot be decoded, or is too small for its
    /// kind.
    static QImage decodedImage(const QByteArray& body, WebKind kind);
};

} // namespace quillora
