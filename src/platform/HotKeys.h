#pragma once

#include "platform/FourCharCode.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillora::platform {

/// Global hot keys of the event manager: a handler installed on the application's event target
/// receives "hot key pressed" and "hot key released" events for the hot keys this application
/// registered. Calls are made on the main thread; a backend delivers events on the main thread
/// too, but handlers must cope with being called on another one.
class HotKeys {
public:
    static constexpr OSStatus noErr = 0;
    /// A handler's answer for an event it leaves to the next handler.
    static constexpr OSStatus eventNotHandledErr = -9874;
    /// The combination is already registered (by this or another application).
    static constexpr OSStatus eventHotKeyExistsErr = -9878;
    static constexpr OSStatus eventHotKeyInvalidErr = -9879;
    static constexpr OSStatus paramErr = -50;

    /// Event class of keyboard events, and its two hot-key kinds.
    static constexpr quint32 keyboardEventClass = fourCharCode("keyb");
    static constexpr quint32 hotKeyPressedKind = 5;
    static constexpr quint32 hotKeyReleasedKind = 6;

    /// Carbon modifier bits of a hot-key registration.
    static constexpr quint32 cmdKey = 0x100;
    static constexpr quint32 shiftKey = 0x200;
    static constexpr quint32 optionKey = 0x800;
    static constexpr quint32 controlKey = 0x1000;

    /// Identifies one hot key: the owner's signature and a number.
    struct HotKeyID {
        quint32 signature = 0;
        quint32 id = 0;
        bool operator==(const HotKeyID&) const = default;
    };

    struct EventTypeSpec {
        quint32 eventClass = 0;
        quint32 eventKind = 0;
        bool operator==(const EventTypeSpec&) const = default;
    };

    /// One event as a handler reads it. `hotKeyID` is the event's direct-object parameter;
    /// none when the event carries no readable hot-key identifier.
    struct Event {
        quint32 eventClass = keyboardEventClass;
        quint32 eventKind = 0;
        std::optional<HotKeyID> hotKeyID;
        bool operator==(const Event&) const = default;
    };

    /// Opaque references with identity; 0 is no reference.
    using EventHandlerRef = quint64;
    using EventHotKeyRef = quint64;

    /// A handler: the event (null when the event manager has none) and the user data given at
    /// installation, which the event manager does not retain or manage. Answers noErr when it
    /// handled the event, eventNotHandledErr to pass it to the next handler.
    using EventHandlerProc = OSStatus (*)(const Event* event, void* userData);

    virtual ~HotKeys() = default;

    /// Installs `handler` on the application event target for `types`. On success stores the
    /// reference in `outRef`. Handlers installed later are called first.
    virtual OSStatus installApplicationEventHandler(EventHandlerProc handler, const QList<EventTypeSpec>& types,
                                                    void* userData, EventHandlerRef* outRef) = 0;
    virtual OSStatus removeEventHandler(EventHandlerRef ref) = 0;

    /// Registers a system-wide hot key on the application event target. `modifiers` are the
    /// Carbon bits above. Fails with eventHotKeyExistsErr when the combination is taken. A
    /// backend may store a reference in `outRef` even when it fails.
    virtual OSStatus registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyID, quint32 options,
                                         EventHotKeyRef* outRef) = 0;
    virtual OSStatus unregisterEventHotKey(EventHotKeyRef ref) = 0;
};

} // namespace quillora::platform
