#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace quillora {

/// The menu-bar (tray) icon: a 3 by 3 grid of rounded squares. It is a template image: drawn in
/// the text colour of the application's palette whenever it is painted, so it reads on a light
/// and on a dark tray alike, as the desktop's own status icons do.
namespace MenuBarIcon {

/// The one shared icon, built on first use (main thread). Marked as a mask; its pixmaps follow
/// the palette's window text colour (the disabled one for the disabled mode).
const QIcon& image();

/// The icon drawn at `pixels` by `pixels`: `color` squares on a transparent ground.
QImage render(int pixels, const QColor& color);

/// Spoken description of the icon.
QString accessibilityDescription();

} // namespace MenuBarIcon
} // namespace quillora
