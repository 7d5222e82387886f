/*
 * Simulates Apple events sent to the processes of the simulated desktop, and the checks for
 * permission to automate them, recording one line per send or check. `send` checks, in order, the
 * target's process ID, an injected send error, whether the process runs and its automation state.
 * It then takes a queued reply or calls the registered target; a reply delay longer than the
 * caller's time-out turns the result into `errAETimeout`. A permission check that needs consent
 * uses a preset answer or blocks until another thread calls `answerConsentPrompt`;
 * `waitForConsentPrompt` lets that thread wait for the prompt first. One mutex guards every map,
 * and `m_promptsChanged` signals both prompts and answers.
 */
#include "platform/sim/SimAppleEvents.h"

#include "platform/sim/SimRecorder.h"
#include "platform/sim/SimWorkspace.h"

#include <QDeadlineTimer>
#include <QStringList>

namespace quillora::sim {

using platform::AppleEventDescriptor;
using platform::fourCharCode;
using platform::OSStatus;
using platform::ProcessID;

namespace {

// Drops the padding of codes shorter than four visible characters, so "ID  " is logged as "ID".
QString codeText(quint32 code)
{
    return platform::fourCharCodeText(code).trimmed();
}

/// The path of a well-formed object specifier ("pnam of every CrTb of cwin id 3"); none for a
/// record that is not one.
std::optional<QString> specifierPath(const AppleEventDescriptor& d)
{
    const auto parts = SimAppleEventTarget::specifier(d);
    if (!parts)
        return std::nullopt;
    const QString cls = codeText(parts->desiredClass);
    const auto& key = parts->keyData;
    QString head;
    // The "prop" form names a property by its code alone, with no class, which gives heads such as
    // "pnam".
    if (parts->keyForm == fourCharCode("prop") && key.typeCodeValue())
        head = codeText(*key.typeCodeValue());
    else if (parts->keyForm == fourCharCode("indx") && key.descriptorType() == AppleEventDescriptor::typeAbsoluteOrdinal
             && key.typeCodeValue() == fourCharCode("all "))
        head = QStringLiteral("every ") + cls;
    else if (parts->keyForm == fourCharCode("indx"))
        head = cls + QLatin1Char(' ') + SimAppleEvents::describe(key);
    else if (parts->keyForm == fourCharCode("ID  "))
        head = cls + QStringLiteral(" id ") + SimAppleEvents::describe(key);
    else
        head = cls + QLatin1Char(' ') + codeText(parts->keyForm) + QLatin1Char(' ') + SimAppleEvents::describe(key);
    // The container is described recursively and may itself be a specifier, which builds chains
    // such as "... of cwin id 3 of ..."; a null container ends the chain.
    if (parts->container.descriptorType() != AppleEventDescriptor::typeNull)
        head += QStringLiteral(" of ") + SimAppleEvents::describe(parts->container);
    return head;
}

} // namespace

SimAppleEvents::SimAppleEvents(SimRecorder& recorder, SimWorkspace& workspace)
    : m_recorder(recorder),
      m_workspace(workspace)
{ }

// Produces the text used in recorded lines: a specifier path, a record, a list, a scalar, or a hex
// fallback.
QString SimAppleEvents::describe(const AppleEventDescriptor& d)
{
    using D = AppleEventDescriptor;
    const quint32 type = d.descriptorType();
    // A record that parses as an object specifier prints as its path; other records print as
    // "keyword: value" pairs, with items counted from 1.
    if (d.isRecord()) {
        if (const auto path = specifierPath(d))
            return *path;
        QStringList fields;
        for (int i = 1; i <= d.numberOfItems(); ++i)
            fields.append(codeText(*d.keywordAt(i)) + QStringLiteral(": ") + describe(*d.item(i)));
        // A record coerced to another type is prefixed with that type's code; a plain record has
        // no prefix.
        const QString prefix = type == D::typeRecord ? QString() : codeText(type);
        return prefix + QLatin1Char('{') + fields.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (d.isList()) {
        QStringList items;
        for (int i = 1; i <= d.numberOfItems(); ++i)
            items.append(describe(*d.item(i)));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Stays empty when the typed accessor gives nothing, so malformed data falls through to the
    // hex form.
    std::optional<QString> value;
    switch (type) {
    case D::typeNull:
        return QStringLiteral("null");
    case D::typeUnicodeText:
    case D::typeUTF8Text:
        if (const auto text = d.stringValue())
            value = QLatin1Char('"') + *text + QLatin1Char('"');
        break;
    case D::typeSInt16:
    case D::typeSInt32:
    case D::typeSInt64:
        value = d.stringValue();
        break;
    case D::typeBoolean:
    case D::typeTrue:
    case D::typeFalse:
        if (const auto b = d.booleanValue())
            value = *b ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case D::typeType:
    case D::typeEnumerated:
    case D::typeAbsoluteOrdinal:
        if (const auto code = d.typeCodeValue())
            value = codeText(type) + QLatin1Char(':') + codeText(*code);
        break;
    case D::typeKernelProcessID:
        if (const auto pid = d.processIDValue())
            value = QStringLiteral("pid:%1").arg(*pid);
        break;
    default:
        break;
    }
    // Unknown types and values that failed to parse print as type code, colon and raw bytes in
    // hex.
    return value.value_or(codeText(type) + QLatin1Char(':') + QString::fromLatin1(d.data().toHex()));
}

// An application the workspace still lists but marks as terminated counts as not running.
bool SimAppleEvents::isRunning(ProcessID pid) const
{
    const auto app = m_workspace.runningApplication(pid);
    return app && !app->isTerminated;
}

// The line is recorded before any check, so failed sends appear in the log too.
platform::AppleEvents::SendResult SimAppleEvents::send(const Event& event, qint32 sendMode, double timeoutSeconds)
{
    const auto pid = event.target.processIDValue();
    QStringList line{QStringLiteral("apple-event"), pid ? QString::number(*pid) : describe(event.target),
                     codeText(event.eventClass) + QLatin1Char('/') + codeText(event.eventID)};
    if (const auto object = event.parameter(fourCharCode("----")))
        line.append(describe(*object));
    for (int i = 1; i <= event.parameters.numberOfItems(); ++i) {
        const quint32 keyword = *event.parameters.keywordAt(i);
        if (keyword != fourCharCode("----"))
            line.append(codeText(keyword) + QLatin1Char('=') + describe(*event.parameters.item(i)));
    }
    // Hex, padded to two digits: a send mode of 3 prints as "mode=0x03".
    line.append(QStringLiteral("mode=0x%1").arg(sendMode, 2, 16, QLatin1Char('0')));
    line.append(QStringLiteral("timeout=%1").arg(timeoutSeconds));
    m_recorder.record(line.join(QLatin1Char(' ')));

    if (!pid)
        return {procNotFound, {}};
    {
        QMutexLocker lock(&m_mutex);
        // An injected send error wins over every later check, even for a process that is not
        // running.
        if (const OSStatus error = m_sendErrors.value(*pid, noErr); error != noErr)
            return {error, {}};
    }
    if (!isRunning(*pid))
        return {procNotFound, {}};
    std::shared_ptr<SimAppleEventTarget> target;
    bool tooLate = false;
    {
        QMutexLocker lock(&m_mutex);
        // A process with no stored state counts as granted.
        switch (m_automation.value(*pid, Automation::granted)) {
        case Automation::refused:
            return {errAEEventNotPermitted, {}};
        case Automation::consentRequired:
            // Sends never interact, so an application the user was never asked about stays closed.
            return {errAEEventWouldRequireUserConsent, {}};
        case Automation::granted:
            break;
        }
        // The delay is never waited out, only compared: a delay of 5 with a time-out of 5 still
        // answers, and 6 times out.
        tooLate = m_replyDelays.value(*pid, 0) > timeoutSeconds;
        auto canned = m_cannedReplies.find(*pid);
        // Queued replies go out first in, first out, one per send, ahead of the target; a send
        // that times out still uses one up.
        if (canned != m_cannedReplies.end() && !canned->isEmpty()) {
            const Event reply = canned->takeFirst();
            return tooLate ? SendResult{errAETimeout, {}} : SendResult{noErr, reply};
        }
        // The target is copied out under the lock, so its `handle` runs without this mutex held.
        target = m_targets.value(*pid);
    }
    // With no registered target the status is still `noErr`; only the reply carries
    // `errAEEventNotHandled`.
    const Event reply = target ? target->handle(event) : SimAppleEventTarget::errorReply(errAEEventNotHandled);
    // When it is too late the target has already handled the event, and only its reply is thrown
    // away.
    return tooLate ? SendResult{errAETimeout, {}} : SendResult{noErr, reply};
}

OSStatus SimAppleEvents::determinePermissionToAutomateTarget(const AppleEventDescriptor& target, quint32 eventClass,
                                                             quint32 eventID, bool askUserIfNeeded)
{
    const auto pid = target.processIDValue();
    m_recorder.record(QStringLiteral("automation-permission %1 %2/%3 %4")
                          .arg(pid ? QString::number(*pid) : describe(target), codeText(eventClass), codeText(eventID),
                               askUserIfNeeded ? QStringLiteral("ask") : QStringLiteral("no-ask")));
    // A missing or stopped process gives `procNotFound` before any permission state is read.
    if (!pid || !isRunning(*pid))
        return procNotFound;

    QMutexLocker lock(&m_mutex);
    switch (m_automation.value(*pid, Automation::granted)) {
    case Automation::granted:
        return noErr;
    case Automation::refused:
        return errAEEventNotPermitted;
    case Automation::consentRequired:
        break;
    }
    // Without asking, the state stays at consentRequired, so a later call with asking can still
    // prompt.
    if (!askUserIfNeeded)
        return errAEEventWouldRequireUserConsent;

    m_recorder.record(QStringLiteral("automation-prompt %1").arg(*pid));
    bool allow = false;
    // A preset answer is read, not taken, so it applies to every later prompt for this process
    // until cleared.
    if (m_presetAnswers.contains(*pid)) {
        allow = m_presetAnswers.value(*pid);
    } else {
        // The wait releases `m_mutex` while blocked; there is no deadline, so the call blocks
        // until an answer for this process arrives.
        m_waitingPrompts.insert(*pid);
        m_promptsChanged.wakeAll();
        while (!m_givenAnswers.contains(*pid))
            m_promptsChanged.wait(&m_mutex);
        m_waitingPrompts.remove(*pid);
        allow = m_givenAnswers.take(*pid);
    }
    // The answer becomes the stored state, so later sends and checks pass or fail without another
    // prompt.
    m_automation.insert(*pid, allow ? Automation::granted : Automation::refused);
    return allow ? noErr : errAEEventNotPermitted;
}

void SimAppleEvents::addTarget(ProcessID pid, std::shared_ptr<SimAppleEventTarget> target)
{
    QMutexLocker lock(&m_mutex);
    m_targets.insert(pid, std::move(target));
}

void SimAppleEvents::setAutomation(ProcessID pid, Automation state)
{
    QMutexLocker lock(&m_mutex);
    m_automation.insert(pid, state);
}

SimAppleEvents::Automation SimAppleEvents::automation(ProcessID pid) const
{
    QMutexLocker lock(&m_mutex);
    return m_automation.value(pid, Automation::granted);
}

void SimAppleEvents::setConsentAnswer(ProcessID pid, std::optional<bool> allow)
{
    QMutexLocker lock(&m_mutex);
    if (allow)
        m_presetAnswers.insert(pid, *allow);
    else
        m_presetAnswers.remove(pid);
}

// Returns true once a prompt for `pid` is waiting. After the deadline it checks once more, so a
// prompt that arrived at the last moment still counts.
bool SimAppleEvents::waitForConsentPrompt(ProcessID pid, int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_waitingPrompts.contains(pid))
        if (!m_promptsChanged.wait(&m_mutex, deadline))
            return m_waitingPrompts.contains(pid);
    return true;
}

void SimAppleEvents::answerConsentPrompt(ProcessID pid, bool allow)
{
    QMutexLocker lock(&m_mutex);
    // An answer given before any prompt stays stored and is taken by the next prompt for this
    // process.
    m_givenAnswers.insert(pid, allow);
    m_promptsChanged.wakeAll();
}

void SimAppleEvents::setSendError(ProcessID pid, OSStatus status)
{
    QMutexLocker lock(&m_mutex);
    // Passing `noErr` clears the injected error, and sends go through the normal checks again.
    if (status == noErr)
        m_sendErrors.remove(pid);
    else
        m_sendErrors.insert(pid, status);
}

void SimAppleEvents::enqueueReply(ProcessID pid, const Event& reply)
{
    QMutexLocker lock(&m_mutex);
    // Replies queue up per process and are used one per send, in the order they were added.
    m_cannedReplies[pid].append(reply);
}

void SimAppleEvents::setReplyDelay(ProcessID pid, double seconds)
{
    QMutexLocker lock(&m_mutex);
    // Zero or a negative delay removes the entry, so sends for that process never time out.
    if (seconds > 0)
        m_replyDelays.insert(pid, seconds);
    else
        m_replyDelays.remove(pid);
}

} // namespace quillora::sim
