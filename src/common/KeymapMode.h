#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// What the Keymap's keys stand for: the front application's windows, running applications,
/// favourite applications, or nothing at all (zen). Stored and logged by its raw text (the case name).
enum class KeymapMode { windows, apps, favorites, zen };

/// Every mode, in cycling order.
const QList<KeymapMode>& allKeymapModes();

/// The raw text: "windows", "apps", "favorites" or "zen".
QString toString(KeymapMode mode);

/// The name the mode menu and the header show, in the interface language: "Active Windows",
/// "Running Apps", "Favorite Apps" or "Zen".
QString title(KeymapMode mode);

/// The mode whose raw text is exactly `text`; none for any other text.
std::optional<KeymapMode> keymapModeFromString(QStringView text);

} // namespace quillora
