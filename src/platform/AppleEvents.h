#pragma once

#include "platform/AppleEventDescriptor.h"
#include "platform/FourCharCode.h"

#include <QtGlobal>

namespace quillora::platform {

/// Apple events to other applications: sending an event and waiting for its reply, and the
/// Automation permission for a target. Events are built only from typed descriptors (never from
/// script text), so nothing another application reports can change what is sent.
///
/// Both calls block the calling thread (a scripting queue, never the main thread) until the reply,
/// the time-out or the user's answer; they may be called from any thread.
class AppleEvents {
public:
    virtual ~AppleEvents() = default;

    static constexpr OSStatus noErr = 0;
    static constexpr OSStatus procNotFound = -600; ///< no such process
    static constexpr OSStatus connectionInvalid = -609; ///< the process cannot be reached
    static constexpr OSStatus errAECoercionFail = -1700;
    static constexpr OSStatus errAEEventNotHandled = -1708;
    static constexpr OSStatus errAETimeout = -1712;
    static constexpr OSStatus errAEParamMissed = -1715;
    static constexpr OSStatus errAENoSuchObject = -1728;
    static constexpr OSStatus errAEEventNotPermitted = -1743; ///< Automation of the target refused
    static constexpr OSStatus errAEEventWouldRequireUserConsent = -1744; ///< Automation not yet asked
    static constexpr OSStatus errAEWriteDenied = -10006;

    /// Send-mode bits.
    static constexpr qint32 waitReply = 0x03;
    static constexpr qint32 neverInteract = 0x10;

    static constexpr qint16 autoGenerateReturnID = -1;
    static constexpr qint32 anyTransactionID = 0;
    /// Event class and ID that stand for every event in the Automation test.
    static constexpr quint32 wildCard = fourCharCode("****");

    /// One event, or a reply (class "aevt", ID "ansr"). The parameters are a record keyed by
    /// keyword ("----" the direct object, "data", and "errn" in a reply).
    struct Event {
        quint32 eventClass = 0;
        quint32 eventID = 0;
        AppleEventDescriptor target;
        qint16 returnID = autoGenerateReturnID;
        qint32 transactionID = anyTransactionID;
        AppleEventDescriptor parameters = AppleEventDescriptor::record();

        std::optional<AppleEventDescriptor> parameter(quint32 keyword) const { return parameters.parameter(keyword); }
        void setParameter(quint32 keyword, const AppleEventDescriptor& value)
        {
            parameters.setParameter(keyword, value);
        }
        bool operator==(const Event&) const = default;
    };

    /// What a send ended with: `status` is noErr and `reply` holds the reply, or `status` is the
    /// system's error number (no such process, connection invalid, time-out, Automation refused or
    /// consent required) and there is no reply.
    struct SendResult {
        OSStatus status = noErr;
        Event reply;
    };

    /// Sends `event` to its target with `sendMode` (bits above) and waits at most `timeoutSeconds`
    /// for the reply. A reply may still report the target's own error under "errn".
    virtual SendResult send(const Event& event, qint32 sendMode, double timeoutSeconds) = 0;

    /// Whether this program may send events of `eventClass` and `eventID` (or the wild card) to
    /// `target`: noErr when allowed, errAEEventNotPermitted when refused,
    /// errAEEventWouldRequireUserConsent when the user was never asked and `askUserIfNeeded` is
    /// false, procNotFound when the target is gone. With `askUserIfNeeded` the system may show its
    /// consent prompt, and the call waits for the user's answer.
    virtual OSStatus determinePermissionToAutomateTarget(const AppleEventDescriptor& target, quint32 eventClass,
                                                         quint32 eventID, bool askUserIfNeeded) = 0;
};

} // namespace quillora::platform
