#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillora::platform {

/// A property of a hardware registry entry as the registry hands it over: raw data, a text, or
/// a value of some other type (a number, a dictionary, ...), which callers treat as unreadable.
struct RegistryProperty {
    enum class Type { data, text, other };

    Type type = Type::other;
    /// The bytes of a `data` property.
    QByteArray data;
    /// The text of a `text` property.
    QString text;

    static RegistryProperty fromData(const QByteArray& bytes) { return {Type::data, bytes, {}}; }
    static RegistryProperty fromText(const QString& text) { return {Type::text, {}, text}; }

    bool operator==(const RegistryProperty&) const = default;
};

/// What the machine says about itself: kernel system values and the hardware registry. Reads
/// only; nothing is cached, each call asks again. Main thread.
class HardwareInfo {
public:
    /// The name of the system value that holds the Mac's model identifier ("Mac15,6").
    static constexpr const char* modelSystemValue = "hw.model";
    /// The registry class of the machine's platform expert, which carries the model number.
    static constexpr const char* platformExpertClass = "IOPlatformExpertDevice";
    /// The platform expert's property with the model number (the part number on the box).
    static constexpr const char* modelNumberProperty = "model-number";

    virtual ~HardwareInfo() = default;

    /// The system value called `name`, as the kernel reports it: a buffer of the size the kernel
    /// gives, zero-filled and then written, so a text usually ends in a zero byte (and may hold
    /// anything, it is not decoded). None when the value's size is 0 or the read fails.
    virtual std::optional<QByteArray> systemValue(const QByteArray& name) = 0;

    /// The property `key` of the first registry entry of class `serviceClass`. None when there
    /// is no such entry or the entry has no such property. The backend releases the entry.
    virtual std::optional<RegistryProperty> registryProperty(const QString& serviceClass, const QString& key) = 0;
};

} // namespace quillora::platform
