#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quillora {

/// Typed key-value settings. Values keep their type: bool, integer (qint64), double, text,
/// data (QByteArray), text list and dictionary. Typed reads answer nothing when the stored value
/// is of another type, so callers fall back to their defaults.
///
/// With a file path the values are loaded once and every change is written back atomically. A
/// file that cannot be read is moved aside (never overwritten) and the store starts empty.
/// Without a path the store lives in memory only (tests).
class UserDefaults : public QObject {
    Q_OBJECT
public:
    /// In-memory store.
    explicit UserDefaults(QObject* parent = nullptr);
    /// Store persisted at `filePath`.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);

    /// The default location: "Quillora/defaults.cbor" under the user's config folder.
    static QString standardFilePath();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    QStringList keys() const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    /// Integers read as doubles too: both are numbers.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    void setStringList(const QString& key, const QStringList& value);
    void setDictionary(const QString& key, const QVariantMap& value);
    /// Stores any supported value as it is (also used by tests to plant values of a wrong type).
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    /// Stores several values with one write to the file.
    void setValues(const QVariantMap& values);

    /// Where the unreadable file was moved, when loading found one.
    QString quarantinedFilePath() const { return m_quarantined; }
    QString filePath() const { return m_filePath; }

    /// Writes the values to the file now. Returns false when the write failed.
    bool flush();

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void load();
    void store(const QString& key, QVariant value);

    QString m_filePath;
    QString m_quarantined;
    QVariantMap m_values;
};

} // namespace quillora
