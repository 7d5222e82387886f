#pragma once

#include "base/LruCache.h"

#include <QHashFunctions>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace quillora {

/// The drawn keys of the keyboard controls' card, each drawn once and copied from then on. The
/// card is rebuilt at every change of the held modifiers, while its keys keep their sizes and
/// places and come back with the same texts. Drawing a key from scratch strokes the rims of its
/// rounded outline and, on large screens, draws its letter as a path, both far dearer than
/// copying a picture. Main thread.
class KeyboardControlsKeyPictures {
public:
    KeyboardControlsKeyPictures();

    /// Paints the key whose drawing is `draw` (given a painter and the frame to draw in) into
    /// `frame`, as `draw` would directly. Pictures are kept per `content` (whatever decides the
    /// drawing besides its size: texts, finish), size, resolution and position within a device
    /// pixel. Under a transform other than a move and the density's scale, `draw` paints directly.
    void paint(QPainter& p, const QRectF& frame, const QString& content,
               const std::function<void(QPainter&, const QRectF&)>& draw);

    qsizetype count() const { return m_pictures.count(); }

    /// How far a key's drawing may reach beyond its frame (its shadow, its outer rim).
    static constexpr double overhang = 8;

private:
    // Sizes in 1/64ths of a point, positions within a device pixel in 1/16ths, so that a frame
    // computed again finds its picture.
    struct Key {
        QString content;
        qint64 width = 0;
        qint64 height = 0;
        qint64 pixelRatio = 0;
        int offsetX = 0;
        int offsetY = 0;

        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.content, k.width, k.height, k.pixelRatio, k.offsetX, k.offsetY);
        }
    };

    LruCache<Key, QImage> m_pictures;
};

} // namespace quillora
