#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillora {

/// Property lists (XML or binary), read with libplist and handed on as Qt values: strings as
/// QString, integers as qint64, reals as double, booleans as bool, data as QByteArray, dates as
/// QDateTime (UTC), arrays as QVariantList and dictionaries as QVariantMap.
///
/// Property lists come from other programs' bundles, so every function accepts any bytes:
/// what does not parse gives nothing, and nesting deeper than 64 levels is cut off (the deeper
/// values read as invalid QVariants) rather than risking the stack. Lists that would take the
/// system's property-list library too long, or that it cannot read safely (among them dates
/// outside the years 1934 to 2060), give nothing too. Safe on any thread.
class PropertyList {
public:
    PropertyList() = delete;

    /// The top-level dictionary of `data`; nothing when the data does not parse or its root is
    /// not a dictionary.
    static std::optional<QVariantMap> dictionaryFromData(const QByteArray& data);

    /// The top-level dictionary of the file at `path`; nothing when the file cannot be read,
    /// is larger than 2 MiB or does not hold a dictionary.
    static std::optional<QVariantMap> readDictionary(const QString& path);

    /// The information dictionary of the bundle folder at `bundlePath` (Contents/Info.plist).
    static std::optional<QVariantMap> bundleInfo(const QString& bundlePath);
};

} // namespace quillora
