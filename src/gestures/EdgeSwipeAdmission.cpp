/*
 * Splits each finger's movement from its start into travel along the swipe and unsigned drift
 * across it, then sorts the pair from those. `meanPosition` averages where the contacts are.
 */
#include "gestures/EdgeSwipeAdmission.h"

#include <cmath>

namespace quillora::EdgeSwipeAdmission {

namespace {

// Written so that a distance that is not a number is stray too.
bool isStray(double along, double across, double backwardTolerance)
{
    if (!(along >= -backwardTolerance))
        return true;
    // Before the travel reaches `minimumTravel`, drift is held to that fixed amount. After it,
    // drift is held to the travel itself: travel 0.1 with drift 0.08 passes, while drift 0.12 is
    // stray.
    if (along <= minimumTravel)
        return !(across <= minimumTravel);
    return !(across <= along);
}

} // namespace

QPointF meanPosition(const QList<TwoFingerEdgeContact>& contacts)
{
    if (contacts.isEmpty())
        return {};
    double x = 0;
    double y = 0;
    for (const TwoFingerEdgeContact& contact : contacts) {
        x += contact.position.x();
        y += contact.position.y();
    }
    return {x / double(contacts.size()), y / double(contacts.size())};
}

Movement judgeMovement(const QList<TwoFingerEdgeContact>& contacts, const QHash<std::int32_t, QPointF>& startPositions,
                       Direction direction, double backwardTolerance)
{
    bool allTravelled = true;
    for (const TwoFingerEdgeContact& contact : contacts) {
        const auto start = startPositions.constFind(contact.id);
        if (start == startPositions.cend())
            return Movement::unknownContact;
        const QPointF moved = contact.position - *start;
        // Down means y falls, so going from y 0.9 to 0.85 is 0.05 of travel.
        const double along = direction == Direction::right ? moved.x() : -moved.y();
        const double across = std::abs(direction == Direction::right ? moved.y() : moved.x());
        if (isStray(along, across, backwardTolerance))
            return Movement::stray;
        // Later contacts are still judged and can still turn the result into unknown or stray.
        allTravelled = allTravelled && along >= minimumTravel;
    }
    // An empty list comes out as travelled, because no contact clears the flag.
    return allTravelled ? Movement::travelled : Movement::underway;
}

} // namespace quillora::EdgeSwipeAdmission
