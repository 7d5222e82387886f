#pragma once

#include "platform/AppleEvents.h"
#include "platform/sim/SimAppleEventTarget.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <memory>
#include <optional>

namespace quillora::sim {

class SimRecorder;
class SimWorkspace;

/// Apple events of the simulated desktop. An event goes to the scriptable application registered
/// for its target process (`addTarget`); a running process without one answers "errn" -1708 (not
/// handled), a process that is not running fails the send with -600.
///
/// Every event is recorded, one line each: "apple-event <pid> <class>/<id> <direct object> [key=value
/// ...] mode=0x13 timeout=30", the direct object as a specifier path ("pnam of every CrTb of cwin id
/// 3"). Automation tests are recorded as "automation-permission <pid> <class>/<id> ask|no-ask", and
/// a consent prompt shown as "automation-prompt <pid>".
///
/// Automation is granted for every process unless a test says otherwise. A consent prompt takes the
/// answer preset for its process at once; without one the asking thread waits until the test
/// answers (`answerConsentPrompt`). Faults a test can arrange: a send error for a process (-609
/// unreachable, -1712 time-out: returned at once, without waiting), and raw replies that stand in
/// for the application's next answers, or an application that answers only after a delay (a send
/// waiting less than that fails with -1712 at once, the event still carried out).
class SimAppleEvents final : public platform::AppleEvents {
public:
    enum class Automation { granted, consentRequired, refused };

    SimAppleEvents(SimRecorder& recorder, SimWorkspace& workspace);

    SendResult send(const Event& event, qint32 sendMode, double timeoutSeconds) override;
    platform::OSStatus determinePermissionToAutomateTarget(const platform::AppleEventDescriptor& target,
                                                           quint32 eventClass, quint32 eventID,
                                                           bool askUserIfNeeded) override;

    // Scenario API.
    /// Events to `pid` go to `target` from now on.
    void addTarget(platform::ProcessID pid, std::shared_ptr<SimAppleEventTarget> target);
    void setAutomation(platform::ProcessID pid, Automation state);
    Automation automation(platform::ProcessID pid) const;
    /// The answer a consent prompt for `pid` takes at once (true: allow); none: prompts wait.
    void setConsentAnswer(platform::ProcessID pid, std::optional<bool> allow);
    /// Waits until a consent prompt for `pid` is waiting for its answer; false after `timeoutMs`.
    bool waitForConsentPrompt(platform::ProcessID pid, int timeoutMs = 5000);
    /// Answers the consent prompt for `pid` (the waiting one, or else the next one).
    void answerConsentPrompt(platform::ProcessID pid, bool allow);
    /// Every send to `pid` fails with `status` (0: sends go through again).
    void setSendError(platform::ProcessID pid, platform::OSStatus status);
    /// The next send to `pid` that gets through gets `reply` instead of the application's answer;
    /// several queue up in order.
    void enqueueReply(platform::ProcessID pid, const Event& reply);
    /// `pid` answers `seconds` after an event arrives (0: at once).
    void setReplyDelay(platform::ProcessID pid, double seconds);

    /// The recorder's text of a descriptor: specifiers as paths ("acTI of cwin id 3"), numbers,
    /// quoted text, lists in brackets.
    static QString describe(const platform::AppleEventDescriptor& descriptor);

private:
    bool isRunning(platform::ProcessID pid) const;

    SimRecorder& m_recorder;
    SimWorkspace& m_workspace;
    mutable QMutex m_mutex;
    QWaitCondition m_promptsChanged;
    QHash<platform::ProcessID, std::shared_ptr<SimAppleEventTarget>> m_targets;
    QHash<platform::ProcessID, Automation> m_automation;
    QHash<platform::ProcessID, bool> m_presetAnswers;
    QHash<platform::ProcessID, bool> m_givenAnswers;
    QSet<platform::ProcessID> m_waitingPrompts;
    QHash<platform::ProcessID, platform::OSStatus> m_sendErrors;
    QHash<platform::ProcessID, QList<Event>> m_cannedReplies;
    QHash<platform::ProcessID, double> m_replyDelays;
};

} // namespace quillora::sim
