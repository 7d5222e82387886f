#pragma once

#include <QPainterPath>

namespace quillora {

/// What a control whose focus ring does not follow its whole rectangle implements (a switch's
/// capsule, a card's rounded outline): the outline the ring hugs, in the control's own
/// coordinates. `FocusRing` asks for it each time it draws.
class FocusRingShape {
public:
    virtual ~FocusRingShape() = default;
    virtual QPainterPath focusRingShape() const = 0;
};

} // namespace quillora
