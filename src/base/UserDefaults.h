#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "base/Scheduler.h"

#include <atomic>
#include <memory>
#include <optional>

namespace quillora {

class WorkQueue;

/// Typed key-value settings. Values keep their type: bool, integer (qint64), double, text,
/// data (QByteArray), text list and dictionary. Typed reads answer nothing when the stored value
/// is of another type, so callers fall back to their defaults.
///
/// With a file path the values are loaded once and changes are written back atomically (a
/// temporary file renamed over the old one). Given a scheduler, a change only marks the values
/// unsaved: `writeDelay` later the whole set is written on a background queue, one write for
/// every change made in the meantime, so that a caller on the main thread never waits for the
/// disk. A change made while a write runs is written by the next one; the last values are
/// written before the store goes away (at quit). Without a scheduler every change is written at
/// once. A file that cannot be read is moved aside (never overwritten) and the store starts
/// empty. Without a path the store lives in memory only (tests).
class UserDefaults : public QObject {
    Q_OBJECT
public:
    /// How long after the first unsaved change the values are written.
    static constexpr double writeDelay = 1.0;

    /// In-memory store.
    explicit UserDefaults(QObject* parent = nullptr);
    /// Store persisted at `filePath`, written at every change.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    /// Store persisted at `filePath`, written on `writeQueue` (serial; it must outlive the store)
    /// `writeDelay` after a change.
    UserDefaults(const QString& filePath, Scheduler& scheduler, WorkQueue& writeQueue, QObject* parent = nullptr);
    /// Writes what is not saved yet, and waits for it.
    ~UserDefaults() override;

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

    /// Writes the values to the file now and waits for it (after any write already under way).
    /// Returns false when the write failed; the values then stay unsaved.
    bool flush();

    /// Some change has not been handed to a write yet, or its write failed.
    bool hasUnsavedChanges() const { return m_unsaved; }

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void load();
    void store(const QString& key, QVariant value);
    /// A value changed: written now, or marked unsaved with a write scheduled.
    void changed();
    /// Hands the values as they are now to the write queue.
    void writeInBackground();
    /// The values as they are now, numbered for the writer.
    struct Snapshot {
        quint64 generation = 0;
        QVariantMap values;
    };
    Snapshot takeSnapshot();
    /// Writes `snapshot` unless a newer one has been written already. Any thread.
    static bool write(const QString& filePath, const Snapshot& snapshot, std::atomic<quint64>& written);

    QString m_filePath;
    QString m_quarantined;
    QVariantMap m_values;
    Scheduler* m_scheduler = nullptr;
    WorkQueue* m_writeQueue = nullptr;
    ScheduledHandle m_writeTimer;
    bool m_writeScheduled = false;
    bool m_unsaved = false;
    quint64 m_generation = 0;
    /// The newest generation on disk: an older snapshot still queued is not written over it.
    std::shared_ptr<std::atomic<quint64>> m_writtenGeneration = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace quillora
