/*
 * Layers swipe judgement on a top-edge `TwoFingerEdgeContactRecognizer`. Each update first hands
 * the frame to that recognizer, whose `began` or `ended` events seed or clear the swipe state:
 * origin y, lowest y, admission time, half and landing positions. On other frames, while the same
 * pair is tracked and not yet dismissed, the code does one of two things. Before opening, it
 * admits the pair if the pair moves down within `admissionTimeout`, producing `began`. After
 * opening, it follows the pair for a reversal, producing one `dismissed` per touch. `m_rejected`
 * latches a failed admission until the pair lifts.
 */
#include "gestures/TopEdgeKeymapSwipeRecognizer.h"

#include "gestures/EdgeSwipeAdmission.h"

#include <algorithm>

namespace quillora {

namespace {

// The left band is not used along the top edge; the contact recognizer still wants a width.
constexpr double unusedLeftEdgeMaximumX = 0.135;
// A pair whose mean x is at least this (the middle included) is on the right half.
constexpr double rightHalfMinimumX = 0.5;

double nonNegative(double value)
{
    // A NaN fails the comparison, so it also becomes 0, as the header promises.
    return value >= 0 ? value : 0;
}

double unitClamped(double value)
{
    // For example, 1.7 becomes 1 and -0.2 becomes 0.
    return std::min(nonNegative(value), 1.0);
}

bool sameIdentities(const QList<TwoFingerEdgeContact>& contacts, const QSet<std::int32_t>& ids)
{
    // A size mismatch rules out a match early; duplicate ids in `contacts` leave `seen` smaller
    // than `ids`, so they fail the final comparison.
    if (contacts.size() != ids.size())
        return false;
    QSet<std::int32_t> seen;
    for (const TwoFingerEdgeContact& contact : contacts)
        seen.insert(contact.id);
    return seen == ids;
}

} // namespace

TopEdgeKeymapSwipeRecognizer::TopEdgeKeymapSwipeRecognizer(double topEdgeActivationThreshold,
                                                           double secondFingerGracePeriod,
                                                           double directionChangeThreshold)
    : m_contactRecognizer(TwoFingerEdge::top, unitClamped(topEdgeActivationThreshold), unusedLeftEdgeMaximumX,
                          nonNegative(secondFingerGracePeriod)),
      m_directionChangeThreshold(nonNegative(directionChangeThreshold))
{ }

TopEdgeKeymapSwipeRecognizer::Events TopEdgeKeymapSwipeRecognizer::update(const QList<TwoFingerEdgeContact>& contacts,
                                                                          double timestamp)
{
    const TwoFingerEdgeContactRecognizer::Events contactEvents = m_contactRecognizer.update(contacts, timestamp);
    // A frame that brings contact events only updates state; its movement is not judged.
    if (!contactEvents.isEmpty())
        return handleContactEvents(contactEvents, timestamp);

    const QList<TwoFingerEdgeContact>& pair = m_contactRecognizer.gestureContacts();
    // The exact tracked pair is needed: once a finger is added, lifted or replaced while tracking,
    // the contact recognizer keeps tracking but nothing is emitted until the last lift.
    if (m_contactRecognizer.phase() != TwoFingerEdgeContactPhase::tracking || m_didDismiss || !m_gestureOriginY
        || !m_directionExtremumY || pair.size() != 2 || !sameIdentities(pair, m_contactRecognizer.activeFingerIDs()))
        return {};

    // y falls as the fingers move down, away from the top edge.
    const double y = EdgeSwipeAdmission::meanPosition(pair).y();
    if (m_didBegin)
        return followOpenKeymap(y);
    return admit(pair, y, timestamp);
}

TopEdgeKeymapSwipeRecognizer::Events
TopEdgeKeymapSwipeRecognizer::handleContactEvents(const TwoFingerEdgeContactRecognizer::Events& events,
                                                  double timestamp)
{
    Events result;
    // `origin` and `region` matter only when a `began` appears in the batch.
    double origin = 0;
    TopEdgeKeymapSwipeRegion region = TopEdgeKeymapSwipeRegion::leftHalf;
    for (const TwoFingerEdgeContactEvent event : events) {
        switch (event) {
        case TwoFingerEdgeContactEvent::ended:
            // `ended` is sent only after `began` was sent, so a pair that never passed admission
            // lifts silently.
            if (m_didBegin)
                result.append(TopEdgeKeymapSwipeEvent::ended());
            m_didBegin = false;
            m_admissionPositions.clear();
            m_rejected = false;
            break;
        case TwoFingerEdgeContactEvent::began: {
            const QList<TwoFingerEdgeContact>& pair = m_contactRecognizer.gestureContacts();
            const QPointF mean = EdgeSwipeAdmission::meanPosition(pair);
            origin = mean.y();
            region = mean.x() >= rightHalfMinimumX ? TopEdgeKeymapSwipeRegion::rightHalf
                                                   : TopEdgeKeymapSwipeRegion::leftHalf;
            m_admissionPositions.clear();
            for (const TwoFingerEdgeContact& contact : pair)
                m_admissionPositions.insert(contact.id, contact.position);
            break;
        }
        }
    }

    // When a batch holds `ended` then `began`, the new pair's values are kept; when it finishes on
    // `ended`, everything pending is cleared. The dismissal flag clears in both cases.
    if (events.last() == TwoFingerEdgeContactEvent::began) {
        m_gestureOriginY = origin;
        m_directionExtremumY = origin;
        m_admissionTimestamp = timestamp;
        m_pendingRegion = region;
    } else {
        m_gestureOriginY.reset();
        m_directionExtremumY.reset();
        m_admissionTimestamp.reset();
        m_pendingRegion.reset();
    }
    m_didDismiss = false;
    return result;
}

// The Keymap is open: the fingers may go further down; coming back up from their lowest point,
// once they had gone down far enough to mean it, takes it away again.
TopEdgeKeymapSwipeRecognizer::Events TopEdgeKeymapSwipeRecognizer::followOpenKeymap(double y)
{
    // A level or lower y is still a downward swipe, so the lowest point follows it.
    if (y <= *m_directionExtremumY) {
        m_directionExtremumY = y;
        return {};
    }
    // Both legs must reach the threshold. With origin 0.99 and threshold 0.015, going down to 0.97
    // and back up to 0.986 dismisses. Stopping at 0.98 leaves the lower leg at 0.01, so no rise
    // dismisses.
    if (*m_gestureOriginY - *m_directionExtremumY >= m_directionChangeThreshold
        && y - *m_directionExtremumY >= m_directionChangeThreshold) {
        // From here on, `update` returns early on `m_didDismiss`, so there is only one `dismissed`
        // per touch.
        m_didDismiss = true;
        return {TopEdgeKeymapSwipeEvent::dismissed()};
    }
    return {};
}

// Before the Keymap opens, the pair has to prove soon enough that it swipes down together.
TopEdgeKeymapSwipeRecognizer::Events TopEdgeKeymapSwipeRecognizer::admit(const QList<TwoFingerEdgeContact>& pair,
                                                                         double y, double timestamp)
{
    if (m_rejected || !m_admissionTimestamp || !m_pendingRegion)
        return {};
    // For example, with the pair admitted at 10.0, a frame at 10.6 is past 0.5 s and rejects the
    // rest of the touch.
    if (timestamp - *m_admissionTimestamp > admissionTimeout) {
        m_rejected = true;
        return {};
    }

    using EdgeSwipeAdmission::Movement;
    const Movement movement = EdgeSwipeAdmission::judgeMovement(pair, m_admissionPositions,
                                                                EdgeSwipeAdmission::Direction::down, upwardTolerance);
    // A stray movement latches rejection; other outcomes short of travelled just wait for a later
    // frame.
    if (movement == Movement::stray)
        m_rejected = true;
    if (movement != Movement::travelled)
        return {};

    m_didBegin = true;
    // The lowest point restarts at the current y, while the origin stays where the pair landed.
    m_directionExtremumY = y;
    return {TopEdgeKeymapSwipeEvent::began(*m_pendingRegion)};
}

TopEdgeKeymapSwipeRecognizer::Events TopEdgeKeymapSwipeRecognizer::reset()
{
    // This is read before clearing, because `clearDirectionState` resets `m_didBegin`.
    const bool wasBegun = m_didBegin;
    m_contactRecognizer.reset();
    clearDirectionState();
    if (wasBegun)
        return {TopEdgeKeymapSwipeEvent::ended()};
    return {};
}

// The contact recognizer is left as it is, so a touch it still tracks yields nothing here until it
// lifts, since the origin is gone.
void TopEdgeKeymapSwipeRecognizer::clearDirectionState()
{
    m_gestureOriginY.reset();
    m_directionExtremumY.reset();
    m_admissionTimestamp.reset();
    m_pendingRegion.reset();
    m_didDismiss = false;
    m_didBegin = false;
    m_rejected = false;
    m_admissionPositions.clear();
}

} // namespace quillora
