#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillora::platform {

/// The trackpad's raw contacts, from the system's private multitouch library. The library is not
/// linked: it is opened at run time from its fixed path and its functions are looked up by name,
/// so that a system without it (or with a changed one) only loses the raw-contact gestures.
///
/// Each trackpad the library lists is a device. A device with a contact-frame callback registered
/// and started delivers a frame for every scan of its surface: the device, `count` contact records
/// of `contactRecordSize` bytes back to back, the scan's time in seconds and its frame number.
/// Frames arrive on a thread of the library's own, about 120 times a second while fingers rest on
/// the trackpad. The records belong to the library and are valid only until the callback returns.
///
/// Threads: `openLibrary` and `hasFunction` on the main thread; the device calls on any one thread
/// at a time (the caller's serial queue); `isBuiltIn` also on the frame thread.
class Multitouch {
public:
    /// An open library; 0 is none.
    using LibraryRef = quint64;
    /// A trackpad as the library hands it out; 0 is none. Several references may name the same
    /// physical trackpad (one per list that listed it).
    using DeviceRef = quint64;

    /// Where the library lives.
    static constexpr const char* frameworkPath =
        "/System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";
    /// The dynamic loader's mode that binds every symbol at once (RTLD_NOW).
    static constexpr int loadNow = 2;
    /// The run mode devices are started with.
    static constexpr qint32 defaultRunMode = 0;
    static constexpr qsizetype contactRecordSize = 96;

    /// The names of the library's functions this interface offers.
    static constexpr const char* createListFunction = "MTDeviceCreateList";
    static constexpr const char* registerCallbackFunction = "MTRegisterContactFrameCallback";
    static constexpr const char* deviceStartFunction = "MTDeviceStart";
    static constexpr const char* isBuiltInFunction = "MTDeviceIsBuiltIn";
    static constexpr const char* deviceIDFunction = "MTDeviceGetDeviceID";

    /// A frame: the sending device, its records (none when `count` is 0), their count, the time in
    /// seconds and the frame number; `context` is the one given at registration. Runs on the
    /// library's thread and must not block.
    using FrameCallback = void (*)(DeviceRef device, const void* records, qint32 count, double timestamp, qint32 frame,
                                   void* context);

    virtual ~Multitouch() = default;

    /// Opens the library at `path` with the loader's `mode`. Returns 0 when it cannot be opened,
    /// with the loader's error text in `error` when one is given.
    virtual LibraryRef openLibrary(const QString& path, int mode, QString* error) = 0;
    /// Whether the open `library` exports a function named `name`.
    virtual bool hasFunction(LibraryRef library, const char* name) const = 0;

    // The library's functions. Each may be called only once `hasFunction` found it.

    /// The trackpads attached now, in the library's order; none when the library gives no list.
    virtual std::optional<QList<DeviceRef>> createDeviceList() = 0;
    /// The device's identifier, stable across reconnections: the status (0 on success) and, on
    /// success, the identifier in `identifier` (0 counts as unknown).
    virtual qint32 deviceID(DeviceRef device, quint64* identifier) = 0;
    /// Whether the device is the computer's own trackpad rather than an external one.
    virtual bool isBuiltIn(DeviceRef device) = 0;
    /// Adds `callback` with `context` to the device's frame callbacks; a device may have several.
    virtual void registerContactFrameCallback(DeviceRef device, FrameCallback callback, void* context) = 0;
    /// Starts the device's frames in `runMode`; answers the status, 0 on success.
    virtual qint32 startDevice(DeviceRef device, qint32 runMode) = 0;

    /// Not a function of the library (which offers no safe way back): the backend routes frames
    /// through a callback of its own and stops handing them to every callback registered with
    /// `context`. When it returns, no such callback runs or will run again. Main thread.
    virtual void forgetContactFrameCallbacks(void* context) = 0;
};

} // namespace quillora::platform
