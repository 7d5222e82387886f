#include "base/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace quillora {

namespace {

constexpr int MaximumDepth = 64;
constexpr qint64 MaximumFileSize = 8 * 1024 * 1024;

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 ReferenceDateOffset = 978307200;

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
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        list.reserve(size);
        for (uint32_t i = 0; i < size; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT:
        return toMap(node, depth);
    default:
        return {};
    }
}

} // namespace

std::optional<QVariantMap> PropertyList::dictionaryFromData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > MaximumFileSize)
        return std::nullopt;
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
