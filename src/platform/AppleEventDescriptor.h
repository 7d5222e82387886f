#pragma once

#include "platform/FourCharCode.h"
#include "platform/Types.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace quillora::platform {

/// One Apple-event descriptor as a plain value, so that events can cross the platform layer and the
/// simulated desktop can read them: a type code with bytes, a list of descriptors, or a record of
/// descriptors keyed by four-character codes (an object specifier is a record of type "obj ").
/// Numbers are held in the host's byte order, as the event manager holds them.
///
/// The reads follow the event manager's standard coercions for the types applications answer with
/// (Unicode, UTF-8 and Mac OS Roman text, signed and unsigned integers, reals, Booleans); anything
/// else, and data of the wrong size for its type, reads as no value. Replies come from other
/// processes, so no read trusts a size or a type.
///
/// The items of a list or record are shared between copies and copied only when a copy is changed,
/// and a descriptor frees its nesting one level at a time: copying, comparing and freeing never
/// recurse, so no reply, however deeply it nests, can exhaust the stack. `depth` tells how deeply
/// a value nests, for readers that bound what they accept.
class AppleEventDescriptor {
public:
    static constexpr quint32 typeNull = fourCharCode("null");
    static constexpr quint32 typeList = fourCharCode("list");
    static constexpr quint32 typeRecord = fourCharCode("reco");
    static constexpr quint32 typeObjectSpecifier = fourCharCode("obj ");
    static constexpr quint32 typeType = fourCharCode("type");
    static constexpr quint32 typeEnumerated = fourCharCode("enum");
    static constexpr quint32 typeAbsoluteOrdinal = fourCharCode("abso");
    static constexpr quint32 typeSInt16 = fourCharCode("shor");
    static constexpr quint32 typeSInt32 = fourCharCode("long");
    static constexpr quint32 typeSInt64 = fourCharCode("comp");
    static constexpr quint32 typeUInt16 = fourCharCode("ushr");
    static constexpr quint32 typeUInt32 = fourCharCode("magn");
    static constexpr quint32 typeUInt64 = fourCharCode("ucom");
    static constexpr quint32 typeIEEE32BitFloatingPoint = fourCharCode("sing");
    static constexpr quint32 typeIEEE64BitFloatingPoint = fourCharCode("doub");
    static constexpr quint32 typeBoolean = fourCharCode("bool");
    static constexpr quint32 typeTrue = fourCharCode("true");
    static constexpr quint32 typeFalse = fourCharCode("fals");
    static constexpr quint32 typeUnicodeText = fourCharCode("utxt");
    static constexpr quint32 typeUTF8Text = fourCharCode("utf8");
    /// Text in the system's script encoding, Mac OS Roman.
    static constexpr quint32 typeChar = fourCharCode("TEXT");
    static constexpr quint32 typeKernelProcessID = fourCharCode("kpid");
    static constexpr quint32 typeQDRectangle = fourCharCode("qdrt");

    /// The null descriptor.
    AppleEventDescriptor() = default;
    AppleEventDescriptor(const AppleEventDescriptor&) = default;
    AppleEventDescriptor& operator=(const AppleEventDescriptor&) = default;
    /// Leaves `other` the null descriptor.
    AppleEventDescriptor(AppleEventDescriptor&& other) noexcept;
    AppleEventDescriptor& operator=(AppleEventDescriptor&& other) noexcept;
    ~AppleEventDescriptor() = default;

    static AppleEventDescriptor null() { return {}; }
    /// A type code ("type").
    static AppleEventDescriptor typeCode(quint32 code);
    /// An enumerated value ("enum").
    static AppleEventDescriptor enumCode(quint32 code);
    static AppleEventDescriptor int32(qint32 value);
    static AppleEventDescriptor boolean(bool value);
    /// Unicode text ("utxt", UTF-16 in host byte order).
    static AppleEventDescriptor text(const QString& value);
    /// An absolute ordinal ("abso") holding `ordinal`, such as "all ".
    static AppleEventDescriptor absoluteOrdinal(quint32 ordinal);
    /// The target of an event sent to a process by its identifier ("kpid").
    static AppleEventDescriptor processIDTarget(ProcessID processID);
    /// Any type with raw bytes, as they came.
    static AppleEventDescriptor fromData(quint32 type, const QByteArray& data);
    static AppleEventDescriptor list(std::vector<AppleEventDescriptor> items = {});
    /// An empty record ("reco").
    static AppleEventDescriptor record();
    /// An object specifier: a record of "want" (a type code of `desiredClass`), "form" (an
    /// enumerated `keyForm`), "seld" (`keyData`) and "from" (`container`; the null descriptor
    /// stands for the application), in that order, coerced to "obj ".
    static AppleEventDescriptor objectSpecifier(quint32 desiredClass, quint32 keyForm,
                                                const AppleEventDescriptor& keyData,
                                                const AppleEventDescriptor& container);

    quint32 descriptorType() const { return m_type; }
    /// The bytes of a plain descriptor; empty for lists and records.
    QByteArray data() const { return m_data; }
    bool isList() const { return m_kind == Kind::list; }
    /// Records and the record types coerced from them ("obj ").
    bool isRecord() const { return m_kind == Kind::record; }
    /// How deeply lists and records nest: 0 for a plain value, 1 for a list or record of plain
    /// values, one more for each level inside.
    int depth() const;

    /// Puts `value` under `keyword` of a record: an existing keyword keeps its place and takes the
    /// new value, a new one goes last. Does nothing on a descriptor that is not a record.
    void setParameter(quint32 keyword, const AppleEventDescriptor& value);

    /// The items of a list or the fields of a record; 0 for anything else.
    int numberOfItems() const;
    /// Item `index` (1-based) of a list, or the value of the field at `index` of a record.
    std::optional<AppleEventDescriptor> item(int index) const;
    /// The keyword of the field at `index` (1-based) of a record.
    std::optional<quint32> keywordAt(int index) const;
    /// The value under `keyword` of a record.
    std::optional<AppleEventDescriptor> parameter(quint32 keyword) const;

    /// Text: Unicode, UTF-8 or Mac OS Roman text as it stands, integers as decimal text.
    std::optional<QString> stringValue() const;
    /// A 32-bit integer: integers that fit, reals that are whole and fit, and text holding a
    /// decimal integer that fits.
    std::optional<qint32> int32Value() const;
    /// A Boolean: "bool", "true" and "fals", the enumerated "true" and "fals", and the integers 0
    /// and 1.
    std::optional<bool> booleanValue() const;
    /// The code held by a "type", "enum" or "abso" descriptor.
    std::optional<quint32> typeCodeValue() const;
    /// The process identifier of a "kpid" target.
    std::optional<ProcessID> processIDValue() const;

    bool operator==(const AppleEventDescriptor& other) const;

private:
    enum class Kind { data, list, record };
    struct Field;
    struct Items;

    std::optional<qint64> integerValue() const;
    std::optional<double> realValue() const;
    bool isText() const;

    Kind m_kind = Kind::data;
    quint32 m_type = typeNull;
    QByteArray m_data;
    /// The items of a list or the fields of a record (never null for those); none for plain data.
    std::shared_ptr<Items> m_items;
};

struct AppleEventDescriptor::Field {
    quint32 keyword = 0;
    AppleEventDescriptor value;
};

} // namespace quillora::platform
