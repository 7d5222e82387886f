#include "platform/sim/SimHardwareInfo.h"

namespace quillora::sim {

std::optional<QByteArray> SimHardwareInfo::systemValue(const QByteArray& name)
{
    const auto value = m_systemValues.value(name);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<platform::RegistryProperty> SimHardwareInfo::registryProperty(const QString& serviceClass,
                                                                            const QString& key)
{
    const auto entry = m_registry.constFind(serviceClass);
    if (entry == m_registry.cend())
        return std::nullopt;
    const auto property = entry->constFind(key);
    if (property == entry->cend())
        return std::nullopt;
    return *property;
}

void SimHardwareInfo::setSystemValue(const QByteArray& name, std::optional<QByteArray> bytes)
{
    m_systemValues.insert(name, std::move(bytes));
}

void SimHardwareInfo::setModelIdentifier(const QString& identifier)
{
    QByteArray bytes = identifier.toUtf8();
    bytes.append('\0');
    setSystemValue(modelSystemValue, bytes);
}

void SimHardwareInfo::setRegistryProperty(const QString& serviceClass, const QString& key,
                                          std::optional<platform::RegistryProperty> value)
{
    auto& entry = m_registry[serviceClass];
    if (value)
        entry.insert(key, *value);
    else
        entry.remove(key);
}

void SimHardwareInfo::setModelNumber(std::optional<platform::RegistryProperty> value)
{
    setRegistryProperty(QString::fromLatin1(platformExpertClass), QString::fromLatin1(modelNumberProperty),
                        std::move(value));
}

} // namespace quillora::sim
