#pragma once

#include "input/HotKeyShortcut.h"
#include "switcher/WindowSwitcherDirection.h"

#include <QtGlobal>

#include <bitset>

namespace quillora {

/// The decisions behind the window switcher's shortcut: hold the modifiers and tap the key. The
/// first press begins a switch, each further press of the key (auto-repeat included) cycles,
/// releasing any required modifier commits and Escape cancels. Shift reverses the direction
/// unless it is part of the shortcut. Keys whose key-down was swallowed have their key-up
/// swallowed too, also after the switch ended.
///
/// A plain value; the shortcut's event tap owns it. Answers without allocating.
struct WindowSwitcherHotKeyState {
    /// What the caller does with the event.
    struct Decision {
        enum class Kind { begin, cycle, pass, swallow, commit, cancel };
        Kind kind = Kind::pass;
        /// For `begin` and `cycle`.
        WindowSwitcherDirection direction = WindowSwitcherDirection::forward;

        static Decision begin(WindowSwitcherDirection d) { return {Kind::begin, d}; }
        static Decision cycle(WindowSwitcherDirection d) { return {Kind::cycle, d}; }
        static Decision pass() { return {Kind::pass}; }
        static Decision swallow() { return {Kind::swallow}; }
        static Decision commit() { return {Kind::commit}; }
        static Decision cancel() { return {Kind::cancel}; }

        bool operator==(const Decision& other) const
        {
            return kind == other.kind && (direction == other.direction || (kind != Kind::begin && kind != Kind::cycle));
        }
    };

    /// The key codes whose key-up is still to be swallowed. One bit per possible code: inserting
    /// and removing never allocate, whatever codes arrive.
    class KeyCodeSet {
    public:
        bool contains(quint16 code) const { return m_bits.test(code); }
        void insert(quint16 code) { m_bits.set(code); }
        void remove(quint16 code) { m_bits.reset(code); }
        void clear() { m_bits.reset(); }
        bool isEmpty() const { return m_bits.none(); }
        bool operator==(const KeyCodeSet&) const = default;

    private:
        std::bitset<0x10000> m_bits;
    };

    /// A switch is in progress: the shortcut was pressed and none of its modifiers released since.
    bool isActive = false;
    KeyCodeSet consumedKeyUpCodes;

    /// Decides one key-down (10), key-up (11) or flags-changed (12) event; other types pass
    /// through the same rules.
    Decision handle(quint32 type, quint16 keyCode, quint64 flags, const HotKeyShortcut& shortcut);

    /// Whether the shortcut can drive the switcher: a key with Control, Option or Command.
    static bool isUsable(const HotKeyShortcut& shortcut);
};

} // namespace quillora
