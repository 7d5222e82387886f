/*
 * Keeps an application-id-to-key-code dictionary in the user defaults and hands keys to running
 * applications. Pinned favourites are placed first, then the window shortcut assigner shares out
 * the free candidates, and the result is saved as exactly the keys given now.
 */
#include "keymap/RunningAppBindingStore.h"

#include "base/UserDefaults.h"
#include "keymap/KeymapShortcutKeys.h"
#include "windows/WindowShortcutAssigner.h"

#include <QSet>
#include <QVariantMap>

namespace quillora {

RunningAppBindingStore::Bindings RunningAppBindingStore::load() const
{
    const std::optional<QVariantMap> stored = defaults().dictionaryValue(storageKey());
    if (!stored)
        return {};
    Bindings bindings;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        // The defaults keep integers apart from doubles, booleans and texts.
        if (it.value().typeId() != QMetaType::LongLong)
            return {};
        const qint64 code = it.value().toLongLong();
        // For example, -1 and 70000 are skipped.
        if (code >= 0 && code <= 65535)
            bindings.insert(it.key(), quint16(code));
    }
    return bindings;
}

void RunningAppBindingStore::save(const Bindings& bindings)
{
    QVariantMap value;
    for (auto it = bindings.begin(); it != bindings.end(); ++it)
        value.insert(it.key(), qint64(it.value()));
    defaults().setDictionary(storageKey(), value);
}

QHash<quint16, ApplicationItem>
RunningAppBindingStore::assign(const QList<ApplicationItem>& apps, const QList<quint16>& candidateKeyCodes,
                               const QHash<QString, quint16>& pinnedBindings,
                               const KeymapWindowPreviewLayout::KeyFrames& keyFramesByCode)
{
    // Repeated applications and key codes are removed; each keeps its first place.
    const QList<ApplicationItem> listed =
        KeymapShortcutKeys::withoutRepeats(apps, [](const ApplicationItem& app) { return app.id; });
    const QList<quint16> candidates =
        KeymapShortcutKeys::withoutRepeats(candidateKeyCodes, [](quint16 code) { return code; });
    const QSet<quint16> candidateSet(candidates.begin(), candidates.end());

    QHash<quint16, ApplicationItem> result;
    Bindings pinned;
    QList<ApplicationItem> remaining;
    for (const ApplicationItem& app : listed) {
        const auto favorite = pinnedBindings.constFind(app.id);
        // A favourite is honoured only when it is a candidate and no earlier application took it.
        // Otherwise the application goes to the assigner with the others.
        if (favorite != pinnedBindings.constEnd() && candidateSet.contains(*favorite) && !result.contains(*favorite)) {
            result.insert(*favorite, app);
            pinned.insert(app.id, *favorite);
        } else {
            remaining << app;
        }
    }

    // The free keys keep the candidates' order.
    QList<quint16> freeCandidates;
    for (quint16 code : candidates)
        if (!result.contains(code))
            freeCandidates << code;
    // The remembered keys of pinned applications are left out, so the assigner only weighs those
    // of the applications it serves.
    Bindings previous = load();
    for (auto it = pinned.begin(); it != pinned.end(); ++it)
        previous.remove(it.key());

    QStringList ids;
    QHash<QString, QString> names;
    for (const ApplicationItem& app : remaining) {
        ids << app.id;
        names.insert(app.id, app.name);
    }
    // Copied into a QMap because the assigner takes its frames in that form.
    QMap<quint16, QRectF> frames;
    for (auto it = keyFramesByCode.begin(); it != keyFramesByCode.end(); ++it)
        frames.insert(it.key(), it.value());
    const QHash<QString, quint16> answer =
        WindowShortcutAssigner::assign(ids, previous, freeCandidates, names, std::nullopt, frames);

    // Starts from the pinned keys and adds the assigned ones. Applications left without a key are
    // therefore absent from the saved value.
    Bindings remembered = pinned;
    for (const ApplicationItem& app : remaining) {
        const auto key = answer.constFind(app.id);
        if (key == answer.constEnd())
            continue;
        result.insert(*key, app);
        remembered.insert(app.id, *key);
    }
    save(remembered);
    return result;
}

} // namespace quillora
