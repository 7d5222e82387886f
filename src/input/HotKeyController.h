#pragma once

#include "input/HotKeyError.h"
#include "input/HotKeyShortcut.h"
#include "platform/HotKeys.h"

#include <QLoggingCategory>

#include <functional>
#include <memory>

namespace quillora {

class Scheduler;

/// One system-wide hot key for one owner: registers a key shortcut with the event manager and
/// runs the owner's action on the main thread when it is pressed (and, for a phase action,
/// released). Each owner gives its own four-character signature; hot keys of other owners
/// reach the handler too and are left to their own handlers.
///
/// Main thread only. Destroying the controller unregisters its hot key and removes its handler.
class HotKeyController {
public:
    enum class Phase { pressed, released };

    /// The identifier every registration carries, whatever the owner passed.
    static constexpr quint32 registrationID = 1;

    /// `action` runs for presses only; releases are ignored.
    HotKeyController(platform::HotKeys& hotKeys, Scheduler& scheduler, quint32 id, quint32 signature,
                     std::function<void()> action);
    /// `phaseAction` runs for presses and releases.
    HotKeyController(platform::HotKeys& hotKeys, Scheduler& scheduler, quint32 id, quint32 signature,
                     std::function<void(Phase)> phaseAction);
    ~HotKeyController();

    HotKeyController(const HotKeyController&) = delete;
    HotKeyController& operator=(const HotKeyController&) = delete;

    /// Registers `shortcut` in place of any earlier registration of this controller. Throws
    /// HotKeyError; nothing stays registered or installed after a failure. The shortcut must be
    /// a key shortcut: modifier-only shortcuts cannot be hot keys.
    void registerShortcut(const HotKeyShortcut& shortcut);

    /// Unregisters the hot key and removes the handler, when present.
    void unregister();

    bool isRegistered() const { return m_hotKeyReference != 0; }
    quint32 hotKeyID() const { return m_hotKeyID; }
    quint32 signature() const { return m_signature; }

    /// Carbon modifier bits of a shortcut's modifiers; bits other than the four are dropped.
    static quint32 carbonModifiers(quint64 modifierRawValue);

    /// The event handler given to the event manager; `userData` is the controller, not retained.
    static platform::OSStatus handleHotKeyEvent(const platform::HotKeys::Event* event, void* userData);

private:
    /// What a call handed over from another thread runs through: it outlives the controller
    /// only as a weak handle, so a late call after the controller is gone does nothing.
    struct Target {
        std::function<void(Phase)> action;
    };

    platform::HotKeys& m_hotKeys;
    Scheduler& m_scheduler;
    platform::HotKeys::EventHotKeyRef m_hotKeyReference = 0;
    platform::HotKeys::EventHandlerRef m_eventHandlerReference = 0;
    quint32 m_hotKeyID;
    quint32 m_signature;
    std::shared_ptr<Target> m_target;
};

Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)

} // namespace quillora
