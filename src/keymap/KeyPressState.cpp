/*
 * Holds one key's pressed flag and emits `isPressedChanged` only when the flag flips.
 */
#include "keymap/KeyPressState.h"

namespace quillora {

void KeyPressState::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Q_EMIT isPressedChanged(pressed);
}

} // namespace quillora
