/*
 * Builds and reads Apple-event descriptors as plain values. The factory functions wrap host-order
 * bytes under a type code, while `list`, `record` and `objectSpecifier` hang child descriptors off
 * a shared `Items` block. Each typed reader checks kind, type and byte count before it converts
 * anything. Copies share one `Items` through a shared pointer, and `setParameter` clones it first
 * when another descriptor still holds it. Each `Items` caches its `depth` and refreshes it when it
 * changes, and freeing and comparing nested values run from explicit work lists instead of
 * recursion.
 */
#include "platform/AppleEventDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace quillora::platform {

namespace {

// Gives the raw bytes of `value` in host byte order, exactly sizeof(T) long; for example, a
// quint32 gives four bytes.
template <typename T>
QByteArray hostBytes(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

/// The value of `data` when it is exactly the size of T; a short or long payload is no value.
template <typename T>
std::optional<T> fromHostBytes(const QByteArray& data)
{
    // This size check guards the memcpy below: a reply carrying 3 bytes under a 4-byte type reads
    // as no value instead of reading past the buffer.
    if (data.size() != qsizetype(sizeof(T)))
        return std::nullopt;
    T value;
    std::memcpy(&value, data.constData(), sizeof(T));
    return value;
}

// Narrows to 32 bits only when the value fits; 2147483648 gives no value rather than wrapping to a
// negative number.
std::optional<qint32> fitting(qint64 value)
{
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

/// Mac OS Roman above ASCII, from 0x80 on.
constexpr char16_t macRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Each byte becomes one UTF-16 unit, so the text has exactly as many characters as there are
// bytes. Bytes below 0x80 map to themselves; the rest index the table at the byte minus 0x80, so
// 0x85 reads entry 5.
QString fromMacRoman(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The cast to quint8 comes first because `bytes[i]` is a char that may be signed; a high
        // byte would otherwise test below 0x80 and give a negative index.
        const auto byte = quint8(bytes[i]);
        text[i] = QChar(byte < 0x80 ? char16_t(byte) : macRomanHigh[byte - 0x80]);
    }
    return text;
}

} // namespace

/// The items of a list or the fields of a record, shared by the copies of a descriptor.
struct AppleEventDescriptor::Items {
    std::vector<AppleEventDescriptor> items;
    std::vector<Field> fields;
    // A fresh block belongs to a list or record, so with no children it nests one level, which
    // matches `depth()` being 1 for a list of plain values.
    int depth = 1;

    Items() = default;
    Items(const Items&) = default;
    Items& operator=(const Items&) = delete;

    /// One more than the deepest item: each item knows its own depth, so this reads one level.
    void updateDepth()
    {
        // Plain children report 0, so a list of plain values ends at 1 and a list holding such a
        // list ends at 2.
        int deepest = 0;
        for (const auto& item : items)
            deepest = std::max(deepest, item.depth());
        for (const auto& field : fields)
            deepest = std::max(deepest, field.value.depth());
        depth = deepest + 1;
    }

    // The nesting is taken apart level by level with a list of its own: freeing a reply nested
    // thousands of levels deep by plain destructors would take a stack frame per level.
    ~Items()
    {
        std::vector<std::shared_ptr<Items>> orphans;
        // Moves each child's block pointer into `orphans` and leaves the child's own pointer
        // empty, so the child's destructor has nothing nested left to free.
        const auto adopt = [&orphans](Items& owner) {
            for (auto& item : owner.items)
                if (item.m_items)
                    orphans.push_back(std::move(item.m_items));
            for (auto& field : owner.fields)
                if (field.value.m_items)
                    orphans.push_back(std::move(field.value.m_items));
        };
        adopt(*this);
        // Each pass takes one block. When `next` goes out of scope, its own destructor finds its
        // children already moved out, so the stack stays one level deep however deep the nesting
        // was.
        while (!orphans.empty()) {
            std::shared_ptr<Items> next = std::move(orphans.back());
            orphans.pop_back();
            // Held here alone: its items are taken over before it goes, so it goes without them.
            // Shared with another descriptor: the other keeps it.
            if (next.use_count() == 1)
                adopt(*next);
        }
    }
};

// Moving leaves `other` a plain null descriptor with no items, the same as a default-constructed
// one.
AppleEventDescriptor::AppleEventDescriptor(AppleEventDescriptor&& other) noexcept
    : m_kind(std::exchange(other.m_kind, Kind::data)),
      m_type(std::exchange(other.m_type, typeNull)),
      m_data(std::exchange(other.m_data, QByteArray())),
      m_items(std::move(other.m_items))
{ }

AppleEventDescriptor& AppleEventDescriptor::operator=(AppleEventDescriptor&& other) noexcept
{
    if (this != &other) {
        // Whatever this held goes after the new value is in place: it may be what holds `other`.
        AppleEventDescriptor old(std::move(*this));
        m_kind = std::exchange(other.m_kind, Kind::data);
        m_type = std::exchange(other.m_type, typeNull);
        m_data = std::exchange(other.m_data, QByteArray());
        m_items = std::move(other.m_items);
    }
    return *this;
}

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
    // One byte, 1 for true and 0 for false, which is the size `booleanValue` insists on.
    return fromData(typeBoolean, QByteArray(1, value ? 1 : 0));
}

