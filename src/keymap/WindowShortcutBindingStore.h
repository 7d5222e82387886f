#pragma once

#include "keymap/KeymapDefaultsStore.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "windows/KeymapWindow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quillora {

/// The key each window of each application had the last time the Keymap showed it, kept under
/// "keymap.windowBindings" as UTF-8 JSON in a data value: application id -> window id -> key code.
/// Every save replaces the whole value. Main thread; reports no errors.
class WindowShortcutBindingStore : public KeymapDefaultsStore {
public:
    /// Window id -> key code, for one application.
    using WindowBindings = QHash<QString, quint16>;
    /// Application id -> its windows' keys.
    using Bindings = QHash<QString, WindowBindings>;
    /// One page of windows: the key each window of the page stands on.
    using Page = QHash<quint16, KeymapWindow>;

    static QString defaultStorageKey() { return QStringLiteral("keymap.windowBindings"); }

    explicit WindowShortcutBindingStore(UserDefaults& defaults, QString storageKey = defaultStorageKey())
        : KeymapDefaultsStore(defaults, std::move(storageKey))
    { }

    /// Everything stored, or nothing at all when any part of the value is unreadable: no data
    /// value, not JSON, not an object of objects, or a key code that is not a whole number from
    /// 0 to 65535. One bad entry empties every application, so a damaged value never yields half
    /// a set of keys.
    Bindings load() const;
    /// Replaces the stored value with `bindings` as compact JSON.
    void save(const Bindings& bindings);

    /// The pages of keys for `windows`, the visible windows of the application `applicationID`
    /// in their listed order, and remembers the keys for next time.
    ///
    /// A page holds as many windows as there are candidates (repeats dropped). Each page's keys
    /// are the ones the thumbnail placement picks for that many windows, topped up with the other
    /// candidates in order; the window key assigner then places the page's windows on them by
    /// title initial, then by the key remembered from last time, then on the first free key. The
    /// active window (the first with the window number `activeWindowID`, or with none given the
    /// first without a number) is served first. Afterwards the application's remembered keys are
    /// exactly the keys just given, so closed and hidden windows lose theirs.
    ///
    /// No candidates: no pages and nothing written. No windows: no pages, and the application's
    /// remembered keys are cleared. A window id listed twice counts at its first place only.
    QList<Page> assignPages(const QList<KeymapWindow>& windows, const QString& applicationID,
                            const QList<quint16>& candidateKeyCodes,
                            const KeymapWindowPreviewLayout::KeyFrames& keyFramesByCode,
                            std::optional<quint32> activeWindowID);
};

} // namespace quillora
