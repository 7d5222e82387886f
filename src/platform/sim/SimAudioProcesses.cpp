/*
 * Simulates the audio process-object properties: a list of object IDs and, per object, whether it
 * is running output and which process it belongs to. Every read takes m_mutex, checks the single
 * Fault set by the test first, and only then answers from m_objects, with values as raw host-order
 * bytes the way property reads return them. setPlaying creates an object the first time a pid
 * plays, numbering from m_nextID, and objects are never removed, so a process that stopped keeps
 * its object with playing false.
 */
#include "platform/sim/SimAudioProcesses.h"

#include <QtEndian>

namespace quillora::sim {

namespace {

// kAudioHardwareBadObjectError: the object is not (or no longer) there.
constexpr platform::OSStatus badObject = platform::fourCharCode("!obj");

// Four bytes in the host's byte order; qToUnaligned writes them without any alignment requirement
// on the QByteArray's buffer.
QByteArray hostBytes(quint32 value)
{
    QByteArray bytes(sizeof value, Qt::Uninitialized);
    qToUnaligned(value, bytes.data());
    return bytes;
}

} // namespace

bool SimAudioProcesses::hasProcessObjectList() const
{
    const QMutexLocker locker(&m_mutex);
    return m_available;
}

platform::AudioProcesses::DataSize SimAudioProcesses::processObjectListSize() const
{
    const QMutexLocker locker(&m_mutex);
    if (m_fault == Fault::listSizeError)
        return {unspecifiedError, 0};
    // Each object takes sizeof(ObjectID) bytes, e.g. three objects give 12, and the
    // listSizeNotMultipleOfFour fault reports 14.
    const auto size = quint32(m_objects.size() * sizeof(ObjectID));
    return {0, m_fault == Fault::listSizeNotMultipleOfFour ? size + 2 : size};
}

platform::AudioProcesses::PropertyData SimAudioProcesses::processObjectList(quint32 size) const
{
    const QMutexLocker locker(&m_mutex);
    if (m_fault == Fault::listReadError)
        return {unspecifiedError, {}};
    QByteArray bytes;
    // Only whole IDs that still fit into `size` are copied, e.g. a size of 10 with three objects
    // gives 8 bytes, two IDs, and a size of 0 gives an empty list with status 0.
    for (const Object& object : m_objects)
        if (quint32(bytes.size() + sizeof(ObjectID)) <= size)
            bytes += hostBytes(object.id);
    return {0, bytes};
}

const SimAudioProcesses::Object* SimAudioProcesses::objectLocked(ObjectID id) const
{
    for (const Object& object : m_objects)
        if (object.id == id)
            return &object;
    return nullptr;
}

platform::AudioProcesses::PropertyData SimAudioProcesses::valueLocked(ObjectID id, quint32 value, Fault error,
                                                                      Fault wrongSize) const
{
    // The fault checks come before the existence check, so an error or short reply answers even
    // for an ID that has no object.
    if (m_fault == error)
        return {unspecifiedError, {}};
    // The wrong-size fault answers the first two of the four bytes with status 0.
    if (m_fault == wrongSize)
        return {0, hostBytes(value).left(2)};
    if (!objectLocked(id))
        return {badObject, {}};
    return {0, hostBytes(value)};
}

platform::AudioProcesses::PropertyData SimAudioProcesses::isRunningOutput(ObjectID object) const
{
    const QMutexLocker locker(&m_mutex);
    const Object* found = objectLocked(object);
    // The lookup here only picks the value; valueLocked looks the ID up again to answer badObject
    // when there is no such object.
    return valueLocked(object, found && found->playing ? 1 : 0, Fault::runningOutputError,
                       Fault::runningOutputWrongSize);
}

platform::AudioProcesses::PropertyData SimAudioProcesses::processID(ObjectID object) const
{
    const QMutexLocker locker(&m_mutex);
    const Object* found = objectLocked(object);
    return valueLocked(object, found ? quint32(found->pid) : 0, Fault::processIDError, Fault::processIDWrongSize);
}

void SimAudioProcesses::setPlaying(platform::ProcessID pid, bool playing)
{
    const QMutexLocker locker(&m_mutex);
    // A pid that already has an object only changes its flag; otherwise a new object is appended
    // with the next ID, keeping the list in order of first playing.
    for (Object& object : m_objects) {
        if (object.pid == pid) {
            object.playing = playing;
            return;
        }
    }
    m_objects.append({m_nextID++, pid, playing});
}

void SimAudioProcesses::setHasProcessObjectList(bool available)
{
    const QMutexLocker locker(&m_mutex);
    m_available = available;
}

void SimAudioProcesses::setFault(Fault fault)
{
    const QMutexLocker locker(&m_mutex);
    m_fault = fault;
}

} // namespace quillora::sim
