/*
 * Formats a swipe event as a short log string; only `began` carries its half.
 */
#include "gestures/TopEdgeKeymapSwipeEvent.h"

namespace quillora {

QString TopEdgeKeymapSwipeEvent::toString() const
{
    switch (kind) {
    case Kind::began:
        return region == TopEdgeKeymapSwipeRegion::rightHalf ? QStringLiteral("began(rightHalf)")
                                                             : QStringLiteral("began(leftHalf)");
    case Kind::dismissed:
        return QStringLiteral("dismissed");
    case Kind::ended:
        return QStringLiteral("ended");
    }
    // Reached only for a kind outside the enum, which gives an empty string.
    return {};
}

} // namespace quillora
