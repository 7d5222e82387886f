#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

namespace quillora::test {

enum class PlistFormat { Xml, Binary };

/// `values` encoded as a property list (strings, integers, doubles, booleans, data, lists and
/// maps), written with libplist.
QByteArray encodePropertyList(const QVariantMap& values, PlistFormat format = PlistFormat::Xml);

/// A binary property list put together object by object, so that a test can write what no
/// well-behaved writer would: deep chains, shared and circular references, odd keys and dates.
class BinaryPropertyList {
public:
    static QByteArray ascii(const QByteArray& text);
    static QByteArray utf16(const QString& text);
    static QByteArray date(double secondsSince2001);
    static QByteArray array(const QList<quint32>& references);
    static QByteArray dict(const QList<quint32>& keys, const QList<quint32>& values);

    /// Adds an object; its reference is the number it comes back with.
    quint32 add(const QByteArray& object);
    /// The list with the object `root` at its top.
    QByteArray encoded(quint32 root) const;

private:
    QList<QByteArray> m_objects;
};

/// A temporary folder tree of application bundles for the scanner and catalog tests.
class BundleFixture {
public:
    BundleFixture();

    /// Absolute path of the tree's root (no trailing slash).
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;

    /// Makes the folder `relative`/Contents with an Info.plist holding `info`. Returns its path.
    QString addBundle(const QString& relative, const QVariantMap& info, PlistFormat format = PlistFormat::Xml);
    /// A bundle with an identifier (none when empty) and a "CFBundleName".
    QString addApp(const QString& relative, const QString& identifier, const QString& name = {});
    /// Writes raw bytes at `relative`, making the folders on the way.
    QString addFile(const QString& relative, const QByteArray& content = {});
    QString addFolder(const QString& relative);
    /// A symbolic link at `relative` pointing at `target` (used as given).
    QString addSymlink(const QString& target, const QString& relative);

private:
    QTemporaryDir m_dir;
};

} // namespace quillora::test
