#include "base/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QVariantList>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace quillora {

namespace {

Q_LOGGING_CATEGORY(lcPropertyList, "Quillora.PropertyList")

constexpr int MaximumDepth = 64;
constexpr qint64 MaximumFileSize = 2 * 1024 * 1024;

// The system's libplist walks a binary list by recursion, one level of its own stack per level of
// nesting, and it frees every tree the same way (also on its own error path, half-way through a
// broken XML list); it also builds a node afresh for every reference of a binary list, so a list
// of a hundred bytes whose objects refer twice to the next one expands into gigabytes. Outside
// files are therefore measured on their raw bytes before libplist sees them. Its XML reader also
// slows down more than linearly with the keys of a dictionary, and it decodes each entity ("&amp;")
// by moving the rest of its text along. No bundle's list comes anywhere near these limits; with
// them and the file size, one list costs the scan some tens of milliseconds at most.
constexpr quint64 MaximumParseDepth = 512; // binary: levels of nesting once expanded
constexpr quint64 MaximumParsedNodes = 1 << 14; // binary: nodes once expanded; XML: elements
constexpr quint64 MaximumParsedBytes = 4 * 1024 * 1024; // binary: text and data once expanded
constexpr qsizetype MaximumXmlContainers = 8192; // XML: "<dict" and "<array" tags
constexpr quint64 MaximumXmlEntityWork = 1 << 27; // XML: entities times the length of their text

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 ReferenceDateOffset = 978307200;
// libplist keeps a date as a double and hands it over as 32-bit seconds, converting without a
// check (undefined for a date before 1932-12-13 or from 2069-01-19 on). Lists with dates outside
// the years 1934 to 2060 are refused instead: for an XML date, read by libplist field by field,
// no month, day or time of two digits can then carry it beyond what converts.
constexpr int EarliestDateYear = 1934;
constexpr int LatestDateYear = 2060;
constexpr double EarliestDateSeconds = -2114380800.0; // 1934-01-01
constexpr double EndOfDatesSeconds = 1893456000.0; // 2061-01-01

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

QVariant toVariant(plist_t node, int depth);

QVariantMap toMap(plist_t node, int depth)
{
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    if (!iter)
        return map;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!key)
            break;
        map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
        std::free(key);
    }
    std::free(iter);
    return map;
}

QVariant toVariant(plist_t node, int depth)
{
    if (!node || depth > MaximumDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // libplist keeps negative integers as their two's complement.
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text || length > uint64_t(std::numeric_limits<int>::max()))
            return QString();
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (!bytes || length > uint64_t(std::numeric_limits<int>::max()))
            return QByteArray();
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const qint64 ms = (qint64(seconds) + ReferenceDateOffset) * 1000 + microseconds / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    case PLIST_ARRAY: {
        // Walked with an iterator: libplist finds an item by its index from the front each time.
        QVariantList list;
        list.reserve(plist_array_get_size(node));
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        if (!iter)
            return list;
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter, &item);
            if (!item)
                break;
            list.append(toVariant(item, depth + 1));
        }
        std::free(iter);
        return list;
    }
    case PLIST_DICT:
        return toMap(node, depth);
    default:
        return {};
    }
}

