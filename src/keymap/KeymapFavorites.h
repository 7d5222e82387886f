#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quillora {

class KeymapRunningApps;
struct ApplicationItem;
struct KeymapModelState;

/// The favourite applications of the Keymap: the key each stands on, saved with the settings.
/// Main thread only.
class KeymapFavorites {
public:
    KeymapFavorites(KeymapModelState& state, KeymapRunningApps& runningApps);

    /// The item of `apps` whose id is the one bound to the key (exact text), or none.
    std::optional<ApplicationItem> favoriteApp(quint16 keyCode, const QList<ApplicationItem>& apps) const;
    /// Whether `app` runs: its id or bundle identifier is among the running applications' ids.
    bool isFavoriteRunning(const ApplicationItem& app) const;
    /// Binds `app` to the key (replacing what it held) and saves the favourites.
    void assignFavorite(const ApplicationItem& app, quint16 keyCode);
    /// Removes the key's favourite, if any, and saves.
    void removeFavorite(quint16 keyCode);

private:
    void saveFavorites(const QMap<quint16, QString>& favorites);

    KeymapModelState& m_state;
    KeymapRunningApps& m_runningApps;
};

} // namespace quillora
