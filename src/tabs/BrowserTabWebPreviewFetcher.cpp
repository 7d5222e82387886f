#include "tabs/BrowserTabWebPreviewFetcher.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace quillora {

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
    QImage image;
    if (!reader.read(&image) || image.width() < minimum.width() || image.height() < minimum.height())
        return {};
    return downsample(image, previewSize);
}

} // namespace quillora
