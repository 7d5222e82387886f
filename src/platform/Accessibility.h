#pragma once

#include "platform/AccessibilityElement.h"
#include "platform/Types.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace quillora::platform {

/// Result codes of the Accessibility calls, with the system's values.
enum class AccessibilityError : int {
    Success = 0,
    Failure = -25200,
    IllegalArgument = -25201,
    InvalidUIElement = -25202,
    CannotComplete = -25204, ///< also what a call answers when the application did not reply in time
    AttributeUnsupported = -25205,
    ActionUnsupported = -25206,
    NotImplemented = -25208,
    NotificationUnsupported = -25207, ///< the application does not send that notification
    APIDisabled = -25211, ///< this process is not trusted for Accessibility
    NoValue = -25212,
};

/// The Accessibility interface to other applications' user interfaces.
///
/// Every call is a synchronous message to the element's application: it blocks the calling
/// thread until the application answers or the messaging time-out passes. All calls may be made
/// from any thread.
///
/// Attribute values cross as QVariant:
/// - text: QString; Boolean: bool; number: int, qint64 or double;
/// - an element: AccessibilityElement; an array: QVariantList (of elements, usually);
/// - the Accessibility value objects: a point as QPointF, a size as QSizeF, a rectangle as QRectF
///   (positions and frames in global display coordinates, top-left origin, y down).
/// What an application answers is outside input: any attribute may hold any of these types.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    /// The element of the application with that process (AXUIElementCreateApplication). Always
    /// gives a handle; whether the application answers shows when it is asked something.
    virtual AccessibilityElement createApplication(ProcessID pid) = 0;

    /// The system-wide element (AXUIElementCreateSystemWide); its messaging time-out is the
    /// default for every element.
    virtual AccessibilityElement createSystemWide() = 0;

    /// AXUIElementCopyAttributeValue: `value` is set only on success.
    virtual AccessibilityError copyAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                                  QVariant* value) = 0;

    /// AXUIElementSetAttributeValue.
    virtual AccessibilityError setAttributeValue(const AccessibilityElement& element, const QString& attribute,
                                                 const QVariant& value) = 0;

    /// AXUIElementPerformAction ("AXRaise", "AXPress", ...).
    virtual AccessibilityError performAction(const AccessibilityElement& element, const QString& action) = 0;

    /// AXUIElementSetMessagingTimeout: how long a call to this element (or, for the system-wide
    /// element, to every element without its own time-out) waits for the application's answer
    /// before it gives up with `CannotComplete`. Seconds; 0 restores the system default.
    virtual AccessibilityError setMessagingTimeout(const AccessibilityElement& element, float seconds) = 0;

    /// The private call that asks a window element for its window-server number. Not every system
    /// has it: the result is an empty function when the symbol cannot be found. The function
    /// writes the number on success; the number may be 0, which means none.
    using WindowNumberLookup = std::function<AccessibilityError(const AccessibilityElement& window, quint32* number)>;
    virtual WindowNumberLookup lookUpWindowNumberFunction() = 0;

    // Observers (AXObserver): notifications an application sends about its own elements. Unlike
    // the calls above, observers belong to the main thread: they are made, registered, attached
    // and released there, and their callbacks run there while they are attached.

    /// An observer; 0 is none.
    using ObserverRef = quint64;
    /// What an observer calls for each notification: the observer, the element the
    /// notification is about, its name, and the reference value given at registration (not
    /// retained: whoever registers it keeps it valid until the observer is released).
    using ObserverCallback = void (*)(ObserverRef observer, const AccessibilityElement& element,
                                      const QString& notification, void* refcon);

    /// AXObserverCreate: an observer of the notifications of process `pid`, calling `callback`.
    /// `observer` is set only on success; creation may fail (the process is gone, the system
    /// refuses).
    virtual AccessibilityError createObserver(ProcessID pid, ObserverCallback callback, ObserverRef* observer) = 0;

    /// AXObserverAddNotification: asks for `notification` ("AXWindowCreated", ...) about
    /// `element`, an element of the observer's process. The application may reject it
    /// (`NotificationUnsupported`, `CannotComplete`), and nothing is sent then.
    virtual AccessibilityError addNotification(ObserverRef observer, const AccessibilityElement& element,
                                               const QString& notification, void* refcon) = 0;

    /// Adds the observer's run-loop source to the main run loop in the common modes, so that its
    /// callback runs on the main thread, menus tracking or not; removing it stops the callbacks.
    /// Unknown observers are ignored.
    virtual void addObserverToMainRunLoop(ObserverRef observer) = 0;
    virtual void removeObserverFromMainRunLoop(ObserverRef observer) = 0;

    /// Releases the observer with all its registrations; it never calls back again. Unknown
    /// observers are ignored.
    virtual void releaseObserver(ObserverRef observer) = 0;
};

} // namespace quillora::platform
