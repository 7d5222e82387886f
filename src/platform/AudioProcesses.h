#pragma once

#include "platform/FourCharCode.h"

#include <QByteArray>
#include <QtGlobal>

namespace quillora::platform {

/// The audio system's process objects: which processes are playing sound right now. The list
/// exists on newer systems only (14.2 and later).
///
/// Each read answers a status and the bytes the system returned, whose size is the size the call
/// reported; a caller checks both before trusting a value. Values are in host byte order. Any
/// thread.
class AudioProcesses {
public:
    virtual ~AudioProcesses() = default;

    /// An audio object's identifier.
    using ObjectID = quint32;

    struct DataSize {
        OSStatus status = 0;
        quint32 size = 0;
        bool operator==(const DataSize&) const = default;
    };

    struct PropertyData {
        OSStatus status = 0;
        QByteArray bytes;
        bool operator==(const PropertyData&) const = default;
    };

    /// Whether this system has the process-object list at all.
    virtual bool hasProcessObjectList() const = 0;
    /// The byte size of the system object's process-object list (32-bit object identifiers).
    virtual DataSize processObjectListSize() const = 0;
    /// The process-object list, at most `size` bytes of it (fewer when the list shrank meanwhile).
    virtual PropertyData processObjectList(quint32 size) const = 0;
    /// Whether the process object runs audio output: a 32-bit value, non-zero for yes.
    virtual PropertyData isRunningOutput(ObjectID object) const = 0;
    /// The process identifier of the process object: a 32-bit value.
    virtual PropertyData processID(ObjectID object) const = 0;
};

} // namespace quillora::platform
