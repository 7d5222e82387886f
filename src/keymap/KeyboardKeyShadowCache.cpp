#include "keymap/KeyboardKeyShadowCache.h"

#include "keymap/KeyboardKeyBase.h"

#include <cmath>

namespace quillora {

namespace {

qint64 sixtyFourths(double value)
{
    return qint64(std::llround(value * 64));
}

} // namespace

KeyboardKeyShadowCache::KeyboardKeyShadowCache(qint64 byteLimit)
    : m_shadows(1024, byteLimit)
{ }

DropShadow::Image KeyboardKeyShadowCache::rendering(const KeyboardKeyBase& key, QSizeF size, double pixelRatio,
                                                    const std::function<DropShadow::Image()>& render)
{
    // Every finish but glass draws the same key.
    const Key k{key.isISOReversedReturn,
                key.isHovered,
                key.hasAssignment,
                key.isPressed,
                key.finish == KeyboardFinish::glass,
                sixtyFourths(size.width()),
                sixtyFourths(size.height()),
                sixtyFourths(pixelRatio)};
    if (auto kept = m_shadows.value(k))
        return *kept;
    DropShadow::Image image = render();
    m_shadows.insert(k, image, std::max<qint64>(1, image.image.sizeInBytes()));
    return image;
}

} // namespace quillora
