/*
 * Caches rendered key caps by the few properties their pixels depend on, and lends a reusable
 * scratch picture. `rendering` turns key, size and resolution into a `Key` through `keyOf`,
 * returns a kept image or calls `render` once and stores the result, costed by its byte size.
 * `scratch` hands out views into one growing buffer.
 */
#include "keymap/KeyboardKeyShadowCache.h"

#include "keymap/KeyboardKeyBase.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

qint64 sixtyFourths(double value)
{
    // Rounds to the nearest 1/64th, so 40.0 and 40.004 both give 2560 and land on the same entry.
    return qint64(std::llround(value * 64));
}

} // namespace

KeyboardKeyShadowCache::KeyboardKeyShadowCache(qint64 byteLimit)
    : m_shadows(1024, byteLimit)
{ }

KeyboardKeyShadowCache::Key KeyboardKeyShadowCache::keyOf(const KeyboardKeyBase& key, QSizeF size,
                                                           double pixelRatio)
{
    // Every finish but glass draws the same key.
    return Key{key.isISOReversedReturn,
               key.isHovered,
               key.hasAssignment,
               key.isPressed,
               key.finish == KeyboardFinish::glass,
               sixtyFourths(size.width()),
               sixtyFourths(size.height()),
               sixtyFourths(pixelRatio)};
}

DropShadow::Image KeyboardKeyShadowCache::rendering(const KeyboardKeyBase& key, QSizeF size, double pixelRatio,
                                                    const std::function<DropShadow::Image()>& render)
{
    const Key k = keyOf(key, size, pixelRatio);
    if (auto kept = m_shadows.value(k))
        return *kept;
    DropShadow::Image image = render();
    // Costed at no less than one byte, so an image with no pixels still counts against the byte
    // limit.
    m_shadows.insert(k, image, std::max<qint64>(1, image.image.sizeInBytes()));
    return image;
}

bool KeyboardKeyShadowCache::contains(const KeyboardKeyBase& key, QSizeF size, double pixelRatio) const
{
    return m_shadows.contains(keyOf(key, size, pixelRatio));
}

QImage KeyboardKeyShadowCache::scratch(QSize pixels, double pixelRatio)
{
    // Grows only when a side is too small, taking the larger of each side: holding 100×40 and
    // asked for 60×80 gives 100×80. Growing drops the old contents.
    if (m_scratch.width() < pixels.width() || m_scratch.height() < pixels.height())
        m_scratch = QImage(pixels.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
    // A view of the top-left part of the memory, written in place.
    QImage part(m_scratch.bits(), std::max(0, pixels.width()), std::max(0, pixels.height()), m_scratch.bytesPerLine(),
                QImage::Format_ARGB32_Premultiplied);
    // The ratio is set on the view only; the shared buffer keeps its own.
    part.setDevicePixelRatio(pixelRatio);
    return part;
}

} // namespace quillora
