#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

namespace quillora::test {

enum class PlistFormat { Xml, Binary };

/// `values` encoded as a property list (strings, integers, doubles, booleans, data, lists and
/// maps), written with libplist.
QByteArray encodePropertyList(const QVariantMap& values, PlistFormat format = PlistFormat::Xml);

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
