#pragma once

#include <QRectF>
#include <QtGlobal>

namespace quillora {

/// Where the thumbnail of one key's window goes on the Keymap board.
struct KeymapWindowPreviewPlacement {
    /// The key whose window the thumbnail shows; also the placement's identity.
    quint16 keyCode = 0;
    /// The thumbnail's rectangle in board units (3635 by 1562, origin top-left, y down).
    QRectF frame;

    quint16 id() const { return keyCode; }

    /// Exact comparison: QRectF's own operator== is fuzzy, and a layout either moved or it did not.
    bool operator==(const KeymapWindowPreviewPlacement& other) const
    {
        return keyCode == other.keyCode && frame.x() == other.frame.x() && frame.y() == other.frame.y()
            && frame.width() == other.frame.width() && frame.height() == other.frame.height();
    }
};

} // namespace quillora
