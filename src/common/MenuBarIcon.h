#pragma once

#include <QIcon>
#include <QImage>

namespace quillora {

/// The menu-bar (tray) icon: a 3 by 3 grid of rounded squares, drawn in black as a mask so the
/// desktop tints it like its other status icons.
namespace MenuBarIcon {

/// The one shared icon, built on first use (main thread).
const QIcon& image();

/// The icon drawn at `pixels` by `pixels` (opaque black squares on a transparent ground).
QImage render(int pixels);

/// Spoken description of the icon.
QString accessibilityDescription();

} // namespace MenuBarIcon
} // namespace quillora
