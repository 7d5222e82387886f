#pragma once

#include "platform/Multitouch.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quillora::sim {

class SimRecorder;

/// The private multitouch library of the simulated desktop, present by default with every
/// function, and the trackpads attached to it (none at first). Records "mt-open <path>" (or
/// "mt-open failed <path>"), "mt-register d<n>" and "mt-start d<n> <run mode>".
///
/// The scenario API stands for the fingers: scripted contact paths play as frames on a trackpad,
/// from a frame thread of the desktop's own (as the library does) or, in the at-once delivery of
/// tests, on the calling thread before `play` returns. A frame reaches the callbacks registered on
/// that trackpad reference once it is started; a disconnected trackpad sends nothing, and the one
/// plugged in again is a new reference with the same identifier.
///
/// Any thread; callbacks run with no lock of the desktop held but the delivery lock, which
/// `forgetContactFrameCallbacks` takes too.
class SimMultitouch final : public platform::Multitouch {
public:
    explicit SimMultitouch(SimRecorder& recorder);
    /// Finishes the frames still waiting on the frame thread and ends it.
    ~SimMultitouch() override;

    SimMultitouch(const SimMultitouch&) = delete;
    SimMultitouch& operator=(const SimMultitouch&) = delete;

    LibraryRef openLibrary(const QString& path, int mode, QString* error) override;
    bool hasFunction(LibraryRef library, const char* name) const override;
    std::optional<QList<DeviceRef>> createDeviceList() override;
    qint32 deviceID(DeviceRef device, quint64* identifier) override;
    bool isBuiltIn(DeviceRef device) override;
    void registerContactFrameCallback(DeviceRef device, FrameCallback callback, void* context) override;
    qint32 startDevice(DeviceRef device, qint32 runMode) override;
    void forgetContactFrameCallbacks(void* context) override;

    // Scenario API.

    enum class Delivery { frameThread, atOnce };
    /// How `play` delivers; the frame thread by default.
    void setDelivery(Delivery delivery);

    /// The library cannot be opened (absent), or lacks the function named `name`.
    void setFrameworkPresent(bool present);
    void setFunctionMissing(const QString& name, bool missing = true);
    /// The library answers no list of devices (as when its device service is not ready).
    void setAnswersNoList(bool noList);

    /// Plugs in a trackpad, listed last from now on. Without `identifier` its identifier cannot be
    /// read (status -1).
    DeviceRef connectTrackpad(bool builtIn, std::optional<quint64> identifier = std::nullopt);
    void disconnectTrackpad(DeviceRef device);
    /// Callbacks registered on the reference (each registration counts) and whether it started.
    int callbackCount(DeviceRef device) const;
    bool isStarted(DeviceRef device) const;

    /// One finger of a frame: its path index (also its finger id), state (4: touching) and
    /// position on the pad, 0 to 1 per axis.
    struct Contact {
        qint32 pathIndex = 0;
        quint32 state = 4;
        QPointF position;
    };
    struct Frame {
        double timestamp = 0;
        QList<Contact> contacts;
    };
    /// Plays `frames` in order on `device`, each with the device's next frame number.
    void play(DeviceRef device, const QList<Frame>& frames);
    /// One frame exactly as given, for frames the library should never send: `records` (a null
    /// array is passed as no pointer) with `count`, which need not match them.
    void playRaw(DeviceRef device, const QByteArray& records, qint32 count, double timestamp);
    /// Returns once the frame thread has delivered everything played so far.
    void waitUntilPlayed();

    /// The 96-byte records of `contacts` as the library writes them.
    static QByteArray records(const QList<Contact>& contacts, qint32 frame, double timestamp);

private:
    struct Registration {
        FrameCallback callback = nullptr;
        void* context = nullptr;
    };
    struct Device {
        DeviceRef ref = 0;
        bool builtIn = false;
        std::optional<quint64> identifier;
        bool connected = true;
        bool started = false;
        qint32 nextFrame = 0;
        QList<Registration> registrations;
    };

    Device* find(DeviceRef device);
    const Device* find(DeviceRef device) const;
    void enqueue(std::function<void()> job);
    void deliver(DeviceRef device, const QByteArray& records, std::optional<qint32> count, double timestamp);
    void runFrameThread();

    SimRecorder& m_recorder;

    mutable QMutex m_mutex;
    bool m_present = true;
    QSet<QString> m_missingFunctions;
    bool m_answersNoList = false;
    QList<Device> m_devices;
    DeviceRef m_nextDevice = 1;
    Delivery m_delivery = Delivery::frameThread;

    // Held while callbacks run, so that forgetting a context waits for a frame in flight.
    QMutex m_deliveryMutex;

    std::mutex m_jobsMutex;
    std::condition_variable m_jobsChanged;
    std::deque<std::function<void()>> m_jobs;
    bool m_jobRunning = false;
    bool m_stopping = false;
    std::thread m_frameThread;
};

} // namespace quillora::sim
