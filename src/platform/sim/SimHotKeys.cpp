#include "platform/sim/SimHotKeys.h"

#include "platform/sim/SimRecorder.h"

#include <QMutexLocker>
#include <QStringList>

namespace quillora::sim {

namespace {

QString typesText(const QList<platform::HotKeys::EventTypeSpec>& types)
{
    QStringList parts;
    for (const auto& t : types)
        parts << platform::fourCharCodeText(t.eventClass) + QLatin1Char('/') + QString::number(t.eventKind);
    return parts.join(QLatin1Char(' '));
}

QString comboText(quint32 keyCode, quint32 modifiers, platform::HotKeys::HotKeyID id)
{
    return QString::number(keyCode) + QStringLiteral(" 0x") + QString::number(modifiers, 16) + QLatin1Char(' ')
        + platform::fourCharCodeText(id.signature) + QLatin1Char('/') + QString::number(id.id);
}

} // namespace

SimHotKeys::SimHotKeys(SimRecorder& recorder)
    : m_recorder(recorder)
{ }

platform::OSStatus SimHotKeys::installApplicationEventHandler(EventHandlerProc handler,
                                                              const QList<EventTypeSpec>& types, void* userData,
                                                              EventHandlerRef* outRef)
{
    QMutexLocker lock(&m_mutex);
    if (!handler || types.isEmpty()) {
        m_recorder.record(QStringLiteral("install-hotkey-handler failed ") + QString::number(paramErr));
        return paramErr;
    }
    if (m_nextInstallFailure != noErr) {
        const OSStatus status = std::exchange(m_nextInstallFailure, noErr);
        m_recorder.record(QStringLiteral("install-hotkey-handler failed ") + QString::number(status));
        return status;
    }
    const EventHandlerRef ref = m_nextHandlerRef++;
    m_handlers.append(Handler{ref, handler, types, userData});
    if (outRef)
        *outRef = ref;
    m_recorder.record(QStringLiteral("install-hotkey-handler h") + QString::number(ref) + QLatin1Char(' ')
                      + typesText(types));
    return noErr;
}

platform::OSStatus SimHotKeys::removeEventHandler(EventHandlerRef ref)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_handlers.size(); ++i) {
        if (m_handlers[i].ref == ref) {
            m_handlers.removeAt(i);
            m_recorder.record(QStringLiteral("remove-hotkey-handler h") + QString::number(ref));
            return noErr;
        }
    }
    return paramErr;
}

platform::OSStatus SimHotKeys::registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID hotKeyID,
                                                   quint32 options, EventHotKeyRef* outRef)
{
    Q_UNUSED(options);
    QMutexLocker lock(&m_mutex);
    const QString what = comboText(keyCode, modifiers, hotKeyID);
    OSStatus status = std::exchange(m_nextRegistrationFailure, noErr);
    if (status == noErr) {
        for (const auto& r : std::as_const(m_registrations))
            if (r.keyCode == keyCode && r.modifiers == modifiers)
                status = eventHotKeyExistsErr;
    }
    if (status != noErr) {
        // A reference handed out by a failed call still names a registration to unregister.
        if (std::exchange(m_failureStoresReference, false) && outRef) {
            const EventHotKeyRef ref = m_nextHotKeyRef++;
            m_registrations.append(Registration{ref, keyCode, modifiers, hotKeyID, {}});
            *outRef = ref;
        }
        m_recorder.record(QStringLiteral("register-hotkey ") + what + QStringLiteral(" failed ")
                          + QString::number(status));
        return status;
    }
    const EventHotKeyRef ref = m_nextHotKeyRef++;
    m_registrations.append(Registration{ref, keyCode, modifiers, hotKeyID, {}});
    if (outRef)
        *outRef = ref;
    m_recorder.record(QStringLiteral("register-hotkey k") + QString::number(ref) + QLatin1Char(' ') + what);
    lock.unlock();
    if (m_registrationsObserver)
        m_registrationsObserver();
    return noErr;
}

platform::OSStatus SimHotKeys::unregisterEventHotKey(EventHotKeyRef ref)
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_registrations.size(); ++i) {
        if (ref != 0 && m_registrations[i].ref == ref) {
            m_registrations.removeAt(i);
            m_recorder.record(QStringLiteral("unregister-hotkey k") + QString::number(ref));
            lock.unlock();
            if (m_registrationsObserver)
                m_registrationsObserver();
            return noErr;
        }
    }
    return paramErr;
}

void SimHotKeys::occupy(quint32 keyCode, quint32 modifiers, const QString& owner)
{
    QMutexLocker lock(&m_mutex);
    m_registrations.append(Registration{0, keyCode, modifiers, {}, owner.isEmpty() ? QStringLiteral("?") : owner});
}

void SimHotKeys::failNextRegistration(OSStatus status, bool storeReference)
{
    QMutexLocker lock(&m_mutex);
    m_nextRegistrationFailure = status;
    m_failureStoresReference = storeReference;
}

QList<SimHotKeys::Registration> SimHotKeys::registrations() const
{
    QMutexLocker lock(&m_mutex);
    return m_registrations;
}

QList<SimHotKeys::Registration> SimHotKeys::ownRegistrations() const
{
    QMutexLocker lock(&m_mutex);
    QList<Registration> own;
    for (const auto& r : m_registrations)
        if (r.owner.isEmpty())
            own.append(r);
    return own;
}

int SimHotKeys::handlerCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_handlers.size());
}

platform::OSStatus SimHotKeys::press(quint32 keyCode, quint32 modifiers)
{
    return sendHotKeyEvent(hotKeyPressedKind, keyCode, modifiers);
}

platform::OSStatus SimHotKeys::release(quint32 keyCode, quint32 modifiers)
{
    return sendHotKeyEvent(hotKeyReleasedKind, keyCode, modifiers);
}

platform::OSStatus SimHotKeys::sendHotKeyEvent(quint32 kind, quint32 keyCode, quint32 modifiers)
{
    std::optional<HotKeyID> id;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& r : std::as_const(m_registrations))
            if (r.keyCode == keyCode && r.modifiers == modifiers && r.owner.isEmpty())
                id = r.hotKeyID;
    }
    if (!id)
        return eventNotHandledErr;
    return dispatch(Event{keyboardEventClass, kind, id});
}

platform::OSStatus SimHotKeys::dispatch(const Event& event)
{
    QList<Handler> chain;
    {
        QMutexLocker lock(&m_mutex);
        chain = m_handlers;
    }
    // The latest handler sees the event first; an unhandled answer passes it down the chain.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        if (!it->types.contains(EventTypeSpec{event.eventClass, event.eventKind}))
            continue;
        const OSStatus status = it->proc(&event, it->userData);
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

} // namespace quillora::sim
