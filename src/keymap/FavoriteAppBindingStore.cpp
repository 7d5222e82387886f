/*
 * Reads and writes key-to-application favourites as a dictionary in user defaults. Keys become key
 * codes through `parseKeyCode` on load and are written back as plain decimal text on save.
 */
#include "keymap/FavoriteAppBindingStore.h"

#include "base/UserDefaults.h"

#include <QVariantMap>

namespace quillora {

FavoriteAppBindingStore::Favorites FavoriteAppBindingStore::load() const
{
    const std::optional<QVariantMap> stored = defaults().dictionaryValue(storageKey());
    if (!stored)
        return {};
    // A single non-text value rejects the whole dictionary, not just that entry.
    for (const QVariant& value : *stored)
        if (value.typeId() != QMetaType::QString)
            return {};

    Favorites favorites;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        const std::optional<quint16> code = parseKeyCode(it.key());
        if (!code)
            continue;
        // The keys come in text order, so a later spelling replaces an earlier one only when it
        // is the plain one.
        if (!favorites.contains(*code) || it.key() == QString::number(*code))
            favorites.insert(*code, it.value().toString());
    }
    return favorites;
}

void FavoriteAppBindingStore::save(const Favorites& favorites)
{
    QVariantMap value;
    for (auto it = favorites.begin(); it != favorites.end(); ++it)
        value.insert(QString::number(it.key()), it.value());
    defaults().setDictionary(storageKey(), value);
}

std::optional<quint16> FavoriteAppBindingStore::parseKeyCode(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : text) {
        // Only ASCII digits are accepted, so a second sign, a space or a letter fails.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The limit is checked after each digit, so `value` cannot overflow: "65536" reaches 65536
        // on its last digit and is refused.
        if (value > 65535)
            return std::nullopt;
    }
    // "-0" is accepted as 0; every other negative number is refused.
    if (negative && value != 0)
        return std::nullopt;
    return quint16(value);
}

} // namespace quillora
