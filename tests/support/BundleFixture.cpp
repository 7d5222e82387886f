/*
 * Builds application bundles and property lists on disk for tests. encodePropertyList turns a
 * QVariantMap into libplist nodes and writes them as binary or XML. BinaryPropertyList instead
 * assembles binary plist bytes by hand: each object is encoded by one of its static helpers and
 * passed to add, which returns the object's index; arrays and dicts refer to other objects by
 * these indices, and encoded lays out the header, the objects, the offset table and the trailer.
 * BundleFixture places files, folders, bundles with a Contents/Info.plist, and symlinks under its
 * own directory.
 */
#include "support/BundleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

namespace quillora::test {

namespace {

// Recursive, so nested lists and maps become nested arrays and dicts; the caller owns the returned
// node.
plist_t toNode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Every integer type, including the unsigned ones, goes through toLongLong and is stored
        // as a plist unsigned integer.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toNode(it.value()));
        return dict;
    }
    // Strings, and every type not listed above, are written as their toString text.
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

// Writes the low `size` bytes of `value`, most significant first; for example, bigEndian(0x0102,
// 4) gives 00 00 01 02.
QByteArray bigEndian(quint64 value, int size)
{
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

// An object marker with its count, inline or as a following integer.
QByteArray sized(int type, quint64 count)
{
    // Counts 0 to 14 fit in the marker byte itself; a count of 20 takes ten bytes: the marker with
    // its low four bits set, the 0x13 byte, then eight count bytes.
    if (count < 15)
        return QByteArray(1, char(type | int(count)));
    return QByteArray(1, char(type | 0x0F)) + char(0x13) + bigEndian(count, 8);
}

// Each reference is an object index from add, written as four bytes to match the reference size
// that encoded declares in its trailer.
QByteArray references(const QList<quint32>& objects)
{
    QByteArray out;
    for (quint32 object : objects)
        out += bigEndian(object, 4);
    return out;
}

} // namespace

QByteArray BinaryPropertyList::ascii(const QByteArray& text)
{
    return sized(0x50, quint64(text.size())) + text;
}

QByteArray BinaryPropertyList::utf16(const QString& text)
{
    // The count is in UTF-16 code units, not bytes, and each unit is written as two bytes.
    QByteArray out = sized(0x60, quint64(text.size()));
    for (QChar c : text)
        out += bigEndian(c.unicode(), 2);
    return out;
}

QByteArray BinaryPropertyList::date(double secondsSince2001)
{
    quint64 bits = 0;
    // Copies the raw bits of the double, so the eight bytes hold the IEEE value as is.
    std::memcpy(&bits, &secondsSince2001, sizeof bits);
    return QByteArray(1, char(0x33)) + bigEndian(bits, 8);
}

QByteArray BinaryPropertyList::array(const QList<quint32>& objects)
{
    return sized(0xA0, quint64(objects.size())) + references(objects);
}

QByteArray BinaryPropertyList::dict(const QList<quint32>& keys, const QList<quint32>& values)
{
    // All key references come first, then all value references, so keys[i] pairs with values[i].
    return sized(0xD0, quint64(keys.size())) + references(keys) + references(values);
}

quint32 BinaryPropertyList::add(const QByteArray& object)
{
    m_objects.append(object);
    return quint32(m_objects.size() - 1);
}

QByteArray BinaryPropertyList::encoded(quint32 root) const
{
    QByteArray out = "bplist00";
    QList<quint64> offsets;
    for (const QByteArray& object : m_objects) {
        // Offsets are counted from the start of the output, so the first object is at 8, just past
        // the header.
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    for (quint64 offset : offsets)
        out += bigEndian(offset, 4);
    // The two 4s declare the four-byte offsets and references written above.
    out += QByteArray(6, '\0') + char(4) + char(4);
    out += bigEndian(quint64(m_objects.size()), 8) + bigEndian(root, 8) + bigEndian(table, 8);
    return out;
}

QByteArray encodePropertyList(const QVariantMap& values, PlistFormat format)
{
    plist_t root = toNode(values);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::Binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    QByteArray out(bytes, static_cast<qsizetype>(length));
    // libplist allocates the buffer with malloc, so it is released with free once copied into the
    // QByteArray.
    std::free(bytes);
    plist_free(root);
    return out;
}

BundleFixture::BundleFixture()
{
    Q_ASSERT(m_dir.isValid());
}

QString BundleFixture::path(const QString& relative) const
{
    // cleanPath collapses "..", "." and doubled slashes in `relative`.
    return QDir::cleanPath(m_dir.path() + u'/' + relative);
}

QString BundleFixture::addFile(const QString& relative, const QByteArray& content)
{
    const QString target = path(relative);
    // Missing parent folders are created first; if the file cannot be opened, nothing is written,
    // but the path is still returned.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return target;
}

QString BundleFixture::addFolder(const QString& relative)
{
    const QString target = path(relative);
    QDir().mkpath(target);
    return target;
}

QString BundleFixture::addBundle(const QString& relative, const QVariantMap& info, PlistFormat format)
{
    addFile(relative + QLatin1String("/Contents/Info.plist"), encodePropertyList(info, format));
    return path(relative);
}

QString BundleFixture::addApp(const QString& relative, const QString& identifier, const QString& name)
{
    // The package type is always set; the identifier and name are added only when non-empty, so
    // tests can build apps that lack them.
    QVariantMap info{{QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")}};
    if (!identifier.isEmpty())
        info.insert(QStringLiteral("CFBundleIdentifier"), identifier);
    if (!name.isEmpty())
        info.insert(QStringLiteral("CFBundleName"), name);
    return addBundle(relative, info);
}

QString BundleFixture::addSymlink(const QString& target, const QString& relative)
{
    const QString link = path(relative);
    QDir().mkpath(QFileInfo(link).absolutePath());
    // A failed link is ignored; the link's path is returned either way.
    QFile::link(target, link);
    return link;
}

} // namespace quillora::test
