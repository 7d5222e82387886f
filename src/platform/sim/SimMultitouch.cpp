/*
 * Simulates the private multitouch library and its trackpads. Opening and function lookups follow
 * scenario flags, and devices live in a list guarded by m_mutex. Played frames are encoded as
 * little-endian records and handed to the registered callbacks of each connected, started device.
 * Delivery either runs on the caller at once or is queued as jobs for a frame thread that is
 * started on first use. `waitUntilPlayed` and the destructor synchronise with that thread through
 * m_jobsMutex and m_jobsChanged. Callbacks run under m_deliveryMutex alone, which
 * `forgetContactFrameCallbacks` also takes.
 */
#include "platform/sim/SimMultitouch.h"

#include "platform/sim/SimRecorder.h"

#include <QtEndian>

#include <bit>

namespace quillora::sim {

namespace {

QString deviceName(platform::Multitouch::DeviceRef device)
{
    return QStringLiteral("d") + QString::number(device);
}

// `hasFunction` answers true for exactly these names, unless the scenario marks one missing.
const QSet<QString>& libraryFunctions()
{
    static const QSet<QString> names{QLatin1String(platform::Multitouch::createListFunction),
                                     QLatin1String(platform::Multitouch::registerCallbackFunction),
                                     QLatin1String(platform::Multitouch::deviceStartFunction),
                                     QLatin1String(platform::Multitouch::isBuiltInFunction),
                                     QLatin1String(platform::Multitouch::deviceIDFunction)};
    return names;
}

} // namespace

SimMultitouch::SimMultitouch(SimRecorder& recorder)
    : m_recorder(recorder)
{ }

SimMultitouch::~SimMultitouch()
{
    {
        // m_stopping is set under the jobs lock, so the frame thread cannot miss the wake-up
        // between checking its predicate and waiting.
        const std::lock_guard lock(m_jobsMutex);
        m_stopping = true;
    }
    m_jobsChanged.notify_all();
    // The thread exits only once its queue is empty, so queued frames are delivered before the
    // join returns. With at-once delivery throughout, no thread was ever started.
    if (m_frameThread.joinable())
        m_frameThread.join();
}

SimMultitouch::Device* SimMultitouch::find(DeviceRef device)
{
    for (Device& d : m_devices)
        if (d.ref == device)
            return &d;
    return nullptr;
}

const SimMultitouch::Device* SimMultitouch::find(DeviceRef device) const
{
    for (const Device& d : m_devices)
        if (d.ref == device)
            return &d;
    return nullptr;
}

platform::Multitouch::LibraryRef SimMultitouch::openLibrary(const QString& path, int mode, QString* error)
{
    Q_UNUSED(mode);
    bool present = false;
    {
        const QMutexLocker locker(&m_mutex);
        // Only the exact framework path opens, and only while the framework is present. Anything
        // else fails with an error and returns the null reference 0.
        present = m_present && path == QLatin1String(frameworkPath);
    }
    if (!present) {
        if (error)
            *error = path + QStringLiteral(": image not found");
        m_recorder.record(QStringLiteral("mt-open failed ") + path);
        return 0;
    }
    m_recorder.record(QStringLiteral("mt-open ") + path);
    // Every successful open returns reference 1; `hasFunction` only checks that the reference is
    // non-zero.
    return 1;
}

bool SimMultitouch::hasFunction(LibraryRef library, const char* name) const
{
    const QString function = QLatin1String(name);
    const QMutexLocker locker(&m_mutex);
    return library != 0 && m_present && libraryFunctions().contains(function) && !m_missingFunctions.contains(function);
}

std::optional<QList<platform::Multitouch::DeviceRef>> SimMultitouch::createDeviceList()
{
    const QMutexLocker locker(&m_mutex);
    // nullopt here is distinct from the empty list returned when no trackpad is connected.
    if (m_answersNoList)
        return std::nullopt;
    QList<DeviceRef> list;
    // Disconnected trackpads stay in m_devices but are left out of the list.
    for (const Device& device : m_devices)
        if (device.connected)
            list.append(device.ref);
    return list;
}

qint32 SimMultitouch::deviceID(DeviceRef device, quint64* identifier)
{
    const QMutexLocker locker(&m_mutex);
    const Device* d = find(device);
    // Returns -1 for an unknown reference or for a trackpad connected without an identifier,
    // leaving the output untouched.
    if (!d || !d->identifier)
        return -1;
    if (identifier)
        *identifier = *d->identifier;
    return 0;
}

bool SimMultitouch::isBuiltIn(DeviceRef device)
{
    const QMutexLocker locker(&m_mutex);
    const Device* d = find(device);
    return d && d->builtIn;
}

void SimMultitouch::registerContactFrameCallback(DeviceRef device, FrameCallback callback, void* context)
{
    {
        const QMutexLocker locker(&m_mutex);
        Device* d = find(device);
        // Unknown devices and null callbacks are ignored and not recorded. Registering the same
        // callback twice adds two registrations, each called on every frame.
        if (!d || !callback)
            return;
        d->registrations.append({callback, context});
    }
    m_recorder.record(QStringLiteral("mt-register ") + deviceName(device));
}

qint32 SimMultitouch::startDevice(DeviceRef device, qint32 runMode)
{
    {
        const QMutexLocker locker(&m_mutex);
        Device* d = find(device);
        if (!d)
            return -1;
        // A disconnected reference can still be marked started, but `deliver` also requires it to
        // be connected.
        d->started = true;
    }
    m_recorder.record(QStringLiteral("mt-start %1 %2").arg(deviceName(device)).arg(runMode));
    return 0;
}

void SimMultitouch::forgetContactFrameCallbacks(void* context)
{
    // Takes the delivery lock before m_mutex, the same order as `deliver`, so it waits for any
    // frame in flight. Later frames no longer carry this context.
    const QMutexLocker delivering(&m_deliveryMutex);
    const QMutexLocker locker(&m_mutex);
    for (Device& device : m_devices)
        device.registrations.removeIf([context](const Registration& r) { return r.context == context; });
}

void SimMultitouch::setDelivery(Delivery delivery)
{
    const QMutexLocker locker(&m_mutex);
    m_delivery = delivery;
}

void SimMultitouch::setFrameworkPresent(bool present)
{
    const QMutexLocker locker(&m_mutex);
    m_present = present;
}

void SimMultitouch::setFunctionMissing(const QString& name, bool missing)
{
    const QMutexLocker locker(&m_mutex);
    if (missing)
        m_missingFunctions.insert(name);
    else
        m_missingFunctions.remove(name);
}

void SimMultitouch::setAnswersNoList(bool noList)
{
    const QMutexLocker locker(&m_mutex);
    m_answersNoList = noList;
}

platform::Multitouch::DeviceRef SimMultitouch::connectTrackpad(bool builtIn, std::optional<quint64> identifier)
{
    const QMutexLocker locker(&m_mutex);
    Device device;
    // References count up from 1 and are never reused, so a trackpad plugged in again gets a new
    // one.
    device.ref = m_nextDevice++;
    device.builtIn = builtIn;
    device.identifier = identifier;
    m_devices.append(device);
    return device.ref;
}

void SimMultitouch::disconnectTrackpad(DeviceRef device)
{
    const QMutexLocker locker(&m_mutex);
    if (Device* d = find(device)) {
        // The device keeps its registrations, so `callbackCount` still counts them after
        // disconnecting.
        d->connected = false;
        d->started = false;
    }
}

int SimMultitouch::callbackCount(DeviceRef device) const
{
    const QMutexLocker locker(&m_mutex);
    const Device* d = find(device);
    return d ? int(d->registrations.size()) : 0;
}

bool SimMultitouch::isStarted(DeviceRef device) const
{
    const QMutexLocker locker(&m_mutex);
    const Device* d = find(device);
    return d && d->started;
}

QByteArray SimMultitouch::records(const QList<Contact>& contacts, qint32 frame, double timestamp)
{
    // Each contact gets a zero-filled record; only the fields written below are set. For a contact
    // at frame 3: bytes 0-3 hold 3, bytes 8-15 the timestamp's double bits, bytes 16-19 and 24-27
    // the path index, bytes 20-23 the state, and bytes 32-39 x and y as floats.
    QByteArray bytes(contacts.size() * contactRecordSize, char(0));
    char* record = bytes.data();
    for (const Contact& contact : contacts) {
        qToLittleEndian(frame, record);
        qToLittleEndian(std::bit_cast<quint64>(timestamp), record + 8);
        qToLittleEndian(contact.pathIndex, record + 16);
        qToLittleEndian(contact.state, record + 20);
        qToLittleEndian(contact.pathIndex, record + 24);
        qToLittleEndian(std::bit_cast<quint32>(float(contact.position.x())), record + 32);
        qToLittleEndian(std::bit_cast<quint32>(float(contact.position.y())), record + 36);
        record += contactRecordSize;
    }
    return bytes;
}

void SimMultitouch::play(DeviceRef device, const QList<Frame>& frames)
{
    for (const Frame& frame : frames) {
        qint32 number = 0;
        {
            const QMutexLocker locker(&m_mutex);
            // Frame numbers are taken when `play` runs, not at delivery, so frames keep
            // consecutive numbers in play order. An unknown device gives frame 0, and `deliver`
            // then drops its frames.
            if (Device* d = find(device))
                number = d->nextFrame++;
        }
        const QByteArray bytes = records(frame.contacts, number, frame.timestamp);
        enqueue(
            [this, device, bytes, timestamp = frame.timestamp] { deliver(device, bytes, std::nullopt, timestamp); });
    }
}

void SimMultitouch::playRaw(DeviceRef device, const QByteArray& records, qint32 count, double timestamp)
{
    enqueue([this, device, records, count, timestamp] { deliver(device, records, count, timestamp); });
}

void SimMultitouch::enqueue(std::function<void()> job)
{
    // The delivery mode is read on each call, so switching to at-once leaves jobs already queued
    // on the frame thread.
    Delivery delivery = Delivery::frameThread;
    {
        const QMutexLocker locker(&m_mutex);
        delivery = m_delivery;
    }
    if (delivery == Delivery::atOnce) {
        job();
        return;
    }
    {
        const std::lock_guard lock(m_jobsMutex);
        m_jobs.push_back(std::move(job));
        // Started under the jobs lock on the first queued job, so at most one frame thread exists.
        if (!m_frameThread.joinable())
            m_frameThread = std::thread([this] { runFrameThread(); });
    }
    m_jobsChanged.notify_all();
}

void SimMultitouch::runFrameThread()
{
    std::unique_lock lock(m_jobsMutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Once stopping, the remaining jobs still run; the loop ends only on an empty queue.
        if (m_jobs.empty())
            return; // stopping, with nothing left to play
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_jobRunning = true;
        // The job runs unlocked, so `play` can keep queueing while a frame is delivered.
        lock.unlock();
        job();
        lock.lock();
        // m_jobRunning lets `waitUntilPlayed` tell a popped job that is still running apart from
        // an empty queue.
        m_jobRunning = false;
        m_jobsChanged.notify_all();
    }
}

void SimMultitouch::waitUntilPlayed()
{
    std::unique_lock lock(m_jobsMutex);
    // With at-once delivery the queue stays empty, so this returns at once.
    m_jobsChanged.wait(lock, [this] { return m_jobs.empty() && !m_jobRunning; });
}

void SimMultitouch::deliver(DeviceRef device, const QByteArray& records, std::optional<qint32> count, double timestamp)
{
    const QMutexLocker delivering(&m_deliveryMutex);
    QList<Registration> registrations;
    qint32 frame = 0;
    {
        const QMutexLocker locker(&m_mutex);
        const Device* d = find(device);
        // Frames for unknown, disconnected or not-yet-started devices are dropped without any
        // notice.
        if (!d || !d->connected || !d->started)
            return;
        // Registrations are copied, so the callbacks run without m_mutex held.
        registrations = d->registrations;
        // The frame number comes back out of the first record. Fewer than four bytes, such as an
        // empty raw frame, give 0.
        if (records.size() >= 4)
            frame = qFromLittleEndian<qint32>(records.constData());
    }
    // Without an explicit count, the count is the number of whole records: 200 bytes at 96 per
    // record give 2.
    const qint32 n = count.value_or(qint32(records.size() / contactRecordSize));
    // Only a null array becomes a null pointer; an empty non-null array still passes its data
    // pointer.
    const void* data = records.isNull() ? nullptr : records.constData();
    for (const Registration& r : registrations)
        r.callback(device, data, n, timestamp, frame, r.context);
}

} // namespace quillora::sim
