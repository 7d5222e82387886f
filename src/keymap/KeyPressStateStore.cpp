/*
 * Keeps a fixed array of 256 per-code press states plus the set of pressed codes. `setPressed`
 * keeps the two in step, and `reset` releases exactly the codes in the set.
 */
#include "keymap/KeyPressStateStore.h"

#include <utility>

namespace quillora {

KeyPressStateStore::KeyPressStateStore()
{
    for (auto& state : m_states)
        state = std::make_unique<KeyPressState>();
}

KeyPressStateStore::~KeyPressStateStore() = default;

KeyPressState* KeyPressStateStore::mutableState(quint16 keyCode) const
{
    // Codes 256 and above fall outside the array and give nullptr, which callers read as "no state
    // of its own".
    return keyCode < StateCount ? m_states[keyCode].get() : nullptr;
}

const KeyPressState* KeyPressStateStore::state(quint16 keyCode) const
{
    return mutableState(keyCode);
}

const KeyPressState& KeyPressStateStore::stateFor(std::optional<quint16> keyCode) const
{
    const KeyPressState* own = keyCode ? state(*keyCode) : nullptr;
    // A missing code or an out-of-range code both get the shared never-pressed state.
    return own ? *own : m_inactiveState;
}

void KeyPressStateStore::setPressed(bool pressed, quint16 keyCode)
{
    KeyPressState* keyState = mutableState(keyCode);
    // Checked before the set is touched, so an out-of-range code never enters `m_pressedKeyCodes`.
    if (!keyState)
        return;
    if (pressed)
        m_pressedKeyCodes.insert(keyCode);
    else
        m_pressedKeyCodes.remove(keyCode);
    keyState->setPressed(pressed);
}

void KeyPressStateStore::reset()
{
    if (m_pressedKeyCodes.isEmpty())
        return;
    // Taken out first: an observer that presses a key while hearing of a release neither
    // disturbs this loop nor loses its key.
    const QSet<quint16> pressed = std::exchange(m_pressedKeyCodes, {});
    for (const quint16 keyCode : pressed) {
        if (KeyPressState* keyState = mutableState(keyCode))
            keyState->setPressed(false);
    }
}

} // namespace quillora
