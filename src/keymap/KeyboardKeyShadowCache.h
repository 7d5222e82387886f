#pragma once

#include "base/LruCache.h"
#include "common/DropShadow.h"

#include <QHashFunctions>
#include <QSizeF>

#include <functional>

namespace quillora {

struct KeyboardKeyBase;

/// Rendered keys (the cap with its rims and shadow), for the keys of a board to share. A key's
/// look depends only on its outline, its size, its state, whether it is glass and the
/// resolution, so the few dozen keys of a board come from a handful of renderings; blurring a
/// shadow and filling the cap's outline cost many times more than copying the pixels. Main
/// thread.
class KeyboardKeyShadowCache {
public:
    /// Keeps up to `byteLimit` bytes of shadow images (the least recently used leave first).
    explicit KeyboardKeyShadowCache(qint64 byteLimit = 24 * 1024 * 1024);

    /// `key` drawn `size` points large at `pixelRatio` pixels per point, placed for a frame
    /// whose top-left corner is the origin; made by `render` when not kept yet.
    DropShadow::Image rendering(const KeyboardKeyBase& key, QSizeF size, double pixelRatio,
                                const std::function<DropShadow::Image()>& render);

    /// Whether `key` at that size and resolution is kept.
    bool contains(const KeyboardKeyBase& key, QSizeF size, double pixelRatio) const;

    qsizetype count() const { return m_shadows.count(); }

    /// A picture `pixels` large at `pixelRatio` to mix renderings in, holding whatever was left
    /// there, valid until the next call. The same memory serves every frame of an animation and
    /// keys of every size (writing fresh memory costs several times more than the mixing).
    QImage scratch(QSize pixels, double pixelRatio);

private:
    // Sizes and resolutions in 1/64ths, so that a size computed again finds its shadow.
    struct Key {
        bool isISOReversedReturn = false;
        bool isHovered = false;
        bool hasAssignment = false;
        bool isPressed = false;
        bool isGlass = false;
        qint64 width = 0;
        qint64 height = 0;
        qint64 pixelRatio = 0;

        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.isISOReversedReturn, k.isHovered, k.hasAssignment, k.isPressed, k.isGlass,
                              k.width, k.height, k.pixelRatio);
        }
    };

    static Key keyOf(const KeyboardKeyBase& key, QSizeF size, double pixelRatio);

    LruCache<Key, DropShadow::Image> m_shadows;
    // Grows to the largest picture asked for.
    QImage m_scratch;
};

} // namespace quillora
