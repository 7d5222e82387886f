/*
 * Measures where an icon's opaque artwork lies and turns that into a downscale factor.
 * opaqueBounds scans the alpha channel for pixels above 32 and returns their bounding box.
 * renderScale compares that box's farthest edge from the centre with StandardReach, and the image
 * overload chains the two, falling back to 1.
 */
#include "catalog/AppIconContentScale.h"

#include <algorithm>

namespace quillora::AppIconContentScale {

std::optional<OpaqueBounds> opaqueBounds(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return std::nullopt;
    // One known layout (premultiplied RGBA bytes), so the alpha byte is found the same way for
    // every source format.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
        return std::nullopt;
    const int width = pixels.width();
    const int height = pixels.height();
    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* row = pixels.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Byte 3 of each RGBA pixel is alpha; faint edge pixels at or below 32 do not count as
            // artwork.
            if (row[x * 4 + 3] > 32) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // maxX is still -1 only when no pixel passed the alpha test.
    if (maxX < 0)
        return std::nullopt;
    return OpaqueBounds{QRectF(minX, minY, maxX - minX + 1, maxY - minY + 1), QSize(width, height)};
}

double renderScale(const QRectF& bounds, const QSizeF& imageSize)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    if (width <= 1 || height <= 1 || bounds.width() <= 0 || bounds.height() <= 0)
        return 1;
    const double centreX = width / 2;
    const double centreY = height / 2;
    const double left = (centreX - bounds.left()) / width;
    const double right = (bounds.right() - centreX) / width;
    const double top = (centreY - bounds.top()) / height;
    const double bottom = (bounds.bottom() - centreY) / height;
    const double reach = std::max({left, right, top, bottom});
    // Example: an opaque square filling a 128-pixel image reaches 0.5, which is above the limit
    // 0.3711 + 2/128 ≈ 0.3867, so the scale is 0.3711 / 0.5 ≈ 0.742.
    const double limit = StandardReach + 2 / std::min(width, height);
    return reach > limit ? StandardReach / reach : 1;
}

double renderScale(const QImage& image)
{
    const std::optional<OpaqueBounds> measured = opaqueBounds(image);
    return measured ? renderScale(measured->bounds, measured->imageSize) : 1;
}

} // namespace quillora::AppIconContentScale
