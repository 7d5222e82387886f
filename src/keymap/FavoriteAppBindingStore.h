#pragma once

#include "keymap/KeymapDefaultsStore.h"
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// The applications the user bound to keys as favourites, kept under "keymap.favoriteApps" as a
/// dictionary: key code in decimal text -> application id. Every save replaces the whole value.
/// Main thread; reports no errors.
class FavoriteAppBindingStore : public KeymapDefaultsStore {
public:
    /// Key code -> application id.
    using Favorites = QMap<quint16, QString>;

    static QString defaultStorageKey() { return QStringLiteral("keymap.favoriteApps"); }

    explicit FavoriteAppBindingStore(UserDefaults& defaults, QString storageKey = defaultStorageKey())
        : KeymapDefaultsStore(defaults, std::move(storageKey))
    { }

    /// The stored favourites: nothing when the value is not a dictionary or any of its values is
    /// not a text. Keys that are not key codes (`parseKeyCode`) are left out one by one. When
    /// several keys spell one code ("7" and "07"), the plain decimal spelling wins, which is the
    /// one this program writes; among other spellings the first in text order.
    Favorites load() const;
    /// Replaces the stored value with `favorites`, each key code in plain decimal.
    void save(const Favorites& favorites);

    /// A key code written in decimal: an optional sign and at least one ASCII digit, nothing
    /// else, from 0 to 65535. "+40" is 40 and "-0" is 0; "-1", "", "4x" and "65536" are none.
    static std::optional<quint16> parseKeyCode(QStringView text);
};

} // namespace quillora
