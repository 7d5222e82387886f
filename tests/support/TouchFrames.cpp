/*
 * Builds touch contacts for tests and turns them into the byte records a touch reader parses. Each
 * record is a 96-byte block, and every field is written at a fixed offset in little-endian order.
 * Because of this, the bytes follow the documented layout whatever MTTouch's layout in memory is.
 * Floats are stored by their bit pattern.
 */
#include "support/TouchFrames.h"

#include <QtEndian>

#include <bit>

namespace quillora::test {

namespace {

void put32(QByteArray& record, int offset, std::uint32_t value)
{
    qToLittleEndian(value, record.data() + offset);
}

void putFloat(QByteArray& record, int offset, float value)
{
    // bit_cast keeps the float's exact bits; a numeric conversion to an integer would change them.
    put32(record, offset, std::bit_cast<std::uint32_t>(value));
}

// A vector takes 16 bytes: position x and y, then velocity x and y, each a 4-byte float.
void putVector(QByteArray& record, int offset, const MTVector& vector)
{
    putFloat(record, offset, vector.position.x);
    putFloat(record, offset + 4, vector.position.y);
    putFloat(record, offset + 8, vector.velocity.x);
    putFloat(record, offset + 12, vector.velocity.y);
}

} // namespace

MTTouch touchAt(std::int32_t id, float x, float y, std::uint32_t state)
{
    MTTouch touch;
    // Path index and finger id both get `id`, so a test names a contact by one number.
    touch.pathIndex = id;
    touch.fingerID = id;
    touch.state = state;
    touch.normalizedVector.position = {x, y};
    return touch;
}

QByteArray touchFrame(const QList<MTTouch>& touches)
{
    QByteArray frame;
    for (const MTTouch& touch : touches) {
        // Padding bytes are filled rather than zeroed, so that a read of them shows.
        QByteArray record(96, char(0xA5));
        put32(record, 0, std::uint32_t(touch.frame));
        // The timestamp takes its 64-bit pattern at offset 8; bytes 4 to 7 are never written and
        // keep the fill.
        qToLittleEndian(std::bit_cast<std::uint64_t>(touch.timestamp), record.data() + 8);
        put32(record, 16, std::uint32_t(touch.pathIndex));
        put32(record, 20, touch.state);
        put32(record, 24, std::uint32_t(touch.fingerID));
        put32(record, 28, std::uint32_t(touch.handID));
        putVector(record, 32, touch.normalizedVector);
        putFloat(record, 48, touch.zTotal);
        put32(record, 52, std::uint32_t(touch.field9));
        putFloat(record, 56, touch.angle);
        putFloat(record, 60, touch.majorAxis);
        putFloat(record, 64, touch.minorAxis);
        putVector(record, 68, touch.absoluteVector);
        put32(record, 84, std::uint32_t(touch.field14));
        put32(record, 88, std::uint32_t(touch.field15));
        putFloat(record, 92, touch.zDensity);
        frame += record;
    }
    return frame;
}

} // namespace quillora::test
