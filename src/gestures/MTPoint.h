#pragma once

namespace quillora {

/// A point of a multitouch contact record: two 32-bit floats, x then y.
struct MTPoint {
    float x = 0;
    float y = 0;

    bool operator==(const MTPoint&) const = default;
};

static_assert(sizeof(MTPoint) == 8);

} // namespace quillora
