/*
 * Gives each Keymap mode its stored raw text and its localized title, and parses the raw text
 * back. allKeymapModes fixes the cycling order and is the list that parsing is handed.
 */
#include "common/KeymapMode.h"

#include "base/EnumText.h"
#include "common/AppLocalization.h"

namespace quillora {

const QList<KeymapMode>& allKeymapModes()
{
    // The order here is the cycling order: windows, apps, favorites, then zen.
    static const QList<KeymapMode> modes{KeymapMode::windows, KeymapMode::apps, KeymapMode::favorites, KeymapMode::zen};
    return modes;
}

QString toString(KeymapMode mode)
{
    switch (mode) {
    case KeymapMode::windows:
        return QStringLiteral("windows");
    case KeymapMode::apps:
        return QStringLiteral("apps");
    case KeymapMode::favorites:
        return QStringLiteral("favorites");
    case KeymapMode::zen:
        return QStringLiteral("zen");
    }
    // Only a value outside the four cases reaches here; it yields an empty text, and the same
    // holds for the title below.
    return {};
}

QString title(KeymapMode mode)
{
    switch (mode) {
    case KeymapMode::windows:
        return AppLocalization::localizedString(QStringLiteral("Active Windows"));
    case KeymapMode::apps:
        return AppLocalization::localizedString(QStringLiteral("Running Apps"));
    case KeymapMode::favorites:
        return AppLocalization::localizedString(QStringLiteral("Favorite Apps"));
    case KeymapMode::zen:
        return AppLocalization::localizedString(QStringLiteral("Zen"));
    }
    return {};
}

std::optional<KeymapMode> keymapModeFromString(QStringView text)
{
    return enumFromText(text, allKeymapModes());
}

} // namespace quillora