AppleEventDescriptor AppleEventDescriptor::text(const QString& value)
{
    // Stores two bytes per UTF-16 unit in host order with no byte-order mark; "ab" becomes four
    // bytes.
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

// The bytes are kept as given, with no check against the type; the readers do the size checks.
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
    // Every list gets an items block, even an empty one; `numberOfItems` and `item` rely on that
    // when they dereference it.
    d.m_items = std::make_shared<Items>();
    d.m_items->items = std::move(items);
    d.m_items->updateDepth();
    return d;
}

AppleEventDescriptor AppleEventDescriptor::record()
{
    AppleEventDescriptor d;
    d.m_kind = Kind::record;
    d.m_type = typeRecord;
    d.m_items = std::make_shared<Items>();
    return d;
}

AppleEventDescriptor AppleEventDescriptor::objectSpecifier(quint32 desiredClass, quint32 keyForm,
                                                           const AppleEventDescriptor& keyData,
                                                           const AppleEventDescriptor& container)
{
    // Built as a record so that `setParameter` accepts the four fields, then retyped. The kind
    // stays record, so `isRecord` and `parameter` still work on the specifier.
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
    // Plain descriptors and lists ignore the call.
    if (m_kind != Kind::record)
        return;
    // Copies share the fields until one of them changes.
    if (m_items.use_count() > 1)
        m_items = std::make_shared<Items>(*m_items);
    // After the copy-on-write step this block belongs to this descriptor alone, so the change does
    // not show in earlier copies.
    auto& fields = m_items->fields;
    // A linear search keeps field order and keeps keywords unique: a repeated keyword replaces its
    // value in place.
    const auto existing =
        std::find_if(fields.begin(), fields.end(), [keyword](const Field& field) { return field.keyword == keyword; });
    if (existing != fields.end())
        existing->value = value;
    else
        fields.push_back({keyword, value});
    // The new value may nest deeper than anything before, so the cached depth is recomputed after
    // every change.
    m_items->updateDepth();
}

int AppleEventDescriptor::depth() const
{
    // Plain data has no items block, so its depth is 0.
    return m_items ? m_items->depth : 0;
}

