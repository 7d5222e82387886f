#pragma once

#include "catalog/ApplicationItem.h"
#include "keymap/KeymapDefaultsStore.h"
#include "keymap/KeymapWindowPreviewLayout.h"

#include <QHash>
#include <QList>
#include <QString>

namespace quillora {

/// The key each running application had the last time the Keymap showed it, kept under
/// "keymap.runningAppBindings" as a dictionary: application id -> integer key code. Every save
/// replaces the whole value. Main thread; reports no errors.
class RunningAppBindingStore : public KeymapDefaultsStore {
public:
    /// Application id -> key code.
    using Bindings = QHash<QString, quint16>;

    static QString defaultStorageKey() { return QStringLiteral("keymap.runningAppBindings"); }

    explicit RunningAppBindingStore(UserDefaults& defaults, QString storageKey = defaultStorageKey())
        : KeymapDefaultsStore(defaults, std::move(storageKey))
    { }

    /// The stored keys: nothing when the value is not a dictionary or holds anything but
    /// integers; integers outside 0 to 65535 are left out one by one.
    Bindings load() const;
    /// Replaces the stored value with `bindings`.
    void save(const Bindings& bindings);

    /// The key of each of `apps` (running applications, the first one served first) that gets
    /// one, and remembers them for next time.
    ///
    /// An application whose favourite key in `pinnedBindings` is one of the candidates keeps that
    /// key, unless an earlier application took it. The others share the remaining candidates
    /// through the window key assigner: by the initial of their names, else the free key nearest
    /// to it on the board (`keyFramesByCode`), else the key remembered from last time, else the
    /// first free key. Those left over get no key and are forgotten: the stored value becomes
    /// exactly the keys given now. An application listed twice counts at its first place only.
    QHash<quint16, ApplicationItem> assign(const QList<ApplicationItem>& apps, const QList<quint16>& candidateKeyCodes,
                                           const QHash<QString, quint16>& pinnedBindings,
                                           const KeymapWindowPreviewLayout::KeyFrames& keyFramesByCode);
};

} // namespace quillora
