#pragma once

#include <QPointF>
#include <QtGlobal>

#include <optional>

namespace quillora::platform {

/// Synthetic system-defined events (the keyboard's brightness, volume and media keys) posted to
/// the HID event tap, where the system handles them like the keys themselves.
///
/// Both calls may be made from any thread.
class MediaKeys {
public:
    virtual ~MediaKeys() = default;

    /// Event type of a system-defined event, and its subtype for the auxiliary control buttons.
    static constexpr quint32 systemDefinedType = 14;
    static constexpr qint16 auxiliaryControlButtons = 8;

    /// The fields of one system-defined event as the program describes it.
    struct SystemDefinedEvent {
        quint32 type = systemDefinedType;
        QPointF location;
        quint64 modifierFlags = 0;
        double timestamp = 0;
        qint64 windowNumber = 0;
        qint16 subtype = 0;
        qint64 data1 = 0;
        qint64 data2 = 0;

        bool operator==(const SystemDefinedEvent&) const = default;
    };

    /// The event the system makes of `description`, ready to post; none when it cannot make one.
    virtual std::optional<SystemDefinedEvent> makeEvent(const SystemDefinedEvent& description) const = 0;
    /// Posts `event` (one `makeEvent` returned) to the HID event tap. Reports nothing.
    virtual void postToHIDTap(const SystemDefinedEvent& event) = 0;
};

} // namespace quillora::platform