int AppleEventDescriptor::numberOfItems() const
{
    // Lists and records always carry items, so these dereferences need no null check.
    switch (m_kind) {
    case Kind::list:
        return int(m_items->items.size());
    case Kind::record:
        return int(m_items->fields.size());
    case Kind::data:
        break;
    }
    return 0;
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::item(int index) const
{
    // Indexes are 1-based, so 0, negatives and indexes past the count give no value. On plain data
    // the count is 0, so every index fails.
    if (index < 1 || index > numberOfItems())
        return std::nullopt;
    if (m_kind == Kind::list)
        return m_items->items[size_t(index - 1)];
    return m_items->fields[size_t(index - 1)].value;
}

std::optional<quint32> AppleEventDescriptor::keywordAt(int index) const
{
    if (m_kind != Kind::record || index < 1 || index > numberOfItems())
        return std::nullopt;
    return m_items->fields[size_t(index - 1)].keyword;
}

std::optional<AppleEventDescriptor> AppleEventDescriptor::parameter(quint32 keyword) const
{
    if (m_kind != Kind::record)
        return std::nullopt;
    // Returns the first match; `setParameter` keeps keywords unique, but a record built another
    // way could repeat one.
    for (const auto& field : m_items->fields)
        if (field.keyword == keyword)
            return field.value;
    return std::nullopt;
}

// Widens each integer type to qint64 after an exact size check. For example, a four-byte "magn"
// holding 0xFFFFFFFF reads as 4294967295.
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
    case typeUInt16:
        if (const auto v = fromHostBytes<quint16>(m_data))
            return *v;
        return std::nullopt;
    case typeUInt32:
        if (const auto v = fromHostBytes<quint32>(m_data))
            return *v;
        return std::nullopt;
    case typeUInt64:
        // An unsigned 64-bit value above the qint64 maximum gives no value rather than turning
        // negative.
        if (const auto v = fromHostBytes<quint64>(m_data); v && *v <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(*v);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<double> AppleEventDescriptor::realValue() const
{
    if (m_kind != Kind::data)
        return std::nullopt;
    if (m_type == typeIEEE64BitFloatingPoint)
        return fromHostBytes<double>(m_data);
    // A float needs exactly four bytes; if the size is wrong, control falls through to no value.
    if (m_type == typeIEEE32BitFloatingPoint) {
        if (const auto v = fromHostBytes<float>(m_data))
            return double(*v);
    }
    return std::nullopt;
}

bool AppleEventDescriptor::isText() const
{
    return m_kind == Kind::data && (m_type == typeUnicodeText || m_type == typeUTF8Text || m_type == typeChar);
}

std::optional<QString> AppleEventDescriptor::stringValue() const
{
    if (m_kind != Kind::data)
        return std::nullopt;
    switch (m_type) {
    case typeUnicodeText: {
        // An odd byte count cannot be whole UTF-16 units.
        if (m_data.size() % 2 != 0)
            return std::nullopt;
        QString text(reinterpret_cast<const QChar*>(m_data.constData()), m_data.size() / 2);
        // Text from another process may carry a byte-order mark; a swapped one means the other
        // byte order.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        else if (text.startsWith(QChar(0xFFFE))) {
            // Swaps the two bytes of every unit, the mark included. A letter that arrived as
            // 0x4100 becomes 0x0041, and the mark, now 0xFEFF, is then dropped.
            for (auto& c : text)
                c = QChar(quint16((c.unicode() << 8) | (c.unicode() >> 8)));
            text.remove(0, 1);
        }
        return text;
    }
    case typeUTF8Text:
        return QString::fromUtf8(m_data);
    case typeChar:
        return fromMacRoman(m_data);
    default:
        // Other types read as text only if they are integers. For example, "shor" holding -5 gives
        // "-5", while reals give no value.
        if (const auto v = integerValue())
            return QString::number(*v);
        return std::nullopt;
    }
}

std::optional<qint32> AppleEventDescriptor::int32Value() const
{
    // Integers are tried first and must fit; a 64-bit 5000000000 gives no value even though it is
    // whole.
    if (const auto v = integerValue())
        return fitting(*v);
    // A real converts only when it is whole: 3.0 gives 3, while 3.5, infinities and NaN give no
    // value.
    if (const auto real = realValue()) {
        // Whole and within range, as the event manager coerces; NaN fails every comparison.
        if (!(*real >= double(std::numeric_limits<qint32>::min())
              && *real <= double(std::numeric_limits<qint32>::max()))
            || std::trunc(*real) != *real)
            return std::nullopt;
        // The range and wholeness tests above make this conversion exact.
        return qint32(*real);
    }
    if (isText()) {
        const auto text = stringValue();
        if (!text)
            return std::nullopt;
        bool ok = false;
        // Trimming accepts " 42 " as 42. `toLongLong` rejects "4.2" and "42abc", so those fail.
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
        // Exactly one byte is required; any nonzero byte reads as true.
        if (m_data.size() != 1)
            return std::nullopt;
        return m_data.at(0) != 0;
    case typeTrue:
        return true;
    case typeFalse:
        return false;
    case typeEnumerated: {
        // `typeCodeValue` accepts "enum", so this reads the four code bytes and checks for the
        // true and false codes.
        const auto code = typeCodeValue();
        if (code == typeTrue)
            return true;
        if (code == typeFalse)
            return false;
        return std::nullopt;
    }
    default:
        // Only the integers 0 and 1 convert; 2 gives no value rather than true.
        if (const auto v = integerValue(); v && (*v == 0 || *v == 1))
            return *v == 1;
        return std::nullopt;
    }
}

std::optional<quint32> AppleEventDescriptor::typeCodeValue() const
{
    // Only "type", "enum" and "abso" hold a code, and it must be exactly four bytes.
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
    // Compared pair by pair from a list of its own rather than by recursion, for the same reason
    // as the freeing.
    std::vector<std::pair<const AppleEventDescriptor*, const AppleEventDescriptor*>> pending{{this, &other}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        // Lists and records have empty data, so for them this compares only kind and type.
        if (a->m_kind != b->m_kind || a->m_type != b->m_type || a->m_data != b->m_data)
            return false;
        // Both plain, or both sharing the same items.
        if (a->m_items == b->m_items)
            continue;
        // The kinds match here, and lists and records always carry items, so both pointers are
        // set.
        const Items& x = *a->m_items;
        const Items& y = *b->m_items;
        // Differing counts or cached depths settle inequality without visiting any children.
        if (x.items.size() != y.items.size() || x.fields.size() != y.fields.size() || x.depth != y.depth)
            return false;
        for (size_t i = 0; i < x.items.size(); ++i)
            pending.emplace_back(&x.items[i], &y.items[i]);
        for (size_t i = 0; i < x.fields.size(); ++i) {
            // Fields are compared position by position, so the same fields in a different order
            // compare unequal.
            if (x.fields[i].keyword != y.fields[i].keyword)
                return false;
            pending.emplace_back(&x.fields[i].value, &y.fields[i].value);
        }
    }
    // Every pair matched.
    return true;
}

} // namespace quillora::platform
