#pragma once

#include "platform/AudioProcesses.h"
#include "platform/Types.h"

#include <QList>
#include <QMutex>

namespace quillora::sim {

/// The audio process objects of the simulated desktop: each process that ever played sound has
/// one, in the order they started, with whether it is playing now. A test can pose as a system
/// without the list, or make one kind of read fail.
class SimAudioProcesses final : public platform::AudioProcesses {
public:
    /// Read faults, one at a time: an error status, or a returned size that does not fit.
    enum class Fault {
        none,
        listSizeError,
        listSizeNotMultipleOfFour,
        listReadError,
        runningOutputError,
        runningOutputWrongSize,
        processIDError,
        processIDWrongSize,
    };

    /// The status a failed read answers (kAudioHardwareUnspecifiedError).
    static constexpr platform::OSStatus unspecifiedError = platform::fourCharCode("what");

    bool hasProcessObjectList() const override;
    DataSize processObjectListSize() const override;
    PropertyData processObjectList(quint32 size) const override;
    PropertyData isRunningOutput(ObjectID object) const override;
    PropertyData processID(ObjectID object) const override;

    // Scenario API.
    /// `pid` plays sound (or stops); its process object is made the first time.
    void setPlaying(platform::ProcessID pid, bool playing);
    /// Off: a system older than the process-object list.
    void setHasProcessObjectList(bool available);
    void setFault(Fault fault);

private:
    struct Object {
        ObjectID id = 0;
        platform::ProcessID pid = 0;
        bool playing = false;
    };
    const Object* objectLocked(ObjectID id) const;
    PropertyData valueLocked(ObjectID id, quint32 value, Fault error, Fault wrongSize) const;

    mutable QMutex m_mutex;
    QList<Object> m_objects;
    ObjectID m_nextID = 80;
    bool m_available = true;
    Fault m_fault = Fault::none;
};

} // namespace quillora::sim
