#pragma once

#include "catalog/ApplicationItem.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <type_traits>
#include <utility>

namespace quillora {

struct KeyboardLayout;

/// Which keys may stand for a window or an application, and which keys the favourites hold among
/// the running applications. Pure; main thread (where the layout is built).
namespace KeymapShortcutKeys {

/// The keys of `layout` that may carry a binding, in the order they are offered: the preferred
/// binding keys (`KeyboardLayout::preferredBindingKeyCodes`) the layout has as a key of any kind
/// but function, Escape, Touch ID and Space; then the layout's other printable keys in its key
/// order. 47 keys on ANSI, 48 on ISO and JIS.
QList<quint16> availableShortcutKeyCodes(const KeyboardLayout& layout);

/// The favourite key of each running application among `apps`: application id -> key code. A
/// favourite names its application by id, else by bundle identifier. When several favourite keys
/// name one application the highest key code wins (the keys are walked in ascending order and
/// the last one found is kept).
QHash<QString, quint16> favoritePinnedBindings(const QList<ApplicationItem>& apps,
                                               const QMap<quint16, QString>& favoriteAppIDsByKeyCode);

/// `items` with every item whose `key` came earlier left out.
template <typename T, typename KeyOf>
QList<T> withoutRepeats(const QList<T>& items, KeyOf key)
{
    QList<T> out;
    QSet<std::decay_t<decltype(key(std::declval<const T&>()))>> seen;
    for (const T& item : items)
        if (!seen.contains(key(item))) {
            seen.insert(key(item));
            out << item;
        }
    return out;
}

} // namespace KeymapShortcutKeys

} // namespace quillora
