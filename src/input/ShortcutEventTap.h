#pragma once

#include "base/Scheduler.h"
#include "platform/EventTaps.h"

#include <QString>

#include <functional>

namespace quillora {

class GlobalInputSafety;

/// The session event tap a shortcut monitor watches its shortcut through: key downs, key ups and
/// modifier changes, seen at the head of the session so that the shortcut's own events can be
/// swallowed. When the system switches the tap off, the tap trips the input safety gate in the
/// owner's name and lets the notice go on; while the gate is closed every event goes on. Only the
/// remaining events reach the owner's handler.
///
/// Without the permission to watch the keyboard no tap is made, and the owner's retry runs every
/// 2 seconds until a tap is made or the retry is stopped. The owner's retry decides afresh whether
/// a tap is wanted before it asks for one.
///
/// Main thread only, like the tap's callback and the retry timer.
class ShortcutEventTap {
public:
    using Handler = std::function<platform::EventTaps::Verdict(quint32 type, const platform::EventTaps::Event& event)>;

    static constexpr double permissionRetryInterval = 2.0;

    /// `source` names the owner when the gate is tripped ("Launcher", "Keymap"); `handler` decides
    /// on the keyboard events while the gate is open; `retry` runs on each retry.
    ShortcutEventTap(platform::EventTaps& taps, Scheduler& scheduler, GlobalInputSafety& safety, QString source,
                     Handler handler, std::function<void()> retry);
    /// Removes the tap and stops the retry.
    ~ShortcutEventTap();

    ShortcutEventTap(const ShortcutEventTap&) = delete;
    ShortcutEventTap& operator=(const ShortcutEventTap&) = delete;

    /// Makes and enables the tap unless one exists, and stops the retry once it is made. When the
    /// system refuses, starts the retry (a running one is kept).
    void install();
    /// Switches the tap off and removes it, when there is one. The retry is left as it is.
    void remove();
    void stopRetry();

    bool isInstalled() const { return m_tap != 0; }
    platform::EventTaps::TapRef tap() const { return m_tap; }
    bool isRetrying() const { return m_retryTimer.isValid(); }

    /// The callback the tap is made with; `userInfo` is the ShortcutEventTap (none: every event
    /// goes on).
    static platform::EventTaps::Verdict callback(platform::EventTaps::TapRef tap, quint32 type,
                                                 const platform::EventTaps::Event& event, void* userInfo);

private:
    platform::EventTaps::Verdict handle(quint32 type, const platform::EventTaps::Event& event);

    platform::EventTaps& m_taps;
    Scheduler& m_scheduler;
    GlobalInputSafety& m_safety;
    const QString m_source;
    const Handler m_handler;
    const std::function<void()> m_retry;
    platform::EventTaps::TapRef m_tap = 0;
    ScheduledHandle m_retryTimer;
};

} // namespace quillora