quint64 bigEndian(const uchar* bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool dateWithinRange(double seconds)
{
    return seconds >= EarliestDateSeconds && seconds < EndOfDatesSeconds; // false for NaN
}

// Whether a binary list stays within the limits once every reference is expanded, as libplist
// expands it: the depth, the node count and the bytes of text and data, each object measured once
// (a depth-first walk with the results of finished objects kept). Anything malformed, a cycle
// included, fails: libplist would give nothing for it either. So do a date libplist cannot hand
// over and a dictionary key of UTF-16 text holding U+0000 (libplist asserts that a key's length
// is its C string length, which stops the program).
bool binaryWithinLimits(const QByteArray& bytes)
{
    constexpr quint64 HeaderSize = 8;
    constexpr quint64 TrailerSize = 32;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 length = quint64(bytes.size());
    if (length < HeaderSize + TrailerSize)
        return false;
    const uchar* trailer = data + length - TrailerSize;
    const int offsetSize = trailer[6];
    const int referenceSize = trailer[7];
    const quint64 objectCount = bigEndian(trailer + 8, 8);
    const quint64 root = bigEndian(trailer + 16, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    const quint64 objectsEnd = length - TrailerSize;
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 || objectCount == 0
        || objectCount > MaximumParsedNodes || root >= objectCount || table < HeaderSize || table >= objectsEnd
        || objectCount * quint64(offsetSize) > objectsEnd - table)
        return false;

    struct Object {
        quint64 references = 0; // where its references start
        quint64 referenceCount = 0;
        quint64 keyCount = 0; // a dictionary's first references are its keys
        quint64 payload = 0; // bytes of text or data
    };
    std::vector<bool> holdsNul(objectCount, false); // UTF-16 text with U+0000 in it
    // The object at `index`, read from its marker; false when it lies outside the list.
    auto read = [&](quint64 index, Object& object) {
        const quint64 offset = bigEndian(data + table + index * quint64(offsetSize), offsetSize);
        if (offset < HeaderSize || offset >= table)
            return false;
        const int type = data[offset] >> 4;
        quint64 count = data[offset] & 0x0F;
        quint64 position = offset + 1;
        if (type == 0x3) { // a date: a big-endian double of seconds since 2001
            if (count != 3 || position + 8 > length)
                return false;
            const quint64 bits = bigEndian(data + position, 8);
            double seconds = 0;
            std::memcpy(&seconds, &bits, sizeof seconds);
            if (!dateWithinRange(seconds))
                return false;
        }
        const bool sized = type == 0x4 || type == 0x5 || type == 0x6 || type == 0x7 || (type >= 0xA && type <= 0xD);
        if (!sized) {
            object = {};
            return true;
        }
        if (count == 0x0F) {
            if (position >= table || (data[position] >> 4) != 0x1 || (data[position] & 0x0F) > 3)
                return false;
            const int size = 1 << (data[position] & 0x0F);
            ++position;
            if (position + quint64(size) > table)
                return false;
            count = bigEndian(data + position, size);
            position += quint64(size);
        }
        object = {};
        if (type < 0xA) {
            if (count > MaximumParsedBytes)
                return false;
            object.payload = type == 0x6 ? count * 2 : count;
            if (type == 0x6) {
                if (position + object.payload > length)
                    return false;
                for (quint64 unit = position; unit < position + object.payload; unit += 2) {
                    if (data[unit] == 0 && data[unit + 1] == 0) {
                        holdsNul[index] = true;
                        break;
                    }
                }
            }
            return true;
        }
        const quint64 references = type == 0xD ? count * 2 : count;
        if (count > objectsEnd || references > (table - position) / quint64(referenceSize))
            return false;
        object.references = position;
        object.referenceCount = references;
        object.keyCount = type == 0xD ? count : 0;
        return true;
    };

    enum State : quint8 { Unseen, OnPath, Measured };
    std::vector<quint8> state(objectCount, Unseen);
    std::vector<quint16> heightOf(objectCount, 0);
    std::vector<quint32> nodesOf(objectCount, 0);
    std::vector<quint32> bytesOf(objectCount, 0);
    struct Frame {
        quint64 index = 0;
        Object object;
        quint64 next = 0;
        quint64 height = 1;
        quint64 nodes = 1;
        quint64 payload = 0;
    };
    std::vector<Frame> path;
    auto enter = [&](quint64 index) {
        Frame frame;
        frame.index = index;
        if (path.size() >= MaximumParseDepth || !read(index, frame.object))
            return false;
        frame.payload = frame.object.payload;
        state[index] = OnPath;
        path.push_back(frame);
        return true;
    };
    // Adds a measured child to the frame on top; false once a limit is passed.
    auto add = [&](quint64 height, quint64 nodes, quint64 payload) {
        Frame& parent = path.back();
        parent.height = std::max(parent.height, height + 1);
        parent.nodes += nodes;
        parent.payload += payload;
        return path.size() - 1 + parent.height <= MaximumParseDepth && parent.nodes <= MaximumParsedNodes
            && parent.payload <= MaximumParsedBytes;
    };

    if (!enter(root))
        return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next < frame.object.referenceCount) {
            const bool isKey = frame.next < frame.object.keyCount;
            const quint64 child =
                bigEndian(data + frame.object.references + frame.next * quint64(referenceSize), referenceSize);
            ++frame.next;
            if (child >= objectCount || state[child] == OnPath)
                return false;
            if (state[child] == Measured) {
                if (!add(heightOf[child], nodesOf[child], bytesOf[child]))
                    return false;
            } else if (!enter(child)) {
                return false;
            }
            if (isKey && holdsNul[child])
                return false;
            continue;
        }
        const Frame done = frame;
        path.pop_back();
        state[done.index] = Measured;
        heightOf[done.index] = quint16(done.height);
        nodesOf[done.index] = quint32(done.nodes);
        bytesOf[done.index] = quint32(done.payload);
        if (!path.empty() && !add(done.height, done.nodes, done.payload))
            return false;
    }
    return true;
}

