#pragma once

#include "platform/HotKeys.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

namespace quillora::sim {

class SimRecorder;

/// System-wide hot keys of the simulated desktop: one registry of (key code, Carbon modifiers)
/// → owner shared by this program and the other applications of the scene, the handlers this
/// program installed, and the pressing and releasing of hot keys. Records
/// "install-hotkey-handler h<n> keyb/5 keyb/6", "remove-hotkey-handler h<n>",
/// "register-hotkey k<n> <code> 0x<mods> <sig>/<id>" (or "... failed <status>") and
/// "unregister-hotkey k<n>".
class SimHotKeys final : public platform::HotKeys {
public:
    using OSStatus = platform::OSStatus;

    explicit SimHotKeys(SimRecorder& recorder);

    OSStatus installApplicationEventHandler(EventHandlerProc handler, const QList<EventTypeSpec>& types, void* userData,
                                            EventHandlerRef* outRef) override;
    OSStatus removeEventHandler(EventHandlerRef ref) override;
    OSStatus registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyID, quint32 options,
                                 EventHotKeyRef* outRef) override;
    OSStatus unregisterEventHotKey(EventHotKeyRef ref) override;

    /// One entry of the registry.
    struct Registration {
        EventHotKeyRef ref = 0; ///< 0 for another application's hot key
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        HotKeyID hotKeyID;
        QString owner; ///< empty for this program, else the other application's name
        bool operator==(const Registration&) const = default;
    };

    // Scenario API.
    /// Another application holds this combination; registering it fails with
    /// eventHotKeyExistsErr, and pressing it never reaches this program.
    void occupy(quint32 keyCode, quint32 modifiers, const QString& owner);
    /// The next handler installation fails with `status`.
    void failNextHandlerInstallation(OSStatus status) { m_nextInstallFailure = status; }
    /// The next registration fails with `status`; with `storeReference` the failed call still
    /// hands out a reference, as some event-manager versions do.
    void failNextRegistration(OSStatus status, bool storeReference = false);

    /// This program's registrations and the other applications' ones.
    QList<Registration> registrations() const;
    /// This program's registrations only.
    QList<Registration> ownRegistrations() const;
    int handlerCount() const;
    /// Called after this program registered or unregistered a hot key (the demo mirrors them on
    /// the host); on the registering thread, outside the registry's lock.
    void setRegistrationsObserver(std::function<void()> observer) { m_registrationsObserver = std::move(observer); }

    /// The user presses or releases the combination. When this program registered it, the
    /// event goes to its handlers (latest first, until one answers other than
    /// eventNotHandledErr) and their answer is returned; otherwise eventNotHandledErr. Callable
    /// from any thread; handlers run on the calling thread.
    OSStatus press(quint32 keyCode, quint32 modifiers);
    OSStatus release(quint32 keyCode, quint32 modifiers);
    /// Sends any event to the handlers installed for its class and kind, as above.
    OSStatus dispatch(const Event& event);

private:
    struct Handler {
        EventHandlerRef ref = 0;
        EventHandlerProc proc = nullptr;
        QList<EventTypeSpec> types;
        void* userData = nullptr;
    };

    OSStatus sendHotKeyEvent(quint32 kind, quint32 keyCode, quint32 modifiers);

    SimRecorder& m_recorder;
    mutable QMutex m_mutex;
    QList<Handler> m_handlers;
    QList<Registration> m_registrations;
    quint64 m_nextHandlerRef = 1;
    quint64 m_nextHotKeyRef = 1;
    OSStatus m_nextInstallFailure = noErr;
    OSStatus m_nextRegistrationFailure = noErr;
    bool m_failureStoresReference = false;
    std::function<void()> m_registrationsObserver;
};

} // namespace quillora::sim
