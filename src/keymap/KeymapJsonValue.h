#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillora {

class UserDefaults;

/// The Keymap's two values kept as JSON text in a data value of the user defaults (the window
/// bindings and the hidden windows): reading the top-level object and writing it back whole.
namespace KeymapJsonValue {

/// The object held under `key`: none when there is no value, it is not a data value, its bytes
/// are not JSON or the top level is not an object.
std::optional<QJsonObject> readObject(const UserDefaults& defaults, const QString& key);

/// Replaces the value under `key` with `object` as compact UTF-8 JSON.
void writeObject(UserDefaults& defaults, const QString& key, const QJsonObject& object);

} // namespace KeymapJsonValue

} // namespace quillora
