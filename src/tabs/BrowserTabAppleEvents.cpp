/*
 * Turns object specifiers into core-suite Apple events for one browser process and checks the
 * replies. The static builders nest specifiers, such as a tab inside a window inside the
 * application's null container. `makeEvent` wraps one specifier and an optional value, and `send`
 * posts the event through the shared `AppleEvents`. It turns every failure into a
 * `BrowserTabScriptingError` and returns only a checked direct object.
 */
#include "tabs/BrowserTabAppleEvents.h"

namespace quillora {

using platform::AppleEvents;
using platform::fourCharCode;
using Descriptor = BrowserTabAppleEvents::Descriptor;

BrowserTabAppleEvents::BrowserTabAppleEvents(AppleEvents& appleEvents, platform::ProcessID processID)
    : m_appleEvents(&appleEvents),
      m_processID(processID)
{ }

AppleEvents::Event BrowserTabAppleEvents::makeEvent(quint32 eventID, const Descriptor& object,
                                                    const std::optional<Descriptor>& value) const
{
    AppleEvents::Event event;
    event.eventClass = fourCharCode("core");
    event.eventID = eventID;
    // Addressed by process id, so the event reaches this one running browser, not any copy of the
    // application.
    event.target = Descriptor::processIDTarget(m_processID);
    event.returnID = AppleEvents::autoGenerateReturnID;
    event.transactionID = AppleEvents::anyTransactionID;
    event.setParameter(fourCharCode("----"), object);
    if (value)
        event.setParameter(fourCharCode("data"), *value);
    return event;
}

Descriptor BrowserTabAppleEvents::send(quint32 eventID, const Descriptor& object,
                                       const std::optional<Descriptor>& value) const
{
    const auto result = m_appleEvents->send(makeEvent(eventID, object, value), sendMode, timeoutSeconds);
    // A failed send or timeout throws here, before any reply is read.
    if (result.status != AppleEvents::noErr)
        throw BrowserTabScriptingError::fromAppleEventError(result.status);
    // A reply can carry an error even when the send itself succeeded, so "errn" is checked
    // separately.
    if (const auto errorNumber = result.reply.parameter(fourCharCode("errn"))) {
        // The reply names an error; one that does not even read as a number is no success either.
        const auto number = errorNumber->int32Value();
        if (!number)
            throw BrowserTabScriptingError::failed(AppleEvents::errAECoercionFail);
        // An "errn" of zero counts as success.
        if (*number != AppleEvents::noErr)
            throw BrowserTabScriptingError::fromAppleEventError(*number);
    }
    // A missing direct object becomes the null descriptor, so callers test for a value rather than
    // catching an error.
    auto directObject = result.reply.parameter(fourCharCode("----")).value_or(Descriptor::null());
    // The depth limit is checked before any caller walks the value.
    if (directObject.depth() > maximumReplyDepth)
        throw BrowserTabScriptingError::failed(AppleEvents::errAECoercionFail);
    return directObject;
}

Descriptor BrowserTabAppleEvents::object(quint32 desiredClass, quint32 keyForm, const Descriptor& keyData,
                                         const Descriptor& container)
{
    return Descriptor::objectSpecifier(desiredClass, keyForm, keyData, container);
}

Descriptor BrowserTabAppleEvents::property(quint32 propertyCode, const Descriptor& container)
{
    // A property is itself an object specifier, of class "prop", selected by form "prop" with the
    // property's code as key data.
    return object(fourCharCode("prop"), fourCharCode("prop"), Descriptor::typeCode(propertyCode), container);
}

Descriptor BrowserTabAppleEvents::all(quint32 desiredClass, const Descriptor& container)
{
    // The index form with the absolute ordinal "all " selects every element, so reading one
    // property through it yields a list.
    return object(desiredClass, fourCharCode("indx"), Descriptor::absoluteOrdinal(fourCharCode("all ")), container);
}

Descriptor BrowserTabAppleEvents::window(qint32 position)
{
    // The null container stands for the application, so window specifiers are always top level.
    return object(fourCharCode("cwin"), fourCharCode("indx"), Descriptor::int32(position), Descriptor::null());
}

Descriptor BrowserTabAppleEvents::windowWithID(qint32 id)
{
    // The key form code keeps two trailing spaces because a four-character code needs exactly four
    // characters.
    return object(fourCharCode("cwin"), fourCharCode("ID  "), Descriptor::int32(id), Descriptor::null());
}

Descriptor BrowserTabAppleEvents::tab(quint32 tabClass, qint32 position, const Descriptor& window)
{
    // Tabs use the browser's own class code, so the same builder serves both scripting families.
    return object(tabClass, fourCharCode("indx"), Descriptor::int32(position), window);
}

Descriptor BrowserTabAppleEvents::everyWindow()
{
    return all(fourCharCode("cwin"), Descriptor::null());
}

Descriptor BrowserTabAppleEvents::everyTab(quint32 tabClass, const Descriptor& window)
{
    return all(tabClass, window);
}

} // namespace quillora
