#pragma once

#include <QtGlobal>

#include <optional>

namespace quillora {

/// The brightness, volume and media-transport keys the keyboard controls stand in for.
namespace SystemMediaKey {

enum class Action { brighter, dimmer, louder, quieter, previous, playPause, next };

/// The action of a key: I brighter, K dimmer, L louder, J quieter, U previous, P play/pause,
/// O next; none for every other key code.
std::optional<Action> action(quint64 keyCode);

} // namespace SystemMediaKey

} // namespace quillora
