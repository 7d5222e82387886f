#pragma once

#include "keymap/KeymapDefaultsStore.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quillora {

/// The windows the user hid from the Keymap, kept under "keymap.hiddenWindows" as UTF-8 JSON in a
/// data value: application id -> its hidden window ids. Every save replaces the whole value. Main
/// thread; reports no errors.
class HiddenKeymapWindowStore : public KeymapDefaultsStore {
public:
    /// Application id -> hidden window ids.
    using HiddenWindows = QHash<QString, QStringList>;

    static QString defaultStorageKey() { return QStringLiteral("keymap.hiddenWindows"); }

    explicit HiddenKeymapWindowStore(UserDefaults& defaults, QString storageKey = defaultStorageKey())
        : KeymapDefaultsStore(defaults, std::move(storageKey))
    { }

    /// Everything stored, or nothing at all when the value is unreadable: no data value, not
    /// JSON, or not an object of arrays of texts.
    HiddenWindows load() const;
    /// Replaces the stored value with `hiddenWindows` as compact JSON.
    void save(const HiddenWindows& hiddenWindows);

    /// Adds `windowID` to the application's hidden windows, kept without repeats in
    /// `sortedWindowIDs` order, and saves the whole value (also when the window was hidden
    /// already).
    void hide(const QString& windowID, const QString& applicationID);
    /// The application's hidden window ids; empty when it has none.
    QSet<QString> hiddenWindowIDs(const QString& applicationID) const;

    /// `ids` without repeats, in ascending order of the Unicode code points of their canonically
    /// composed (NFC) forms: the order in which the value lists them. Plain byte order for ASCII
    /// ids; unlike UTF-16 order, a character beyond U+FFFF sorts after every other one. Ids that
    /// differ only in composition follow in UTF-16 order.
    static QStringList sortedWindowIDs(const QStringList& ids);
};

} // namespace quillora
