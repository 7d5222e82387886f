#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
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

/// The entries of `table` (a hash keyed by text) as a JSON object, each value made by `toJson`.
/// An object keeps its members sorted by name, so a member added before others moves all of
/// them: added in a hash's order the members made building the object quadratic in their number.
/// Added in name order each one goes to the end, and the object comes out the same.
template <typename Table, typename ToJson>
QJsonObject objectInNameOrder(const Table& table, ToJson toJson)
{
    QList<typename Table::const_iterator> entries;
    entries.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        entries.append(it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    QJsonObject object;
    for (const auto& entry : std::as_const(entries))
        object.insert(entry.key(), toJson(entry.value()));
    return object;
}

} // namespace KeymapJsonValue

} // namespace quillora
