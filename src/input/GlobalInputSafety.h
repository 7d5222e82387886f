#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>

namespace quillora {

/// "Quillora.GlobalInput": suspensions and recoveries of global input.
Q_DECLARE_LOGGING_CATEGORY(lcGlobalInput)

class NotificationCenter;
class Scheduler;

/// The one gate every global input path (event taps, hot-key handlers, trackpad steps) reads
/// before it acts. When the system switches a tap off, the tap trips the gate: it closes at once,
/// remembers why, and the shell is told so that it can re-evaluate global input.
///
/// One instance per process, owned by the composition root and handed to the taps and monitors
/// by reference. Every member may be called from any thread; the lock is held only while the two
/// fields are read or written, never across a call out.
class GlobalInputSafety {
public:
    /// Why interception was suspended.
    enum class FailureReason {
        /// A tap's callback took too long.
        timeout,
        /// User input disabled a tap.
        userInput,
    };

    /// Trips are logged and announced through `scheduler` (main thread) on `notifications`.
    GlobalInputSafety(Scheduler& scheduler, NotificationCenter& notifications);

    GlobalInputSafety(const GlobalInputSafety&) = delete;
    GlobalInputSafety& operator=(const GlobalInputSafety&) = delete;

    /// Input paths act only while this is true.
    bool isEnabled() const;
    /// Written true only by the shell when it lets global input run; written false by a trip.
    void setEnabled(bool enabled);
    /// The shell's switch: stores `enabled`, but false when a failure is recorded, both under one
    /// lock, so a trip that lands while the shell decides is never overwritten. Returns the value
    /// stored.
    bool setEnabledUnlessFailed(bool enabled);

    /// The recorded reason interception was suspended, if any.
    std::optional<FailureReason> failure() const;

    /// Both fields, read together under one lock.
    struct State {
        bool enabled = false;
        std::optional<FailureReason> failure;
        bool operator==(const State&) const = default;
    };
    State state() const;

    /// Called by a tap with the event type it received and its own name ("Launcher", "Keymap",
    /// ...). Any type but the two tap-disabled ones (KeyEventType) is ignored. Otherwise the gate closes; the
    /// recorded failure only moves from none to a reason or from `timeout` to `userInput`, and
    /// only such a change is logged and announced ("Quillora.globalInputSafetyDidTrip"), on a
    /// later turn of the main thread. Returns at once without waiting for either.
    void trip(quint32 eventType, const QString& source);

    /// Clears the recorded failure when it is `reason`, or whatever it is when no reason is
    /// given. Answers whether it cleared it; with no reason the answer is always true. `enabled`
    /// is left alone: the shell sets it when it next evaluates global input.
    bool resetFailure(std::optional<FailureReason> reason = std::nullopt);

private:
    Scheduler& m_scheduler;
    NotificationCenter& m_notifications;
    mutable std::mutex m_lock;
    bool m_enabled = false;
    std::optional<FailureReason> m_failure;
};

/// The reason's text, "timeout" or "userInput".
QString toString(GlobalInputSafety::FailureReason reason);

} // namespace quillora
