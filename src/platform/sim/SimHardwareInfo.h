#pragma once

#include "platform/HardwareInfo.h"

#include <QHash>
#include <QPair>

namespace quillora::sim {

/// The machine of the simulated desktop. It starts knowing nothing (no system values, no
/// registry entries); a scenario sets what the reads return.
class SimHardwareInfo final : public platform::HardwareInfo {
public:
    std::optional<QByteArray> systemValue(const QByteArray& name) override;
    std::optional<platform::RegistryProperty> registryProperty(const QString& serviceClass,
                                                               const QString& key) override;

    // Scenario API.
    /// The bytes a read of `name` finds (empty: the value has size 0); none makes the read fail.
    void setSystemValue(const QByteArray& name, std::optional<QByteArray> bytes);
    /// The model identifier as the kernel stores it: the text's UTF-8 bytes and a zero byte.
    void setModelIdentifier(const QString& identifier);
    /// Adds the registry entry of class `serviceClass` when missing and gives it `key` = `value`
    /// (none: the entry exists without that property).
    void setRegistryProperty(const QString& serviceClass, const QString& key,
                             std::optional<platform::RegistryProperty> value);
    /// The platform expert's model number, as `value`.
    void setModelNumber(std::optional<platform::RegistryProperty> value);

private:
    QHash<QByteArray, std::optional<QByteArray>> m_systemValues;
    QHash<QString, QHash<QString, platform::RegistryProperty>> m_registry;
};

} // namespace quillora::sim
