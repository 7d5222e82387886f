#pragma once

#include "platform/AppleEvents.h"
#include "tabs/BrowserTabScriptingError.h"

#include <optional>

namespace quillora {

/// Raw Apple events of the core suite ("getd", "setd", "clos") to one browser process, with object
/// specifiers built by hand: no script text is ever built, so a title, address or id a browser
/// reports cannot change what is sent. A small value bound to the browser's process; copy it
/// freely.
///
/// `send` blocks for up to 30 seconds per event, so it runs only on the scripting queue, never on
/// the main thread.
class BrowserTabAppleEvents {
public:
    using Descriptor = platform::AppleEventDescriptor;

    /// Send options: wait for the reply, never interact with the user.
    static constexpr qint32 sendMode = platform::AppleEvents::waitReply | platform::AppleEvents::neverInteract;
    static constexpr double timeoutSeconds = 30.0;
    /// The deepest reply value read: what the program asks nests two or three levels, and a
    /// browser that answers deeper is answering something else.
    static constexpr int maximumReplyDepth = 64;

    BrowserTabAppleEvents(platform::AppleEvents& appleEvents, platform::ProcessID processID);

    platform::ProcessID processID() const { return m_processID; }

    /// An event of class "core" and `eventID` to the browser's process (return ID -1, transaction
    /// ID 0), with `object` as its direct object "----" and `value`, when given, under "data".
    platform::AppleEvents::Event makeEvent(quint32 eventID, const Descriptor& object,
                                           const std::optional<Descriptor>& value = std::nullopt) const;

    /// Sends the event of `makeEvent` and waits for the reply. Returns the reply's direct object,
    /// or the null descriptor when it has none (a reply without a value is not an error).
    /// Throws `BrowserTabScriptingError` when the send fails or the reply carries a non-zero "errn";
    /// an "errn" that does not read as a number, and a value nested deeper than
    /// `maximumReplyDepth`, count as failures too (-1700, a value of an unexpected shape).
    Descriptor send(quint32 eventID, const Descriptor& object,
                    const std::optional<Descriptor>& value = std::nullopt) const;

    /// The object specifier of the element of `desiredClass` selected by `keyForm` and `keyData` in
    /// `container` (the null descriptor for the application).
    static Descriptor object(quint32 desiredClass, quint32 keyForm, const Descriptor& keyData,
                             const Descriptor& container);
    /// The property `propertyCode` of `container`.
    static Descriptor property(quint32 propertyCode, const Descriptor& container);
    /// Every element of `desiredClass` in `container`: a read of one of its properties answers one
    /// value per element.
    static Descriptor all(quint32 desiredClass, const Descriptor& container);

    /// A window by its front-to-back position (1 is the front window).
    static Descriptor window(qint32 position);
    /// A window by its scripting id.
    static Descriptor windowWithID(qint32 id);
    /// A tab ("CrTb" or "bTab") by its 1-based position in `window`.
    static Descriptor tab(quint32 tabClass, qint32 position, const Descriptor& window);
    static Descriptor everyWindow();
    static Descriptor everyTab(quint32 tabClass, const Descriptor& window);

private:
    platform::AppleEvents* m_appleEvents;
    platform::ProcessID m_processID;
};

} // namespace quillora
