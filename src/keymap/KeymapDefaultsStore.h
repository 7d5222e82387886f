#pragma once

#include <QString>

#include <utility>

namespace quillora {

class UserDefaults;

/// What each of the Keymap's remembered-key stores is: one value of the user defaults under its
/// own key. A store keeps no copy of the value, so every call reads it afresh and a change made
/// through another defaults instance is seen at the next read.
class KeymapDefaultsStore {
public:
    UserDefaults& defaults() const { return m_defaults; }
    const QString& storageKey() const { return m_storageKey; }

protected:
    KeymapDefaultsStore(UserDefaults& defaults, QString storageKey)
        : m_defaults(defaults),
          m_storageKey(std::move(storageKey))
    { }
    ~KeymapDefaultsStore() = default;

private:
    UserDefaults& m_defaults;
    QString m_storageKey;
};

} // namespace quillora
