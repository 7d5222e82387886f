#pragma once

#include <QRectF>

#include <algorithm>

namespace quillora::test {

/// The area in which the Keymap places window thumbnails when its panel is `width` by `height`
/// points, in board units from the board's own origin: the board is scaled to
/// min(0.72 × height / 1562, 0.86 × width / 3635) and centred with the 52-point header row and
/// the column spacing (26 × scale, at least 12) above it, and the area is the whole panel.
/// 1920 by 1080 gives about (-295.9, -478.2, 4226.7 × 2377.5).
inline QRectF keymapPanelBoardRegion(double width, double height)
{
    const double scale = std::min(0.72 * height / 1562, 0.86 * width / 3635);
    const double boardWidth = 3635 * scale;
    const double boardHeight = 1562 * scale;
    const double spacing = std::max(26 * scale, 12.0);
    const double minX = (width - boardWidth) / 2;
    const double minY = (height - (52 + spacing + boardHeight)) / 2 + 52 + spacing;
    return QRectF(-minX / scale, -minY / scale, width / scale, height / scale);
}

} // namespace quillora::test
