#include "platform/AppleEventDescriptor.h"

#include <cstring>
#include <limits>

namespace quillora::platform {

namespace {

template <typename T>
QByteArray hostBytes(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

/// The value of `data` when it is exactly the size of T; a short or long payload is no value.
template <typename T>
std::optional<T> fromHostBytes(const QByteArray& data)
{
    if (data.size() != qsizetype(sizeof(T)))
        return std::nullopt;
    T value;
    std::memcpy(&value, data.constData(), sizeof(T));
    return value;
}

std::optional<qint32> fitting(qint64 value)
{
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace

AppleEventDescriptor AppleEventDescriptor::typeCode(quint32 code)
{
    return fromData(typeType, hostBytes(code));
}

AppleEventDescriptor AppleEventDescriptor::enumCode(quint32 code)
{
    return fromData(typeEnumerated, hostBytes(code));
}

AppleEventDescriptor AppleEventDescriptor::int32(qint32 value)
{
    return fromData(typeSInt32, hostBytes(value));
}

AppleEventDescriptor AppleEventDescriptor::boolean(bool value)
{
    return fromData(typeBoolean, QByteArray(1, value ? 1 : 0));
}

AppleEventDescriptor AppleEventDescriptor::text(const QString& value)
{
    return fromData(typeUnicodeText, QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2));
}

AppleEventDescriptor AppleEventDescriptor::absoluteOrdinal(quint32 ordinal)
{
    return fromData(typeAbsoluteOrdinal, hostBytes(ordinal));
}

AppleEventDescriptor AppleEventDescriptor::processIDTarget(ProcessID processID)
{
    return fromData(typeKernelProcessID, hostBytes(processID));
}

AppleEventDescriptor AppleEventDescriptor::fromData(quint32 type, const QByteArray& data)
{
    AppleEventDescriptor d;
    d.m_type = type;
    d.m_data = data;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::list(std::vector<AppleEventDescriptor> items)
{
    AppleEventDescriptor d;
    d.m_kind = Kind::list;
    d.m_type = typeList;
    d.m_items = std::move(items);
    return d;
}

AppleEventDescriptor AppleEventDescriptor::record()
{
    AppleEventDescriptor d;
    d.m_kind = Kind::record;
    d.m_type = typeRecord;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::objectSpecifier(quint32 desiredClass, quint32 keyForm,
                                                           const AppleEventDescriptor& keyData,
                                                           const AppleEventDescriptor& container)
{
    AppleEventDescriptor specifier = record();
    specifier.setParameter(fourCharCode("want"), typeCode(desiredClass));
    specifier.setParameter(fourCharCode("form"), enumCode(keyForm));
    specifier.setParameter(fourCharCode("seld"), keyData);
    specifier.setParameter(fourCharCode("from"), container);
    specifier.m_type = typeObjectSpecifier;
    return specifier;
}

void AppleEventDescriptor::setParameter(quint32 keyword, const AppleEventDescriptor& value)
{
    if (m_kind != Kind::record)
        return;
    for (auto& field : m_fields) {
        if (field.keyword == keyword) {
            field.value = value;
            return;
        }
    }
    m_fields.push_back({keyword, value});
}

int AppleEventDescriptor::numberOfItems() const
{
    switch (m_kind) {
    case Kind::list:
        return int(m_items.size());
    case Kind::record:
        return int(m_fields.size());
    case Kind::data:
        break;
    }
    return 0;
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::item(int index) const
{
    if (index < 1 || index > numberOfItems())
        return std::nullopt;
    if (m_kind == Kind::list)
        return m_items[size_t(index - 1)];
    return m_fields[size_t(index - 1)].value;
}

std::optional<quint32> AppleEventDescriptor::keywordAt(int index) const
{
    if (m_kind != Kind::record || index < 1 || index > numberOfItems())
        return std::nullopt;
    return m_fields[size_t(index - 1)].keyword;
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::parameter(quint32 keyword) const
{
    for (const auto& field : m_fields)
        if (field.keyword == keyword)
            return field.value;
    return std::nullopt;
}

std::optional<qint64> AppleEventDescriptor::integerValue() const
{
    if (m_kind != Kind::data)
        return std::nullopt;
    switch (m_type) {
    case typeSInt16:
        if (const auto v = fromHostBytes<qint16>(m_data))
            return *v;
        return std::nullopt;
    case typeSInt32:
        if (const auto v = fromHostBytes<qint32>(m_data))
            return *v;
        return std::nullopt;
    case typeSInt64:
        return fromHostBytes<qint64>(m_data);
    default:
        return std::nullopt;
    }
}

std::optional<QString> AppleEventDescriptor::stringValue() const
{
    if (m_kind != Kind::data)
        return std::nullopt;
    switch (m_type) {
    case typeUnicodeText: {
        if (m_data.size() % 2 != 0)
            return std::nullopt;
        QString text(reinterpret_cast<const QChar*>(m_data.constData()), m_data.size() / 2);
        // Text from another process may carry a byte-order mark; a swapped one means the other
        // byte order.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        else if (text.startsWith(QChar(0xFFFE))) {
            for (auto& c : text)
                c = QChar(quint16((c.unicode() << 8) | (c.unicode() >> 8)));
            text.remove(0, 1);
        }
        return text;
    }
    case typeUTF8Text:
        return QString::fromUtf8(m_data);
    default:
        if (const auto v = integerValue())
            return QString::number(*v);
        return std::nullopt;
    }
}

std::optional<qint32> AppleEventDescriptor::int32Value() const
{
    if (const auto v = integerValue())
        return fitting(*v);
    if (m_type == typeUnicodeText || m_type == typeUTF8Text) {
        const auto text = stringValue();
        if (!text)
            return std::nullopt;
        bool ok = false;
        const qint64 v = text->trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return fitting(v);
    }
    return std::nullopt;
}

std::optional<bool> AppleEventDescriptor::booleanValue() const
{
    if (m_kind != Kind::data)
        return std::nullopt;
    switch (m_type) {
    case typeBoolean:
        if (m_data.size() != 1)
            return std::nullopt;
        return m_data.at(0) != 0;
    case typeTrue:
        return true;
    case typeFalse:
        return false;
    case typeEnumerated: {
        const auto code = typeCodeValue();
        if (code == typeTrue)
            return true;
        if (code == typeFalse)
            return false;
        return std::nullopt;
    }
    default:
        if (const auto v = integerValue(); v && (*v == 0 || *v == 1))
            return *v == 1;
        return std::nullopt;
    }
}

std::optional<quint32> AppleEventDescriptor::typeCodeValue() const
{
    if (m_kind != Kind::data || (m_type != typeType && m_type != typeEnumerated && m_type != typeAbsoluteOrdinal))
        return std::nullopt;
    return fromHostBytes<quint32>(m_data);
}

std::optional<ProcessID> AppleEventDescriptor::processIDValue() const
{
    if (m_kind != Kind::data || m_type != typeKernelProcessID)
        return std::nullopt;
    return fromHostBytes<ProcessID>(m_data);
}

bool AppleEventDescriptor::operator==(const AppleEventDescriptor& other) const
{
    return m_kind == other.m_kind && m_type == other.m_type && m_data == other.m_data && m_items == other.m_items
        && m_fields == other.m_fields;
}

} // namespace quillora::platform
