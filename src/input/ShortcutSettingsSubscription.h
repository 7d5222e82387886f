#pragma once

#include "input/SettingsStore.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quillora {

class Scheduler;

/// A shortcut monitor's subscription to the settings it follows: its own (its shortcut, its
/// feature's switch) and the flags of all four shortcut recorders. The recorders are always
/// among them, so that the end of any recording re-evaluates, also when the monitor started
/// while one ran. Once right after `subscribe`, and after every change, the delivery runs on a
/// later main-queue turn, where it reads the current values; never after `cancel`.
///
/// Main thread only.
class ShortcutSettingsSubscription {
public:
    ShortcutSettingsSubscription(SettingsStore& settings, Scheduler& scheduler);
    ~ShortcutSettingsSubscription();

    ShortcutSettingsSubscription(const ShortcutSettingsSubscription&) = delete;
    ShortcutSettingsSubscription& operator=(const ShortcutSettingsSubscription&) = delete;

    /// Follows `ownSignals` (change signals of SettingsStore) and the recorders, in place of an
    /// earlier subscription.
    template <typename... Signals>
    void subscribe(std::function<void()> deliver, Signals... ownSignals)
    {
        cancel();
        m_context = std::make_unique<QObject>();
        m_deliver = std::make_shared<std::function<void()>>(std::move(deliver));
        (follow(ownSignals), ...);
        follow(&SettingsStore::isRecordingKeymapShortcutChanged);
        follow(&SettingsStore::isRecordingLaunchpadShortcutChanged);
        follow(&SettingsStore::isRecordingWindowSwitcherShortcutChanged);
        follow(&SettingsStore::isRecordingBrowserTabSwitcherShortcutChanged);
        postDelivery();
    }

    /// Ends following; deliveries already queued do nothing.
    void cancel();
    bool isActive() const { return m_deliver != nullptr; }

    /// Whether the Keymap's, the launcher's or the window switcher's shortcut is being recorded:
    /// the recordings during which the Keymap's and the launcher's monitors remove their tap and
    /// hot key. Recording the tab switcher's shortcut leaves them installed; they ignore every
    /// event meanwhile.
    static bool recordingRemovesShortcuts(const SettingsStore& settings);

private:
    template <typename Signal>
    void follow(Signal signal)
    {
        QObject::connect(&m_settings, signal, m_context.get(), [this] { postDelivery(); });
    }
    void postDelivery();

    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    /// Receives the connections: dropping it drops exactly these, also when the settings are
    /// gone already.
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<std::function<void()>> m_deliver;
};

} // namespace quillora
