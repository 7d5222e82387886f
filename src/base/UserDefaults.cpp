/*
 * Keeps typed settings in a map in memory, and loads and saves them as a file made of a short text
 * header followed by one CBOR map. Every change goes through store() or remove() and then
 * changed(), which either writes at once through flush() or schedules writeInBackground() on the
 * write queue after writeDelay. Each write works from a numbered snapshot. A shared atomic counter
 * records the newest number on disk, so that a stale snapshot still queued is skipped. Generic
 * values are sent through a CBOR round trip so that each type has one stored form.
 */
#include "base/UserDefaults.h"

#include "base/WorkQueue.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillora {

Q_LOGGING_CATEGORY(lcDefaults, "Quillora.Defaults")

namespace {

// The header that load() requires and write() puts first: the six characters before the
// terminating zero, with the CBOR data right after them.
constexpr char kMagic[] = "QLDF1\n";

// CBOR keeps integers, doubles, text and bytes apart, which the store's typed reads rely on.
// Values are written straight out, one entry after the other: a QCborMap looks up each key it is
// given, which made writing a file of many keys (every setting change writes the whole file)
// quadratic in their number.
void write(QCborStreamWriter& out, const QVariant& v)
{
    // All integer types are widened to 64 bits and Float becomes Double. Any type not listed here
    // is written as CBOR null, and decode() reads that back as an invalid QVariant.
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.append(v.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
        out.append(v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out.append(v.toDouble());
        return;
    case QMetaType::QString:
        out.append(QStringView(v.toString()));
        return;
    case QMetaType::QByteArray:
        out.append(v.toByteArray());
        return;
    case QMetaType::QStringList: {
        const QStringList list = v.toStringList();
        // Arrays and maps are written with their length given up front, so no end marker has to be
        // searched for when reading.
        out.startArray(quint64(list.size()));
        for (const QString& s : list)
            out.append(QStringView(s));
        out.endArray();
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        out.startArray(quint64(list.size()));
        for (const QVariant& item : list)
            write(out, item);
        out.endArray();
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        out.startMap(quint64(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out.append(QStringView(it.key()));
            write(out, it.value());
        }
        out.endMap();
        return;
    }
    default:
        out.appendNull();
        return;
    }
}

QByteArray toCbor(const QVariant& v)
{
    QByteArray bytes;
    QCborStreamWriter out(&bytes);
    write(out, v);
    return bytes;
}

QVariant decode(const QCborValue& c)
{
    if (c.isBool())
        return c.toBool();
    // Every integer comes back as qint64 (LongLong), which is the one type integerValue() accepts.
    if (c.isInteger())
        return QVariant::fromValue<qint64>(c.toInteger());
    if (c.isDouble())
        return c.toDouble();
    if (c.isString())
        return c.toString();
    if (c.isByteArray())
        return c.toByteArray();
    // An array is read back as a QStringList when every item is text. An empty array passes that
    // test too, so an empty QVariantList comes back as an empty QStringList.
    if (c.isArray()) {
        const QCborArray a = c.toArray();
        bool allText = true;
        for (const auto& item : a)
            allText = allText && item.isString();
        if (allText) {
            QStringList list;
            for (const auto& item : a)
                list.append(item.toString());
            return list;
        }
        QVariantList list;
        for (const auto& item : a)
            list.append(decode(item));
        return list;
    }
    if (c.isMap()) {
        QVariantMap map;
        const QCborMap m = c.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            map.insert(it.key().toString(), decode(it.value()));
        return map;
    }
    // CBOR null, undefined and any other kind become an invalid QVariant.
    return {};
}

// For example, setValue(key, int 5) stores a qint64 5, so integerValue(key) finds it, and a float
// stored this way reads back as a double.
QVariant normalized(const QVariant& v)
{
    // One representation per type so that equality and typed reads do not depend on how a value
    // was put in.
    return decode(QCborValue::fromCbor(toCbor(v)));
}

} // namespace

UserDefaults::UserDefaults(QObject* parent)
    : QObject(parent)
{ }

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent),
      m_filePath(filePath)
{
    load();
}

UserDefaults::UserDefaults(const QString& filePath, Scheduler& scheduler, WorkQueue& writeQueue, QObject* parent)
    : QObject(parent),
      m_filePath(filePath),
      m_scheduler(&scheduler),
      m_writeQueue(&writeQueue)
{
    load();
}

UserDefaults::~UserDefaults()
{
    // Cancelling the timer first keeps a delayed write from firing while the store is being torn
    // down.
    m_writeTimer.cancel();
    if (m_unsaved)
        flush();
    else if (m_writeQueue)
        m_writeQueue->sync([] {}); // a write handed over just now finishes before the queue may go
}

QString UserDefaults::standardFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // This fallback is used when Qt reports no config location.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quillora/defaults.cbor");
}

// A missing file leaves the store empty and nothing is moved aside. A failed open, a missing
// header, a CBOR error or a root that is not a map all lead to the file being moved aside.
void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    bool ok = false;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        const QByteArray magic(kMagic);
        if (bytes.startsWith(magic)) {
            QCborParserError error;
            const QCborValue root = QCborValue::fromCbor(bytes.mid(magic.size()), &error);
            if (error.error == QCborError::NoError && root.isMap()) {
                m_values = decode(root).toMap();
                ok = true;
            }
        }
    }
    if (ok)
        return;
    // Keep what we could not read for the user (or a later version) instead of overwriting it.
    m_quarantined = m_filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    // The new name is the old path plus ".unreadable-" and a UTC timestamp down to milliseconds.
    if (!QFile::rename(m_filePath, m_quarantined)) {
        qCWarning(lcDefaults) << "could not move the unreadable settings file aside:" << m_filePath;
        m_quarantined.clear();
        // Without a safe copy we must not write over the file: fall back to memory only.
        m_filePath.clear();
    } else {
        qCWarning(lcDefaults) << "settings file was unreadable; kept it as" << m_quarantined;
    }
}

