/*
 * A state machine that decides whether a touch is a two-finger gesture starting at one edge. Each
 * update first sets palms aside, then acts on the phase. Idle takes a candidate whose contacts are
 * all in the edge zone. awaitingSecondFinger waits up to the grace period for a second finger in
 * the zone. Tracking lasts until every non-palm contact lifts, and blockedUntilLift ignores frames
 * until then. Only entering tracking emits `began`, and only leaving it, by a lift or `reset`,
 * emits `ended`.
 */
#include "gestures/TwoFingerEdgeContactRecognizer.h"

#include <algorithm>

namespace quillora {

namespace {

// A contact first seen this close to the edge nearest the user is a resting palm or thumb.
constexpr double palmMaximumY = 0.2;
// Frame timestamps are sums of doubles: a second finger landing exactly at the grace period may
// come out a hair later.
constexpr double gracePeriodAllowance = 0.000001;

} // namespace

QString toString(TwoFingerEdgeContactPhase phase)
{
    switch (phase) {
    case TwoFingerEdgeContactPhase::idle:
        return QStringLiteral("idle");
    case TwoFingerEdgeContactPhase::awaitingSecondFinger:
        return QStringLiteral("awaitingSecondFinger");
    case TwoFingerEdgeContactPhase::tracking:
        return QStringLiteral("tracking");
    case TwoFingerEdgeContactPhase::blockedUntilLift:
        return QStringLiteral("blockedUntilLift");
    }
    return {};
}

QString toString(TwoFingerEdgeContactBlockReason reason)
{
    switch (reason) {
    case TwoFingerEdgeContactBlockReason::didNotStartAtEdge:
        return QStringLiteral("didNotStartAtEdge");
    case TwoFingerEdgeContactBlockReason::tooManyContacts:
        return QStringLiteral("tooManyContacts");
    case TwoFingerEdgeContactBlockReason::firstContactLifted:
        return QStringLiteral("firstContactLifted");
    case TwoFingerEdgeContactBlockReason::secondFingerTimedOut:
        return QStringLiteral("secondFingerTimedOut");
    }
    return {};
}

TwoFingerEdgeContactRecognizer::TwoFingerEdgeContactRecognizer(TwoFingerEdge edge, double topEdgeActivationThreshold,
                                                               double leftEdgeMaximumX, double secondFingerGracePeriod)
    : m_edge(edge),
      m_topEdgeActivationThreshold(topEdgeActivationThreshold),
      m_leftEdgeMaximumX(leftEdgeMaximumX),
      m_secondFingerGracePeriod(secondFingerGracePeriod)
{ }

TwoFingerEdgeContactRecognizer::Events
TwoFingerEdgeContactRecognizer::update(const QList<TwoFingerEdgeContact>& contacts, double timestamp)
{
    QSet<std::int32_t> ids;
    ids.reserve(contacts.size());
    for (const TwoFingerEdgeContact& contact : contacts)
        ids.insert(contact.id);

    // A palm stays a palm while it stays down, wherever it moves; a contact first seen higher up
    // never becomes one.
    m_palmContactIDs.intersect(ids);
    for (const TwoFingerEdgeContact& contact : contacts)
        if (!m_knownContactIDs.contains(contact.id) && contact.position.y() <= palmMaximumY)
            m_palmContactIDs.insert(contact.id);
    // Only the previous frame's ids are known, so a finger that lifts and returns with the same id
    // counts as new.
    m_knownContactIDs = std::move(ids);

    // This is rebuilt every frame in frame order without palms; the owner reads it after `update`.
    m_gestureContacts.clear();
    for (const TwoFingerEdgeContact& contact : contacts)
        if (!m_palmContactIDs.contains(contact.id))
            m_gestureContacts.append(contact);

    switch (m_phase) {
    case TwoFingerEdgeContactPhase::idle:
        return beginCandidateIfPossible(m_gestureContacts, timestamp);
    case TwoFingerEdgeContactPhase::awaitingSecondFinger:
        return continueCandidate(m_gestureContacts, timestamp);
    case TwoFingerEdgeContactPhase::tracking:
        return continueTracking(m_gestureContacts);
    case TwoFingerEdgeContactPhase::blockedUntilLift:
        // Only non-palm contacts keep the block; a palm left resting does not hold it.
        if (m_gestureContacts.isEmpty())
            resetState();
        return {};
    }
    return {};
}

TwoFingerEdgeContactRecognizer::Events TwoFingerEdgeContactRecognizer::reset()
{
    // `ended` follows only a reported `began`; a candidate or a block is dropped silently.
    const bool wasTracking = m_phase == TwoFingerEdgeContactPhase::tracking;
    resetState();
    m_knownContactIDs.clear();
    m_palmContactIDs.clear();
    m_gestureContacts.clear();
    if (wasTracking)
        return {TwoFingerEdgeContactEvent::ended};
    return {};
}

bool TwoFingerEdgeContactRecognizer::isInEdgeZone(const TwoFingerEdgeContact& contact) const
{
    switch (m_edge) {
    case TwoFingerEdge::top:
        // With a threshold of 0.015, y from 0.985 to 1 is in the band; contacts arrive clamped to
        // 1 at most.
        return contact.position.y() >= 1 - m_topEdgeActivationThreshold;
    case TwoFingerEdge::left:
        return contact.position.x() <= m_leftEdgeMaximumX;
    }
    return false;
}

TwoFingerEdgeContactRecognizer::Events
TwoFingerEdgeContactRecognizer::beginCandidateIfPossible(const QList<TwoFingerEdgeContact>& contacts, double timestamp)
{
    if (contacts.isEmpty())
        return {};
    // Three or more non-palm contacts in the first frame block at once.
    if (contacts.size() >= 3) {
        blockUntilLift(TwoFingerEdgeContactBlockReason::tooManyContacts);
        return {};
    }
    if (!std::all_of(contacts.cbegin(), contacts.cend(), [this](const auto& c) { return isInEdgeZone(c); })) {
        blockUntilLift(TwoFingerEdgeContactBlockReason::didNotStartAtEdge);
        return {};
    }

    m_candidateStartTimestamp = timestamp;
    // The candidate is the first contact in frame order.
    m_candidateFingerID = contacts.first().id;
    // A pair that lands together on the left edge starts where its outer finger is.
    const bool leftPair = m_edge == TwoFingerEdge::left && contacts.size() == 2;
    // For example, left-edge contacts at x 0.10 and 0.04: the second is outer, so the start
    // position is taken from it.
    const bool secondIsOuter = leftPair && contacts.at(1).position.x() < contacts.at(0).position.x();
    m_candidateStartPosition = contacts.at(secondIsOuter ? 1 : 0).position;

    if (contacts.size() == 2)
        return beginTracking(contacts);
    m_phase = TwoFingerEdgeContactPhase::awaitingSecondFinger;
    return {};
}

TwoFingerEdgeContactRecognizer::Events
TwoFingerEdgeContactRecognizer::continueCandidate(const QList<TwoFingerEdgeContact>& contacts, double timestamp)
{
    const auto isCandidate = [this](const TwoFingerEdgeContact& contact) { return contact.id == m_candidateFingerID; };
    // A missing candidate blocks with `firstContactLifted`, even if another finger is still down.
    if (!m_candidateStartTimestamp || !m_candidateFingerID
        || std::none_of(contacts.cbegin(), contacts.cend(), isCandidate)) {
        blockUntilLift(TwoFingerEdgeContactBlockReason::firstContactLifted);
        return {};
    }

    // With the candidate at 2.0 and a grace period of 0.5, a frame at 2.5 is still accepted thanks
    // to the allowance; 2.5001 blocks.
    if (timestamp - *m_candidateStartTimestamp > m_secondFingerGracePeriod + gracePeriodAllowance) {
        blockUntilLift(TwoFingerEdgeContactBlockReason::secondFingerTimedOut);
        return {};
    }
    if (contacts.size() >= 3) {
        blockUntilLift(TwoFingerEdgeContactBlockReason::tooManyContacts);
        return {};
    }
    if (contacts.size() == 2) {
        // The candidate is exempt, as it may have left the zone since it landed.
        const bool othersInZone = std::all_of(contacts.cbegin(), contacts.cend(), [&](const auto& contact) {
            return isCandidate(contact) || isInEdgeZone(contact);
        });
        if (othersInZone)
            return beginTracking(contacts);
        blockUntilLift(TwoFingerEdgeContactBlockReason::didNotStartAtEdge);
    }
    return {};
}

TwoFingerEdgeContactRecognizer::Events
TwoFingerEdgeContactRecognizer::continueTracking(const QList<TwoFingerEdgeContact>& contacts)
{
    // Fingers added, lifted or replaced while tracking are the owner's to judge; only the last
    // lift ends the pair.
    if (!contacts.isEmpty())
        return {};
    resetState();
    return {TwoFingerEdgeContactEvent::ended};
}

TwoFingerEdgeContactRecognizer::Events
TwoFingerEdgeContactRecognizer::beginTracking(const QList<TwoFingerEdgeContact>& contacts)
{
    // These are the fingers present when tracking begins; the owner compares later frames against
    // them.
    m_activeFingerIDs.clear();
    for (const TwoFingerEdgeContact& contact : contacts)
        m_activeFingerIDs.insert(contact.id);
    m_phase = TwoFingerEdgeContactPhase::tracking;
    return {TwoFingerEdgeContactEvent::began};
}

void TwoFingerEdgeContactRecognizer::blockUntilLift(TwoFingerEdgeContactBlockReason reason)
{
    // `clearCandidate` also empties `m_activeFingerIDs`, so a blocked recognizer reports no pair.
    clearCandidate();
    m_phase = TwoFingerEdgeContactPhase::blockedUntilLift;
    m_blockReason = reason;
}

void TwoFingerEdgeContactRecognizer::clearCandidate()
{
    m_candidateStartTimestamp.reset();
    m_candidateFingerID.reset();
    m_candidateStartPosition.reset();
    m_activeFingerIDs.clear();
}

void TwoFingerEdgeContactRecognizer::resetState()
{
    // The known and palm ids are kept, so palms stay palms across a return to idle.
    clearCandidate();
    m_phase = TwoFingerEdgeContactPhase::idle;
    m_blockReason.reset();
}

} // namespace quillora
