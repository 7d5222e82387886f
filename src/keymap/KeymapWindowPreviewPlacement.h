#pragma once

#include <QRectF>
#include <QtGlobal>

namespace quillora {

/// Whether two rectangles are the same to the last bit. QRectF's own operator== is fuzzy, and a
/// layout either moved or it did not.
inline bool exactlyEqual(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

/// Where the thumbnail of one key's window goes on the Keymap board.
struct KeymapWindowPreviewPlacement {
    /// The key whose window the thumbnail shows; also the placement's identity.
    quint16 keyCode = 0;
    /// The thumbnail's rectangle in board units (3635 by 1562, origin top-left, y down).
    QRectF frame;

    quint16 id() const { return keyCode; }

    /// Exact comparison of the frames (`exactlyEqual`).
    bool operator==(const KeymapWindowPreviewPlacement& other) const
    {
        return keyCode == other.keyCode && exactlyEqual(frame, other.frame);
    }
};

} // namespace quillora
