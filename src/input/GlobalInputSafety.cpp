/*
 * Holds the process-wide on/off flag and failure reason for global input behind one mutex. Taps
 * call trip from their own threads to close the gate and record why. The shell switches the gate
 * through setEnabledUnlessFailed, and resetFailure clears the reason. Logging and the trip
 * notification are posted to the Scheduler, so they run after the lock is released.
 */
#include "input/GlobalInputSafety.h"

#include "base/NotificationCenter.h"
#include "base/Scheduler.h"
#include "common/Notifications.h"
#include "input/KeyEventCodes.h"

#include <QLoggingCategory>

namespace quillora {

Q_LOGGING_CATEGORY(lcGlobalInput, "Quillora.GlobalInput")

QString toString(GlobalInputSafety::FailureReason reason)
{
    switch (reason) {
    case GlobalInputSafety::FailureReason::timeout:
        return QStringLiteral("timeout");
    case GlobalInputSafety::FailureReason::userInput:
        return QStringLiteral("userInput");
    }
    // Reached only for a value outside the enum, and then gives an empty string.
    return {};
}

GlobalInputSafety::GlobalInputSafety(Scheduler& scheduler, NotificationCenter& notifications)
    : m_scheduler(scheduler),
      m_notifications(notifications)
{ }

bool GlobalInputSafety::isEnabled() const
{
    std::lock_guard guard(m_lock);
    return m_enabled;
}

void GlobalInputSafety::setEnabled(bool enabled)
{
    std::lock_guard guard(m_lock);
    m_enabled = enabled;
}

bool GlobalInputSafety::setEnabledUnlessFailed(bool enabled)
{
    std::lock_guard guard(m_lock);
    m_enabled = enabled && !m_failure;
    return m_enabled;
}

std::optional<GlobalInputSafety::FailureReason> GlobalInputSafety::failure() const
{
    std::lock_guard guard(m_lock);
    return m_failure;
}

GlobalInputSafety::State GlobalInputSafety::state() const
{
    std::lock_guard guard(m_lock);
    return {m_enabled, m_failure};
}

void GlobalInputSafety::trip(quint32 eventType, const QString& source)
{
    FailureReason reason;
    if (eventType == KeyEventType::tapDisabledByTimeout)
        reason = FailureReason::timeout;
    else if (eventType == KeyEventType::tapDisabledByUserInput)
        reason = FailureReason::userInput;
    else
        return;

    {
        std::lock_guard guard(m_lock);
        m_enabled = false;
        // A user-input failure is never downgraded: only the user (by coming back to the
        // program) clears it, while a timeout may be retried automatically.
        const bool upgrade = m_failure == FailureReason::timeout && reason == FailureReason::userInput;
        // Examples: none to timeout is recorded, and timeout to userInput is recorded. userInput
        // to timeout, or a repeat of the same reason, returns here with the gate already closed
        // and nothing posted.
        if (m_failure && !upgrade)
            return;
        m_failure = reason;
    }

    // The tap callback must return quickly, and observers may take the lock again: log and
    // announce later, on the main thread, outside the lock.
    NotificationCenter* notifications = &m_notifications;
    m_scheduler.post([notifications, source, reason] {
        qCCritical(lcGlobalInput, "Input suspended: tap=%s reason=%s", qUtf8Printable(source),
                   qUtf8Printable(toString(reason)));
        notifications->post(Notifications::globalInputSafetyDidTrip());
    });
}

bool GlobalInputSafety::resetFailure(std::optional<FailureReason> reason)
{
    std::lock_guard guard(m_lock);
    // Comparing the optional against reason means that both a different reason and no recorded
    // failure make a named reset fail.
    if (reason && m_failure != reason)
        return false;
    m_failure.reset();
    return true;
}

} // namespace quillora