UserDefaults::Snapshot UserDefaults::takeSnapshot()
{
    // The first snapshot gets generation 1 and the written counter starts at 0, so the first write
    // is never skipped. Clearing m_unsaved here means a change made after this point marks the
    // store unsaved again.
    m_unsaved = false;
    // The map is shared, not copied: the writer reads it while this store's own copy moves on.
    return Snapshot{++m_generation, m_values};
}

bool UserDefaults::write(const QString& filePath, const Snapshot& snapshot, std::atomic<quint64>& written)
{
    // A flush may have written newer values already; an older set must not replace them.
    if (snapshot.generation <= written.load())
        return true;
    // This creates the missing parent folders. QSaveFile writes to a temporary file, and commit()
    // renames it over the old one.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcDefaults) << "cannot write settings:" << file.errorString();
        return false;
    }
    file.write(kMagic);
    file.write(toCbor(snapshot.values));
    if (!file.commit()) {
        qCWarning(lcDefaults) << "cannot write settings:" << file.errorString();
        return false;
    }
    // The counter moves only after commit() has succeeded, so a failed write never hides an older
    // snapshot.
    written.store(snapshot.generation);
    return true;
}

bool UserDefaults::flush()
{
    if (m_filePath.isEmpty())
        return true;
    // Clearing the timer and the scheduled flag stops the pending delayed write from writing the
    // same values again.
    m_writeTimer.cancel();
    m_writeScheduled = false;
    const Snapshot snapshot = takeSnapshot();
    bool ok = false;
    if (m_writeQueue) {
        // On the queue, after the writes handed to it before, so that this one is the last.
        const std::shared_ptr<std::atomic<quint64>> written = m_writtenGeneration;
        const QString path = m_filePath;
        // Capturing by reference works here because sync() returns only after the item has run or
        // been dropped. On a stopped queue the item is dropped, ok stays false, and the values
        // stay unsaved.
        m_writeQueue->sync([&] { ok = write(path, snapshot, *written); });
    } else {
        ok = write(m_filePath, snapshot, *m_writtenGeneration);
    }
    if (!ok)
        m_unsaved = true;
    return ok;
}

void UserDefaults::changed()
{
    if (m_filePath.isEmpty())
        return;
    // This branch serves the constructor that takes only a path. m_scheduler is set only together
    // with m_writeQueue, so it is never used here without one.
    if (!m_writeQueue) {
        flush();
        return;
    }
    m_unsaved = true;
    // One write for every change until it runs; a change after it schedules the next.
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    // The QPointer makes a timer that fires after the store is gone do nothing.
    QPointer<UserDefaults> self(this);
    m_writeTimer = m_scheduler->postAfter(writeDelay, [self] {
        if (!self)
            return;
        self->m_writeScheduled = false;
        self->writeInBackground();
    });
}

void UserDefaults::writeInBackground()
{
    // Nothing is unsaved when a flush() already wrote these changes.
    if (!m_unsaved)
        return;
    const Snapshot snapshot = takeSnapshot();
    // The lambda copies the path, the snapshot and the shared counter, so it never reads this
    // store. Passing `this` as the context drops the reply if the store is destroyed first; the
    // reply runs on the main thread.
    m_writeQueue->run<bool>(
        [path = m_filePath, snapshot, written = m_writtenGeneration] { return write(path, snapshot, *written); },
        this,
        [this](bool ok) {
            // Kept unsaved: the next change, or the last write at quit, tries again.
            if (!ok)
                m_unsaved = true;
        });
}

bool UserDefaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    return m_values.value(key);
}

QStringList UserDefaults::keys() const
{
    return m_values.keys();
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    // Integers pass too, so a value set with setInteger() can be read as a double.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
        return v.toDouble();
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    return std::nullopt;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    const QVariant v = m_values.value(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

// The write is started or scheduled before the signal goes out, and slots already see the new
// value. This runs even when the value did not change.
void UserDefaults::store(const QString& key, QVariant value)
{
    m_values.insert(key, std::move(value));
    changed();
    Q_EMIT valueChanged(key);
}

void UserDefaults::setBool(const QString& key, bool value)
{
    store(key, value);
}
// Wrapping the value as qint64 gives it the one integer type that integerValue() reads.
void UserDefaults::setInteger(const QString& key, qint64 value)
{
    store(key, QVariant::fromValue<qint64>(value));
}
void UserDefaults::setDouble(const QString& key, double value)
{
    store(key, value);
}
void UserDefaults::setString(const QString& key, const QString& value)
{
    store(key, value);
}
void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    store(key, value);
}
void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    store(key, value);
}
void UserDefaults::setDictionary(const QString& key, const QVariantMap& value)
{
    // Nested values can be of any type, so they get the same single form that setValue() gives.
    store(key, normalized(value));
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    // Passing an invalid QVariant works as remove().
    if (!value.isValid()) {
        remove(key);
        return;
    }
    store(key, normalized(value));
}

void UserDefaults::remove(const QString& key)
{
    // Removing a key that is not there writes nothing and emits nothing.
    if (m_values.remove(key) > 0) {
        changed();
        Q_EMIT valueChanged(key);
    }
}

} // namespace quillora

namespace quillora {

void UserDefaults::setValues(const QVariantMap& values)
{
    // Every value is inserted before the single changed() call, so each slot already sees the
    // whole new set. An empty map still goes through changed() and causes one write.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key(), normalized(it.value()));
    changed();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        Q_EMIT valueChanged(it.key());
}

} // namespace quillora
