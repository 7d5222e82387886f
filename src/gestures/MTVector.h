#pragma once

#include "gestures/MTPoint.h"

namespace quillora {

/// Position then velocity, as a multitouch contact record holds them (16 bytes).
struct MTVector {
    MTPoint position;
    MTPoint velocity;

    bool operator==(const MTVector&) const = default;
};

static_assert(sizeof(MTVector) == 16);

} // namespace quillora
