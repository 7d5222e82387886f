/*
 * Decides, event by event, how the window switcher's shortcut is handled, using `isActive` and the
 * set of key codes whose key-up is still owed. Before a switch, only a matching key-down matters,
 * and it begins the switch. During a switch, releasing a required modifier commits, Escape
 * cancels, and the shortcut's key cycles. Everything else passes through.
 */
#include "switcher/WindowSwitcherHotKeyState.h"

#include "input/KeyEventCodes.h"

namespace quillora {

bool WindowSwitcherHotKeyState::isUsable(const HotKeyShortcut& shortcut)
{
    return !shortcut.isModifierOnly() && shortcut.hasCommandModifier();
}

WindowSwitcherHotKeyState::Decision WindowSwitcherHotKeyState::handle(quint32 type, quint16 keyCode, quint64 flags,
                                                                      const HotKeyShortcut& shortcut)
{
    // A swallowed key-down's key-up goes too, whatever happened since.
    if (type == KeyEventType::keyUp && consumedKeyUpCodes.contains(keyCode)) {
        consumedKeyUpCodes.remove(keyCode);
        return Decision::swallow();
    }
    // This check follows the owed key-up check, so a key-up owed from before a shortcut change is
    // still swallowed. An unusable shortcut ends any switch and forgets the owed key-ups.
    if (!isUsable(shortcut)) {
        isActive = false;
        consumedKeyUpCodes.clear();
        return Decision::pass();
    }

    // Only the four modifier bits are compared, so other flags in the event are ignored.
    const quint64 held = flags & ModifierFlag::fourModifierMask;
    const quint64 required = shortcut.modifierRawValue & ModifierFlag::fourModifierMask;
    // Shift reverses the direction unless the shortcut needs it.
    const auto direction = [&] {
        // For example, with a Command+Tab shortcut, holding Command+Shift goes backward. With
        // Command+Shift+Tab, Shift is required, so the direction stays forward.
        if ((required & ModifierFlag::shift) == 0 && (held & ModifierFlag::shift) != 0)
            return WindowSwitcherDirection::backward;
        return WindowSwitcherDirection::forward;
    };

    if (isActive) {
        // The switch commits as soon as any required modifier is no longer held. For example, a
        // shortcut needing Command+Option commits when Option alone is released.
        if (type == KeyEventType::flagsChanged && (held & required) != required) {
            isActive = false;
            return Decision::commit();
        }
        if (type == KeyEventType::keyDown && keyCode == KeyCode::escape) {
            isActive = false;
            // Escape's own key-up is swallowed too, so the application under the overlay never
            // sees half a keystroke.
            consumedKeyUpCodes.insert(KeyCode::escape);
            return Decision::cancel();
        }
        // Any other key passes through untouched during a switch.
        if (quint32(keyCode) != shortcut.keyCode)
            return Decision::pass();
        // A key-up of the shortcut key that is no longer owed is still swallowed while the switch
        // runs.
        if (type == KeyEventType::keyUp)
            return Decision::swallow();
        if (type == KeyEventType::keyDown) {
            // Auto-repeat sets the same bit again, so a single key-up clears it.
            consumedKeyUpCodes.insert(keyCode);
            return Decision::cycle(direction());
        }
        return Decision::pass();
    }

    if (type == KeyEventType::keyDown && shortcut.matchesWindowSwitcher(keyCode, flags)) {
        isActive = true;
        consumedKeyUpCodes.insert(keyCode);
        return Decision::begin(direction());
    }
    return Decision::pass();
}

} // namespace quillora
