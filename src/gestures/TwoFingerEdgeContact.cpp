#include "gestures/TwoFingerEdgeContact.h"

#include "gestures/MTTouch.h"

namespace quillora {

namespace {

// The framework reports positions a little past the edges; a value that is not a number counts as
// the low edge rather than travelling on into the recognizers.
double clampedUnit(float value)
{
    if (!(value > 0))
        return 0;
    if (value > 1)
        return 1;
    return value;
}

} // namespace

TwoFingerEdgeContact TwoFingerEdgeContact::fromTouch(const MTTouch& touch)
{
    const MTPoint& position = touch.normalizedVector.position;
    return {touch.pathIndex, QPointF(clampedUnit(position.x), clampedUnit(position.y))};
}

QList<TwoFingerEdgeContact> TwoFingerEdgeContact::fromTouches(const QList<MTTouch>& touches)
{
    QList<TwoFingerEdgeContact> contacts;
    contacts.reserve(touches.size());
    for (const MTTouch& touch : touches)
        contacts.append(fromTouch(touch));
    return contacts;
}

} // namespace quillora
