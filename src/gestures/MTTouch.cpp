/*
 * Decodes raw trackpad contact records. decodeFrame splits a buffer into 96-byte records, and
 * decode reads each field at its struct offset through readField. readPoint and readVector build
 * the nested point and vector fields from their float pairs.
 */
#include "gestures/MTTouch.h"

#include <QtEndian>

#include <bit>
#include <type_traits>

namespace quillora {

namespace {

// Reads little-endian bytes at any alignment. Floats and doubles are read as 32- and 64-bit
// integers, and their bits are reinterpreted.
template <typename T>
T readField(const std::byte* record, std::size_t offset)
{
    const std::byte* at = record + offset;
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(qFromLittleEndian<quint32>(at));
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(qFromLittleEndian<quint64>(at));
    else
        return qFromLittleEndian<T>(at);
}

MTPoint readPoint(const std::byte* record, std::size_t offset)
{
    return {readField<float>(record, offset), readField<float>(record, offset + offsetof(MTPoint, y))};
}

MTVector readVector(const std::byte* record, std::size_t offset)
{
    // Each vector is a position point followed by a velocity point, found by adding MTVector's own
    // offsets to the vector's offset.
    return {readPoint(record, offset + offsetof(MTVector, position)),
            readPoint(record, offset + offsetof(MTVector, velocity))};
}

} // namespace

MTTouch MTTouch::decode(const std::byte* bytes)
{
    MTTouch touch;
    // The padding word is not read and stays 0, so two decoded records compare equal whenever
    // their read fields do.
    touch.frame = readField<std::int32_t>(bytes, offsetof(MTTouch, frame));
    touch.timestamp = readField<double>(bytes, offsetof(MTTouch, timestamp));
    touch.pathIndex = readField<std::int32_t>(bytes, offsetof(MTTouch, pathIndex));
    touch.state = readField<std::uint32_t>(bytes, offsetof(MTTouch, state));
    touch.fingerID = readField<std::int32_t>(bytes, offsetof(MTTouch, fingerID));
    touch.handID = readField<std::int32_t>(bytes, offsetof(MTTouch, handID));
    touch.normalizedVector = readVector(bytes, offsetof(MTTouch, normalizedVector));
    touch.zTotal = readField<float>(bytes, offsetof(MTTouch, zTotal));
    touch.field9 = readField<std::int32_t>(bytes, offsetof(MTTouch, field9));
    touch.angle = readField<float>(bytes, offsetof(MTTouch, angle));
    touch.majorAxis = readField<float>(bytes, offsetof(MTTouch, majorAxis));
    touch.minorAxis = readField<float>(bytes, offsetof(MTTouch, minorAxis));
    touch.absoluteVector = readVector(bytes, offsetof(MTTouch, absoluteVector));
    touch.field14 = readField<std::int32_t>(bytes, offsetof(MTTouch, field14));
    touch.field15 = readField<std::int32_t>(bytes, offsetof(MTTouch, field15));
    touch.zDensity = readField<float>(bytes, offsetof(MTTouch, zDensity));
    return touch;
}

QList<MTTouch> MTTouch::decodeFrame(QByteArrayView frame)
{
    // Integer division drops a trailing partial record: 200 bytes give 2 records, and the last 8
    // bytes are ignored.
    const auto count = frame.size() / qsizetype(recordSize);
    QList<MTTouch> touches;
    touches.reserve(count);
    const auto* bytes = reinterpret_cast<const std::byte*>(frame.data());
    for (qsizetype i = 0; i < count; ++i)
        touches.append(decode(bytes + i * qsizetype(recordSize)));
    return touches;
}

} // namespace quillora
