#pragma once

#include "keymap/KeyPressState.h"

#include <QSet>

#include <array>
#include <memory>
#include <optional>

namespace quillora {

/// The pressed state of every key the Keymap draws: one `KeyPressState` per virtual key code
/// 0 to 255, made with the store and never replaced, so a key view may keep the pointer it was
/// given for as long as the store lives. The panel's key handling writes it; `reset` releases
/// everything when the panel is prepared, shown or hidden. Main thread only.
class KeyPressStateStore {
public:
    /// Codes 0 up to this one (exclusive) have a state of their own.
    static constexpr int StateCount = 256;

    KeyPressStateStore();
    ~KeyPressStateStore();

    KeyPressStateStore(const KeyPressStateStore&) = delete;
    KeyPressStateStore& operator=(const KeyPressStateStore&) = delete;

    /// Never pressed; for keys without a state of their own (no code, or a code above 255).
    const KeyPressState& inactiveState() const { return m_inactiveState; }

    /// The state of `keyCode`, the same object every time; none above 255. Read-only: only the
    /// store presses keys.
    const KeyPressState* state(quint16 keyCode) const;
    /// The state a key view watches: its code's own, else `inactiveState`.
    const KeyPressState& stateFor(std::optional<quint16> keyCode) const;

    /// The codes now pressed; exactly those whose state is pressed.
    const QSet<quint16>& pressedKeyCodes() const { return m_pressedKeyCodes; }

    /// Marks `keyCode` pressed or released. A code without a state changes nothing at all;
    /// observers hear only of a real change.
    void setPressed(bool pressed, quint16 keyCode);

    /// Releases every pressed key (notifying only their observers) and empties the set.
    void reset();

private:
    KeyPressState* mutableState(quint16 keyCode) const;

    KeyPressState m_inactiveState;
    std::array<std::unique_ptr<KeyPressState>, StateCount> m_states;
    QSet<quint16> m_pressedKeyCodes;
};

} // namespace quillora
