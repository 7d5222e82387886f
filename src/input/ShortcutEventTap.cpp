/*
 * Wraps one session keyboard event tap for a shortcut owner. `install` makes the tap at the head
 * of the session and enables it. When that fails, it starts a repeating timer that calls the
 * owner's retry until a later `install` succeeds and stops the timer. The static callback finds
 * the object through `userInfo` and forwards to `handle`. `handle` trips the safety gate on the
 * system's disable notices and passes other events to the handler only while the gate is enabled.
 * `remove` and `stopRetry` act independently, and the destructor runs both.
 */
#include "input/ShortcutEventTap.h"

#include "input/GlobalInputSafety.h"

namespace quillora {

using platform::EventTaps;

ShortcutEventTap::ShortcutEventTap(EventTaps& taps, Scheduler& scheduler, GlobalInputSafety& safety, QString source,
                                   Handler handler, std::function<void()> retry)
    : m_taps(taps),
      m_scheduler(scheduler),
      m_safety(safety),
      m_source(std::move(source)),
      m_handler(std::move(handler)),
      m_retry(std::move(retry))
{ }

ShortcutEventTap::~ShortcutEventTap()
{
    remove();
    stopRetry();
}

void ShortcutEventTap::install()
{
    // A second `install` with a tap in place makes no second tap and leaves the retry timer alone.
    if (m_tap != 0)
        return;
    const EventTaps::TapRef tap =
        m_taps.createTap(EventTaps::Location::session, EventTaps::Placement::headInsert, EventTaps::Options::defaultTap,
                         EventTaps::keyboardMask, &ShortcutEventTap::callback, this);
    if (tap == 0) {
        // Input Monitoring is not granted (yet).
        if (!m_retryTimer.isValid()) {
            // The timer is cancelled before this object goes, so it may hold it plainly.
            m_retryTimer = m_scheduler.repeating(permissionRetryInterval, [this] {
                if (m_retry)
                    m_retry();
            });
        }
        return;
    }
    m_tap = tap;
    m_taps.enableTap(tap);
    // The retry is stopped only after success, so a retry that calls `install` each time ends its
    // own timer once a tap exists.
    stopRetry();
}

void ShortcutEventTap::remove()
{
    if (m_tap == 0)
        return;
    m_taps.disableTap(m_tap);
    m_taps.removeTap(m_tap);
    // Reset to 0 so that `isInstalled` reports false and a later `install` makes a fresh tap.
    m_tap = 0;
}

void ShortcutEventTap::stopRetry()
{
    m_retryTimer.cancel();
    // Clearing the handle after cancelling makes `isRetrying` false, so the next refused `install`
    // starts a new timer.
    m_retryTimer = {};
}

EventTaps::Verdict ShortcutEventTap::callback(EventTaps::TapRef, quint32 type, const EventTaps::Event& event,
                                              void* userInfo)
{
    auto* tap = static_cast<ShortcutEventTap*>(userInfo);
    if (!tap)
        return EventTaps::Verdict::pass;
    return tap->handle(type, event);
}

EventTaps::Verdict ShortcutEventTap::handle(quint32 type, const EventTaps::Event& event)
{
    if (type == EventTaps::tapDisabledByTimeout || type == EventTaps::tapDisabledByUserInput) {
        // The tap stays off: the shell answers the trip by re-evaluating global input.
        m_safety.trip(type, m_source);
        return EventTaps::Verdict::pass;
    }
    // While the gate is closed, or when no handler was given, events pass on unchanged.
    if (!m_safety.isEnabled() || !m_handler)
        return EventTaps::Verdict::pass;
    return m_handler(type, event);
}

} // namespace quillora
