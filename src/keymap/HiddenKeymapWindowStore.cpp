/*
 * Reads and writes the map of application id to hidden window ids as one JSON object under the
 * store's key. `load` and `hiddenWindowIDs` read it, and `save` replaces it whole. `hide` loads
 * everything, adds one id through `sortedWindowIDs` and writes the whole map back.
 */
#include "keymap/HiddenKeymapWindowStore.h"

#include "base/UserDefaults.h"
#include "keymap/KeymapJsonValue.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace quillora {

HiddenKeymapWindowStore::HiddenWindows HiddenKeymapWindowStore::load() const
{
    const std::optional<QJsonObject> object = KeymapJsonValue::readObject(defaults(), storageKey());
    if (!object)
        return {};
    HiddenWindows hidden;
    for (auto app = object->begin(); app != object->end(); ++app) {
        // One malformed entry throws away the whole value, not just that application's ids.
        if (!app.value().isArray())
            return {};
        QStringList ids;
        for (const QJsonValue& id : app.value().toArray()) {
            if (!id.isString())
                return {};
            ids << id.toString();
        }
        hidden.insert(app.key(), ids);
    }
    return hidden;
}

void HiddenKeymapWindowStore::save(const HiddenWindows& hiddenWindows)
{
    const QJsonObject object = KeymapJsonValue::objectInNameOrder(
        hiddenWindows, [](const QStringList& ids) { return QJsonArray::fromStringList(ids); });
    KeymapJsonValue::writeObject(defaults(), storageKey(), object);
}

void HiddenKeymapWindowStore::hide(const QString& windowID, const QString& applicationID)
{
    HiddenWindows hidden = load();
    // `value()` gives an empty list for an application not yet stored, and `sortedWindowIDs` drops
    // the duplicate when the window was hidden already.
    hidden.insert(applicationID, sortedWindowIDs(hidden.value(applicationID) << windowID));
    save(hidden);
}

QSet<QString> HiddenKeymapWindowStore::hiddenWindowIDs(const QString& applicationID) const
{
    const QStringList ids = load().value(applicationID);
    return QSet<QString>(ids.begin(), ids.end());
}

QStringList HiddenKeymapWindowStore::sortedWindowIDs(const QStringList& ids)
{
    const QSet<QString> distinct(ids.begin(), ids.end());
    struct Entry {
        QList<uint> codePoints;
        QString id;
    };
    QList<Entry> entries;
    for (const QString& id : distinct)
        entries.append({id.normalized(QString::NormalizationForm_C).toUcs4(), id});
    // Ordered by NFC code points. Ids equal after composition, such as a precomposed and a
    // decomposed é, fall back to QString's UTF-16 comparison, so the order stays total.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.codePoints != b.codePoints)
            return a.codePoints < b.codePoints;
        return a.id < b.id;
    });
    QStringList sorted;
    for (const Entry& entry : entries)
        sorted << entry.id;
    return sorted;
}

} // namespace quillora