// Whether every "<date" tag of an XML list is "<date/>" or "<date>" followed by a plain
// "YYYY-MM-DDTHH:MM:SS" of a year in range. Anything else there (another spelling, an entity, a
// comment) is refused rather than guessed at.
bool xmlDatesWithinRange(const QByteArray& data)
{
    const QByteArrayView tag("<date");
    for (qsizetype at = data.indexOf(tag); at >= 0; at = data.indexOf(tag, at + tag.size())) {
        QByteArrayView rest = QByteArrayView(data).sliced(at + tag.size());
        if (rest.startsWith("/>"))
            continue;
        if (!rest.startsWith('>'))
            return false;
        rest = rest.sliced(1).trimmed();
        constexpr char Pattern[] = "0000-00-00T00:00:00";
        constexpr qsizetype PatternLength = sizeof Pattern - 1;
        if (rest.size() < PatternLength)
            return false;
        for (qsizetype i = 0; i < PatternLength; ++i) {
            const bool digit = rest[i] >= '0' && rest[i] <= '9';
            if (Pattern[i] == '0' ? !digit : rest[i] != Pattern[i])
                return false;
        }
        const int year = rest.first(4).toInt();
        if (year < EarliestDateYear || year > LatestDateYear)
            return false;
    }
    return true;
}

// Whether libplist may be given XML bytes. Every node libplist makes comes from a start tag (a
// "<" not followed by "/"), a list cannot nest deeper than it has container tags (libplist makes
// a dictionary or an array only for a tag spelled so), and the text between two tags is where
// entities are decoded; all three are measured without having to understand the text the way
// libplist does.
bool xmlWithinLimits(const QByteArray& data)
{
    if (data.count("<dict") + data.count("<array") > MaximumXmlContainers)
        return false;
    quint64 startTags = 0;
    quint64 entityWork = 0;
    qsizetype textStart = 0;
    for (;;) {
        const qsizetype at = data.indexOf('<', textStart);
        const auto text = QByteArrayView(data).sliced(textStart, (at < 0 ? data.size() : at) - textStart);
        entityWork += quint64(std::count(text.begin(), text.end(), '&')) * quint64(text.size());
        if (entityWork > MaximumXmlEntityWork)
            return false;
        if (at < 0)
            break;
        if ((at + 1 == data.size() || data[at + 1] != '/') && ++startTags > MaximumParsedNodes)
            return false;
        textStart = at + 1;
    }
    return xmlDatesWithinRange(data);
}

// Whether libplist may be given these bytes.
bool withinParseLimits(const QByteArray& data)
{
    if (data.startsWith("bplist00"))
        return binaryWithinLimits(data);
    return xmlWithinLimits(data);
}

} // namespace

std::optional<QVariantMap> PropertyList::dictionaryFromData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > MaximumFileSize)
        return std::nullopt;
    if (!withinParseLimits(data)) {
        qCInfo(lcPropertyList) << "refusing a property list of" << data.size()
                               << "bytes that is malformed or nests or repeats itself beyond reason";
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    const PlistHandle handle(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    return toMap(root, 0);
}

std::optional<QVariantMap> PropertyList::readDictionary(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > MaximumFileSize)
        return std::nullopt;
    return dictionaryFromData(file.readAll());
}

std::optional<QVariantMap> PropertyList::bundleInfo(const QString& bundlePath)
{
    return readDictionary(bundlePath + QLatin1String("/Contents/Info.plist"));
}

} // namespace quillora
