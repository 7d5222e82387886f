/*
 * Keeps the key-to-favourite map in the shared model state and matches it against a catalog.
 * Lookups read the state's map directly. Assigning and removing edit a copy and pass it to
 * saveFavorites, which sets it in the state, saves it and, in apps mode, recomputes the running
 * applications' bindings.
 */
#include "keymap/KeymapFavorites.h"

#include "keymap/KeymapModelState.h"
#include "keymap/KeymapRunningApps.h"

#include <algorithm>

namespace quillora {

KeymapFavorites::KeymapFavorites(KeymapModelState& state, KeymapRunningApps& runningApps)
    : m_state(state), m_runningApps(runningApps)
{ }

std::optional<ApplicationItem> KeymapFavorites::favoriteApp(quint16 keyCode, const QList<ApplicationItem>& apps) const
{
    // A key with no binding gives none before the catalog is searched.
    const auto id = m_state.favoriteAppIDsByKeyCode.constFind(keyCode);
    if (id == m_state.favoriteAppIDsByKeyCode.cend())
        return std::nullopt;
    // An application removed from the disk leaves its binding behind; it counts as none.
    const auto found =
        std::find_if(apps.cbegin(), apps.cend(), [&id](const ApplicationItem& app) { return app.id == *id; });
    if (found == apps.cend())
        return std::nullopt;
    return *found;
}

bool KeymapFavorites::isFavoriteRunning(const ApplicationItem& app) const
{
    // An item without a bundle identifier is matched by its id alone.
    return m_state.runningAppIDs.contains(app.id)
        || (app.bundleIdentifier && m_state.runningAppIDs.contains(*app.bundleIdentifier));
}

void KeymapFavorites::assignFavorite(const ApplicationItem& app, quint16 keyCode)
{
    // Inserting on a key that is already bound replaces its id; the whole new map then goes to
    // saveFavorites.
    QMap<quint16, QString> favorites = m_state.favoriteAppIDsByKeyCode;
    favorites.insert(keyCode, app.id);
    saveFavorites(favorites);
}

void KeymapFavorites::removeFavorite(quint16 keyCode)
{
    QMap<quint16, QString> favorites = m_state.favoriteAppIDsByKeyCode;
    favorites.remove(keyCode);
    saveFavorites(favorites);
}

void KeymapFavorites::saveFavorites(const QMap<quint16, QString>& favorites)
{
    // The state is set before the refresh below, so the running applications' bindings are
    // computed against the new favourites.
    m_state.setFavoriteAppIDsByKeyCode(favorites);
    m_state.favoriteBindings.save(favorites);
    // The running applications' keys are chosen with the favourites' keys pinned.
    if (m_state.mode == KeymapMode::apps)
        m_runningApps.refreshRunningAppsBindings();
}

} // namespace quillora
