/*
 * Decides which layout keys may carry bindings and which running applications the favourites pin
 * to keys. The key list is ordered by preference first and then by the layout. The pinning
 * resolves each favourite entry by catalog id, else by bundle identifier.
 */
#include "keymap/KeymapShortcutKeys.h"

#include "common/KeyboardLayout.h"

namespace quillora::KeymapShortcutKeys {

QList<quint16> availableShortcutKeyCodes(const KeyboardLayout& layout)
{
    using Case = KeyboardKeySpec::Kind::Case;
    QSet<quint16> eligible;
    for (const KeyboardKeySpec& key : layout.keys) {
        const Case kind = key.kind.kindCase();
        // Keys without a code are skipped. The kind filter removes function keys, Escape, Touch ID
        // and Space.
        if (key.keyCode && kind != Case::function && kind != Case::escape && kind != Case::touchID
            && kind != Case::space)
            eligible.insert(*key.keyCode);
    }

    QList<quint16> codes;
    QSet<quint16> taken;
    // The preferred order decides the start of the list. A code counts once even when the
    // preferred list or the layout repeats it.
    for (quint16 code : KeyboardLayout::preferredBindingKeyCodes())
        if (eligible.contains(code) && !taken.contains(code)) {
            codes << code;
            taken.insert(code);
        }
    // Keys a layout has beyond the preferred ones (the ISO and JIS extras) come last.
    for (const KeyboardKeySpec& key : layout.keys)
        if (key.keyCode && key.kind.kindCase() == Case::printable && !taken.contains(*key.keyCode)) {
            codes << *key.keyCode;
            taken.insert(*key.keyCode);
        }
    return codes;
}

QHash<QString, quint16> favoritePinnedBindings(const QList<ApplicationItem>& apps,
                                               const QMap<quint16, QString>& favoriteAppIDsByKeyCode)
{
    QSet<QString> ids;
    QHash<QString, QString> appIDByBundleIdentifier;
    // Each id counts once. For a bundle identifier shared by several apps, the first app's id is
    // kept.
    for (const ApplicationItem& app : withoutRepeats(apps, [](const ApplicationItem& a) { return a.id; })) {
        ids.insert(app.id);
        if (app.bundleIdentifier && !appIDByBundleIdentifier.contains(*app.bundleIdentifier))
            appIDByBundleIdentifier.insert(*app.bundleIdentifier, app.id);
    }

    QHash<QString, quint16> pinned;
    for (auto it = favoriteAppIDsByKeyCode.begin(); it != favoriteAppIDsByKeyCode.end(); ++it) {
        // An exact id match wins over a bundle identifier match. A favourite naming neither is
        // dropped.
        if (ids.contains(it.value()))
            pinned.insert(it.value(), it.key());
        else if (const auto byBundle = appIDByBundleIdentifier.constFind(it.value());
                 byBundle != appIDByBundleIdentifier.constEnd())
            pinned.insert(*byBundle, it.key());
    }
    return pinned;
}

} // namespace quillora::KeymapShortcutKeys
