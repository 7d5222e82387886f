#pragma once

#include "platform/MediaKeys.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace quillora {

/// The brightness, volume and media-transport keys the keyboard controls stand in for.
namespace SystemMediaKey {

enum class Action { brighter, dimmer, louder, quieter, previous, playPause, next };

/// The action of a key: I brighter, K dimmer, L louder, J quieter, U previous, P play/pause,
/// O next; none for every other key code.
std::optional<Action> action(quint64 keyCode);

/// The auxiliary-key type the system gives the key of `action` (brightness up 2, down 3, sound
/// up 0, down 1, previous 18, play 16, next 17).
int nxKeyType(Action action);

/// The events that stand for pressing and releasing the key of `action`: system-defined
/// auxiliary-control events, the press then the release, leaving out either one the system cannot
/// make.
std::vector<platform::MediaKeys::SystemDefinedEvent> events(Action action, const platform::MediaKeys& mediaKeys);

} // namespace SystemMediaKey

} // namespace quillora
