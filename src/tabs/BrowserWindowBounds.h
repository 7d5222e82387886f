#pragma once

#include <QRectF>

namespace quillora {

/// Window bounds a browser reported are equal only when every coordinate is: QRectF's own
/// comparison is fuzzy, and a window either moved or it did not.
inline bool sameBrowserWindowBounds(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace quillora
