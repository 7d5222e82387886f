/*
 * Manages one global hot key through the platform HotKeys backend. registerShortcut installs an
 * application event handler for pressed and released hot-key events with this as user data, then
 * registers the key under the controller's signature and registrationID. handleHotKeyEvent filters
 * events by that pair and hands the phase to the shared Target. unregister removes both, and runs
 * before every registration and on destruction.
 */
#include "input/HotKeyController.h"

#include "base/Scheduler.h"
#include "input/KeyEventCodes.h"

namespace quillora {

Q_LOGGING_CATEGORY(lcHotKeys, "Quillora.HotKeys")

using platform::HotKeys;
using platform::OSStatus;

HotKeyController::HotKeyController(platform::HotKeys& hotKeys, Scheduler& scheduler, quint32 id, quint32 signature,
                                   std::function<void()> action)
    : HotKeyController(hotKeys, scheduler, id, signature, [action = std::move(action)](Phase phase) {
          if (phase == Phase::pressed && action)
              action();
      })
{ }

HotKeyController::HotKeyController(platform::HotKeys& hotKeys, Scheduler& scheduler, quint32 id, quint32 signature,
                                   std::function<void(Phase)> phaseAction)
    : m_hotKeys(hotKeys),
      m_scheduler(scheduler),
      m_hotKeyID(id),
      m_signature(signature),
      m_target(std::make_shared<Target>(Target{std::move(phaseAction)}))
{ }

HotKeyController::~HotKeyController()
{
    unregister();
}

quint32 HotKeyController::carbonModifiers(quint64 modifierRawValue)
{
    quint32 carbon = 0;
    // Each modifier bit maps to its backend flag and any other bits are dropped. For example,
    // command plus shift gives cmdKey | shiftKey.
    if (modifierRawValue & ModifierFlag::command)
        carbon |= HotKeys::cmdKey;
    if (modifierRawValue & ModifierFlag::shift)
        carbon |= HotKeys::shiftKey;
    if (modifierRawValue & ModifierFlag::option)
        carbon |= HotKeys::optionKey;
    if (modifierRawValue & ModifierFlag::control)
        carbon |= HotKeys::controlKey;
    return carbon;
}

void HotKeyController::unregister()
{
    if (m_hotKeyReference != 0) {
        m_hotKeys.unregisterEventHotKey(m_hotKeyReference);
        m_hotKeyReference = 0;
    }
    if (m_eventHandlerReference != 0) {
        m_hotKeys.removeEventHandler(m_eventHandlerReference);
        m_eventHandlerReference = 0;
    }
}

void HotKeyController::registerShortcut(const HotKeyShortcut& shortcut)
{
    // Starting from nothing keeps a second registration from leaving the first handler or key
    // behind.
    unregister();

    const QList<HotKeys::EventTypeSpec> types{{HotKeys::keyboardEventClass, HotKeys::hotKeyPressedKind},
                                              {HotKeys::keyboardEventClass, HotKeys::hotKeyReleasedKind}};
    HotKeys::EventHandlerRef handler = 0;
    const OSStatus installStatus =
        m_hotKeys.installApplicationEventHandler(&HotKeyController::handleHotKeyEvent, types, this, &handler);
    if (installStatus != HotKeys::noErr) {
        // Should a failing backend still hand out a reference, nothing may stay installed.
        if (handler != 0)
            m_hotKeys.removeEventHandler(handler);
        qCWarning(lcHotKeys) << "installing the hot-key handler failed" << installStatus;
        throw HotKeyError::eventHandler(installStatus);
    }
    m_eventHandlerReference = handler;

    HotKeys::EventHotKeyRef hotKey = 0;
    const OSStatus registerStatus =
        m_hotKeys.registerEventHotKey(shortcut.keyCode, carbonModifiers(shortcut.modifierRawValue),
                                      HotKeys::HotKeyID{m_signature, registrationID}, 0, &hotKey);
    // Stored before the status check, so that unregister also releases a reference that a failing
    // backend handed out.
    m_hotKeyReference = hotKey;
    if (registerStatus != HotKeys::noErr) {
        unregister();
        qCInfo(lcHotKeys) << "registering hot key" << shortcut.keyCode << "failed" << registerStatus;
        throw HotKeyError::registration(registerStatus);
    }
}

OSStatus HotKeyController::handleHotKeyEvent(const platform::HotKeys::Event* event, void* userData)
{
    auto* controller = static_cast<HotKeyController*>(userData);
    if (!event || !controller)
        return HotKeys::eventNotHandledErr;
    // Only events carrying this controller's signature and registrationID are claimed; all others
    // are passed on as not handled.
    if (!event->hotKeyID || event->hotKeyID->signature != controller->m_signature
        || event->hotKeyID->id != registrationID)
        return HotKeys::eventNotHandledErr;

    Phase phase;
    if (event->eventKind == HotKeys::hotKeyPressedKind)
        phase = Phase::pressed;
    else if (event->eventKind == HotKeys::hotKeyReleasedKind)
        phase = Phase::released;
    else
        return HotKeys::eventNotHandledErr;

    if (controller->m_scheduler.isMainThread()) {
        // Held for the call: the action may well destroy the controller that owns it.
        const std::shared_ptr<Target> target = controller->m_target;
        if (target->action)
            target->action(phase);
    } else {
        // Off the main thread the phase is posted instead. A controller destroyed before the post
        // runs leaves the weak pointer empty, and the event is dropped.
        controller->m_scheduler.post([weak = std::weak_ptr<Target>(controller->m_target), phase] {
            if (const auto target = weak.lock(); target && target->action)
                target->action(phase);
        });
    }
    // Reports the event as handled even when the action runs later or is empty.
    return HotKeys::noErr;
}

} // namespace quillora
