#pragma once

#include <QtGlobal>

#include <optional>

namespace quillora {

/// What the keyboard controls do while a modifier combination is held: move the focused window
/// on the grid, send it to another display, resize it, or act as brightness, volume and media
/// keys.
enum class KeyboardControlsMode { move, displays, resize, media };

/// The mode of an event's flags. Only Shift, Control, Option and Command count (Caps Lock, Fn and
/// every other bit are ignored), and the combination must match exactly: Control is `media`,
/// Control+Option `displays`, Option+Command `move`, Control+Option+Command `resize`. Anything
/// with Shift, and every other combination, is no mode.
std::optional<KeyboardControlsMode> keyboardControlsMode(quint64 flags);

} // namespace quillora
