#pragma once

#include "gestures/MTVector.h"

#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace quillora {

/// One contact of one trackpad frame, as the multitouch framework delivers it: 96-byte
/// little-endian records, `count` of them back to back. Only `pathIndex`, `state`, `fingerID` and
/// the normalized position are used; the rest is kept so that a record reads back whole.
///
/// Normalized positions run from x = 0 at the left edge to 1 at the right edge, and from y = 0 at
/// the edge nearest the user to 1 at the far (top) edge.
struct MTTouch {
    static constexpr std::size_t recordSize = 96;

    std::int32_t frame = 0;
    std::int32_t padding = 0; // the record aligns `timestamp` to 8 bytes
    double timestamp = 0;
    std::int32_t pathIndex = 0;
    std::uint32_t state = 0;
    std::int32_t fingerID = 0;
    std::int32_t handID = 0;
    MTVector normalizedVector;
    float zTotal = 0;
    std::int32_t field9 = 0;
    float angle = 0;
    float majorAxis = 0;
    float minorAxis = 0;
    MTVector absoluteVector;
    std::int32_t field14 = 0;
    std::int32_t field15 = 0;
    float zDensity = 0;

    bool operator==(const MTTouch&) const = default;

    /// States 3 and 4: the finger is on the surface (not hovering, landing or lifting).
    bool isTouching() const { return state == 3 || state == 4; }

    /// Reads one record from `bytes` (at least `recordSize` of them; the rest is not read). The
    /// fields are read from the record's byte offsets, never through a cast of the buffer, so that
    /// neither the buffer's alignment nor this machine's byte order matters.
    static MTTouch decode(const std::byte* bytes);

    /// The records of one frame, in order: every whole record in `frame`; a trailing partial
    /// record is left out.
    static QList<MTTouch> decodeFrame(QByteArrayView frame);
};

// The layout the framework writes; `decode` reads these offsets.
static_assert(sizeof(MTTouch) == MTTouch::recordSize);
static_assert(offsetof(MTTouch, frame) == 0);
static_assert(offsetof(MTTouch, timestamp) == 8);
static_assert(offsetof(MTTouch, pathIndex) == 16);
static_assert(offsetof(MTTouch, state) == 20);
static_assert(offsetof(MTTouch, fingerID) == 24);
static_assert(offsetof(MTTouch, handID) == 28);
static_assert(offsetof(MTTouch, normalizedVector) == 32);
static_assert(offsetof(MTTouch, zTotal) == 48);
static_assert(offsetof(MTTouch, field9) == 52);
static_assert(offsetof(MTTouch, angle) == 56);
static_assert(offsetof(MTTouch, majorAxis) == 60);
static_assert(offsetof(MTTouch, minorAxis) == 64);
static_assert(offsetof(MTTouch, absoluteVector) == 68);
static_assert(offsetof(MTTouch, field14) == 84);
static_assert(offsetof(MTTouch, field15) == 88);
static_assert(offsetof(MTTouch, zDensity) == 92);

} // namespace quillora
