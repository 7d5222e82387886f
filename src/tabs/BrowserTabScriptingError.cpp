/*
 * errAEEventNotPermitted and errAEEventWouldRequireUserConsent give automationDenied, procNotFound
 * and connectionInvalid give notRunning, and any other number gives failed with that number kept.
 */
#include "tabs/BrowserTabScriptingError.h"

#include "platform/AppleEvents.h"

namespace quillora {

BrowserTabScriptingError BrowserTabScriptingError::fromAppleEventError(int code)
{
    using platform::AppleEvents;
    switch (code) {
    case AppleEvents::errAEEventNotPermitted:
    case AppleEvents::errAEEventWouldRequireUserConsent:
        return automationDenied();
    case AppleEvents::procNotFound:
    case AppleEvents::connectionInvalid:
        return notRunning();
    default:
        return failed(code);
    }
}

} // namespace quillora
