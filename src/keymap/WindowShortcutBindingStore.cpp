/*
 * Keeps, for each application, a window-id-to-key-code table in the user defaults as a JSON
 * object. `assignPages` splits an application's windows into pages, each as large as the candidate
 * list. It places each page's keys by the thumbnail layout, hands them out through the window
 * shortcut assigner with the still-valid remembered keys, and then saves what was given.
 */
#include "keymap/WindowShortcutBindingStore.h"

#include "base/UserDefaults.h"
#include "keymap/KeymapJsonValue.h"
#include "keymap/KeymapShortcutKeys.h"
#include "windows/WindowShortcutAssigner.h"

#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace quillora {

namespace {

// A JSON number that is a whole key code. JSON has one number type, so 38.0 is 38; 38.5, -1 and
// 70000 are not key codes.
std::optional<quint16> keyCode(const QJsonValue& value)
{
    // Only JSON numbers count; a string such as "38" is refused.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The negated range test also refuses NaN. For example, 38.0 passes, and 38.5 fails the floor
    // test.
    if (!(number >= 0 && number <= 65535) || number != std::floor(number))
        return std::nullopt;
    return quint16(number);
}

} // namespace

WindowShortcutBindingStore::Bindings WindowShortcutBindingStore::load() const
{
    const std::optional<QJsonObject> object = KeymapJsonValue::readObject(defaults(), storageKey());
    if (!object)
        return {};
    Bindings bindings;
    for (auto app = object->begin(); app != object->end(); ++app) {
        // A non-object application entry, or any value that is not a key code, throws away the
        // whole stored value.
        if (!app.value().isObject())
            return {};
        const QJsonObject windows = app.value().toObject();
        WindowBindings keys;
        for (auto window = windows.begin(); window != windows.end(); ++window) {
            const std::optional<quint16> code = keyCode(window.value());
            if (!code)
                return {};
            keys.insert(window.key(), *code);
        }
        bindings.insert(app.key(), keys);
    }
    return bindings;
}

void WindowShortcutBindingStore::save(const Bindings& bindings)
{
    // Both levels are written in name order, with key codes as JSON integers.
    const QJsonObject object = KeymapJsonValue::objectInNameOrder(bindings, [](const WindowBindings& windows) {
        return KeymapJsonValue::objectInNameOrder(windows, [](quint16 keyCode) { return int(keyCode); });
    });
    KeymapJsonValue::writeObject(defaults(), storageKey(), object);
}

QList<WindowShortcutBindingStore::Page> WindowShortcutBindingStore::assignPages(
    const QList<KeymapWindow>& windows, const QString& applicationID, const QList<quint16>& candidateKeyCodes,
    const KeymapWindowPreviewLayout::KeyFrames& keyFramesByCode, std::optional<quint32> activeWindowID)
{
    const QList<quint16> candidates =
        KeymapShortcutKeys::withoutRepeats(candidateKeyCodes, [](quint16 code) { return code; });
    // With no candidates the page size would be 0 and the loop would never advance; nothing is
    // assigned and nothing is saved.
    if (candidates.isEmpty())
        return {};
    // The assigner serves each id once; a repeated window keeps its first place.
    const QList<KeymapWindow> listed =
        KeymapShortcutKeys::withoutRepeats(windows, [](const KeymapWindow& w) { return w.id; });

    Bindings stored = load();
    const QSet<quint16> candidateSet(candidates.begin(), candidates.end());
    QSet<QString> listedIDs;
    for (const KeymapWindow& window : listed)
        listedIDs.insert(window.id);
    WindowBindings previous;
    // An application with no entry gives an empty table.
    const WindowBindings remembered = stored.value(applicationID);
    // Only remembered keys of windows still listed that are still candidates are passed on. The
    // rest are lost when the entry is replaced below.
    for (auto it = remembered.begin(); it != remembered.end(); ++it)
        if (listedIDs.contains(it.key()) && candidateSet.contains(it.value()))
            previous.insert(it.key(), it.value());

    QList<Page> pages;
    WindowBindings assigned;
    // For example, 12 candidates and 30 windows make pages of 12, 12 and 6.
    const qsizetype pageSize = candidates.size();
    for (qsizetype start = 0; start < listed.size(); start += pageSize) {
        const QList<KeymapWindow> pageWindows = listed.mid(start, pageSize);
        const int count = int(pageWindows.size());

        // The keys whose thumbnails fit together, then the rest of the candidates in order for
        // any the placement could not use.
        QList<quint16> pageKeys = KeymapWindowPreviewLayout::keyCodes(count, candidates, keyFramesByCode);
        const QSet<quint16> placed(pageKeys.begin(), pageKeys.end());
        for (quint16 code : candidates)
            if (!placed.contains(code))
                pageKeys << code;
        // Cuts the ordered keys to the page's window count, so a page of 6 gets the first 6: the
        // layout's keys first, then the leftover candidates.
        pageKeys.resize(count);

        QStringList ids;
        QHash<QString, QString> titles;
        std::optional<QString> active;
        for (const KeymapWindow& window : pageWindows) {
            ids << window.id;
            titles.insert(window.id, window.title);
            // The first window of the page whose window-server number equals `activeWindowID` is
            // marked active. With no active id, no window matches.
            if (!active && window.windowID == activeWindowID)
                active = window.id;
        }

        // No key frames: a window whose initial is taken goes to its remembered or the first
        // free key, not to a neighbour of the initial.
        const QHash<QString, quint16> answer =
            WindowShortcutAssigner::assign(ids, previous, pageKeys, titles, active, QMap<quint16, QRectF>());
        Page page;
        for (const KeymapWindow& window : pageWindows) {
            const auto key = answer.constFind(window.id);
            if (key == answer.constEnd())
                continue;
            page.insert(*key, window);
            // Collects the keys of every page, so the saved entry covers all the pages.
            assigned.insert(window.id, *key);
        }
        pages << page;
    }

    // Replaces only this application's entry with the keys given now; the other applications'
    // entries are written back as they were loaded.
    stored.insert(applicationID, assigned);
    save(stored);
    return pages;
}

} // namespace quillora
