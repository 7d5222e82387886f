/*
 * The subscription's lifetime rests on two owned objects: a context `QObject` that carries the
 * signal connections, and a shared delivery that queued posts reach only through a weak pointer.
 * `cancel` resets both, which drops the connections and turns deliveries already posted into
 * no-ops.
 */
#include "input/ShortcutSettingsSubscription.h"

#include "base/Scheduler.h"

namespace quillora {

ShortcutSettingsSubscription::ShortcutSettingsSubscription(SettingsStore& settings, Scheduler& scheduler)
    : m_settings(settings),
      m_scheduler(scheduler)
{ }

ShortcutSettingsSubscription::~ShortcutSettingsSubscription() = default;

void ShortcutSettingsSubscription::cancel()
{
    m_context.reset();
    m_deliver.reset();
}

void ShortcutSettingsSubscription::postDelivery()
{
    m_scheduler.post([weak = std::weak_ptr(m_deliver)] {
        // Held for the call: the delivery may cancel the subscription.
        if (const auto deliver = weak.lock())
            (*deliver)();
    });
}

bool ShortcutSettingsSubscription::recordingRemovesShortcuts(const SettingsStore& settings)
{
    return settings.isRecordingKeymapShortcut() || settings.isRecordingLaunchpadShortcut()
        || settings.isRecordingWindowSwitcherShortcut();
}

} // namespace quillora
