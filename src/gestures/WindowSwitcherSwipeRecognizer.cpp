/*
 * Turns per-frame trackpad contacts into window-switcher swipe events. Each frame first goes
 * through the owned left-edge contact recognizer, which finds a pair that started in the edge
 * band. This class mirrors that recognizer's waiting and blocked states and refuses contacts
 * during typing. It admits the pair only after the pair has travelled right by the trigger offset,
 * then maps the pair's mean x to a card index and a fraction toward the next card. Holding the
 * fingers in a side zone hands stepping to the owner's timer, after which the origin is rebased to
 * the card reached.
 */
#include "gestures/WindowSwitcherSwipeRecognizer.h"

#include "gestures/EdgeSwipeAdmission.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillora {

namespace {

bool contains(const TwoFingerEdgeContactRecognizer::Events& events, TwoFingerEdgeContactEvent event)
{
    return events.contains(event);
}

// Only the edge reason is renamed, because the contact recognizer here is always built for the
// left edge. Typing, identity-change and movement reasons arise only in this class.
std::optional<WindowSwitcherSwipeBlockReason> fromContactReason(std::optional<TwoFingerEdgeContactBlockReason> reason)
{
    if (!reason)
        return std::nullopt;
    switch (*reason) {
    case TwoFingerEdgeContactBlockReason::didNotStartAtEdge:
        return WindowSwitcherSwipeBlockReason::didNotStartAtLeftEdge;
    case TwoFingerEdgeContactBlockReason::tooManyContacts:
        return WindowSwitcherSwipeBlockReason::tooManyContacts;
    case TwoFingerEdgeContactBlockReason::firstContactLifted:
        return WindowSwitcherSwipeBlockReason::firstContactLifted;
    case TwoFingerEdgeContactBlockReason::secondFingerTimedOut:
        return WindowSwitcherSwipeBlockReason::secondFingerTimedOut;
    }
    return std::nullopt;
}

QSet<std::int32_t> idsOf(const QList<TwoFingerEdgeContact>& contacts)
{
    QSet<std::int32_t> ids;
    ids.reserve(contacts.size());
    for (const TwoFingerEdgeContact& contact : contacts)
        ids.insert(contact.id);
    return ids;
}

} // namespace

QString rawValue(WindowSwitcherSwipePhase phase)
{
    switch (phase) {
    case WindowSwitcherSwipePhase::idle:
        return QStringLiteral("Idle");
    case WindowSwitcherSwipePhase::awaitingSecondFinger:
        return QStringLiteral("Waiting for second finger");
    case WindowSwitcherSwipePhase::awaitingTrigger:
        return QStringLiteral("Waiting for trigger offset");
    case WindowSwitcherSwipePhase::active:
        return QStringLiteral("Active");
    case WindowSwitcherSwipePhase::blockedUntilLift:
        return QStringLiteral("Blocked until lift");
    }
    return {};
}

QString rawValue(WindowSwitcherSwipeBlockReason reason)
{
    switch (reason) {
    case WindowSwitcherSwipeBlockReason::didNotStartAtLeftEdge:
        return QStringLiteral("First contact was not at the left edge");
    case WindowSwitcherSwipeBlockReason::tooManyContacts:
        return QStringLiteral("More than two contacts");
    case WindowSwitcherSwipeBlockReason::firstContactLifted:
        return QStringLiteral("First contact lifted before recognition");
    case WindowSwitcherSwipeBlockReason::secondFingerTimedOut:
        return QStringLiteral("Second finger missed the tolerance window");
    case WindowSwitcherSwipeBlockReason::contactIdentityChanged:
        return QStringLiteral("Contact identity changed");
    case WindowSwitcherSwipeBlockReason::recentTyping:
        return QStringLiteral("Typing during gesture admission");
    case WindowSwitcherSwipeBlockReason::invalidMovement:
        return QStringLiteral("Contacts did not swipe right together");
    }
    return {};
}

// The contact recognizer always gets the left edge and a fixed top-edge depth of 0.015. The
// setters below keep the left width and grace period equal in both objects.
WindowSwitcherSwipeRecognizer::WindowSwitcherSwipeRecognizer(double leftEdgeMaximumX, double secondFingerGracePeriod,
                                                             double triggerOffsetThreshold, double windowOffset)
    : m_contactRecognizer(TwoFingerEdge::left, 0.015, leftEdgeMaximumX, secondFingerGracePeriod),
      m_leftEdgeMaximumX(leftEdgeMaximumX),
      m_secondFingerGracePeriod(secondFingerGracePeriod),
      m_triggerOffsetThreshold(triggerOffsetThreshold),
      m_windowOffset(windowOffset)
{ }

void WindowSwitcherSwipeRecognizer::setLeftEdgeMaximumX(double width)
{
    m_leftEdgeMaximumX = width;
    m_contactRecognizer.setLeftEdgeMaximumX(width);
}

void WindowSwitcherSwipeRecognizer::setSecondFingerGracePeriod(double seconds)
{
    m_secondFingerGracePeriod = seconds;
    m_contactRecognizer.setSecondFingerGracePeriod(seconds);
}

WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::update(const QList<TwoFingerEdgeContact>& contacts,
                                                                            double timestamp, bool isTyping)
{
    // This call always runs first, even while this class is blocked, so that palm and
    // known-contact bookkeeping and lift detection stay current.
    const TwoFingerEdgeContactRecognizer::Events contactEvents = m_contactRecognizer.update(contacts, timestamp);
    const QList<TwoFingerEdgeContact>& gestureContacts = m_contactRecognizer.gestureContacts();

    // An ended from the contact recognizer means every finger of the pair lifted. The whole state
    // is cleared, and an ended event goes out only if the switcher had opened.
    if (contains(contactEvents, TwoFingerEdgeContactEvent::ended))
        return endedIfActive();

    // A block from either level holds until no non-palm contact remains; resting palms do not keep
    // it.
    if (m_phase == WindowSwitcherSwipePhase::blockedUntilLift) {
        if (gestureContacts.isEmpty())
            resetWindowState();
        return {};
    }

    // A key that just went down means the hands are on the keyboard: a thumb brushing the
    // trackpad edge is no swipe. Once the switcher is open, typing no longer matters.
    if (isTyping && m_phase != WindowSwitcherSwipePhase::active && !gestureContacts.isEmpty()) {
        // This check also runs in idle and while waiting, so any non-palm contact that lands
        // during typing blocks until all such contacts lift.
        block(WindowSwitcherSwipeBlockReason::recentTyping);
        return {};
    }

    // The pair has formed, but the switcher does not open yet. Because this returns early, the
    // pair's movement is first judged on the next frame.
    if (contains(contactEvents, TwoFingerEdgeContactEvent::began))
        return beginWindowGesture(gestureContacts, timestamp);

    switch (m_contactRecognizer.phase()) {
    // The wait is copied here so that this object reports the same candidate; only the x of the
    // start point is kept.
    case TwoFingerEdgeContactPhase::awaitingSecondFinger: {
        m_phase = WindowSwitcherSwipePhase::awaitingSecondFinger;
        m_blockReason.reset();
        m_candidateStartTimestamp = m_contactRecognizer.candidateStartTimestamp();
        m_candidateFingerID = m_contactRecognizer.candidateFingerID();
        const std::optional<QPointF> start = m_contactRecognizer.candidateStartPosition();
        m_candidateStartX = start ? std::optional<double>(start->x()) : std::nullopt;
        return {};
    }
    case TwoFingerEdgeContactPhase::tracking:
        return continueActiveGesture(gestureContacts);
    case TwoFingerEdgeContactPhase::blockedUntilLift:
        m_phase = WindowSwitcherSwipePhase::blockedUntilLift;
        m_blockReason = fromContactReason(m_contactRecognizer.blockReason());
        clearCandidate();
        return {};
    case TwoFingerEdgeContactPhase::idle:
        return {};
    }
    return {};
}

WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::reset()
{
    // Events from the contact recognizer's own reset are dropped. Whether ended goes out depends
    // only on whether the switcher was active.
    m_contactRecognizer.reset();
    return endedIfActive();
}

WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::endedIfActive()
{
    const bool wasActive = m_phase == WindowSwitcherSwipePhase::active;
    resetWindowState();
    if (wasActive)
        return {WindowSwitcherSwipeEvent::ended()};
    return {};
}

WindowSwitcherSwipeRecognizer::Events
WindowSwitcherSwipeRecognizer::beginWindowGesture(const QList<TwoFingerEdgeContact>& contacts, double timestamp)
{
    // judgeMovement later compares against these per-id start positions. The previous gesture's
    // positions are cleared first, so no stale id remains.
    m_admissionPositions.clear();
    for (const TwoFingerEdgeContact& contact : contacts)
        m_admissionPositions.insert(contact.id, contact.position);
    m_candidateStartTimestamp = timestamp;
    m_gestureOriginX = EdgeSwipeAdmission::meanPosition(contacts).x();
    m_activeFingerIDs = idsOf(contacts);
    m_phase = WindowSwitcherSwipePhase::awaitingTrigger;
    return {};
}

WindowSwitcherSwipeRecognizer::Events
WindowSwitcherSwipeRecognizer::continueActiveGesture(const QList<TwoFingerEdgeContact>& contacts)
{
    if (contacts.isEmpty())
        return endedIfActive();
    const QSet<std::int32_t> ids = idsOf(contacts);
    if (m_phase == WindowSwitcherSwipePhase::active)
        return track(contacts, ids);
    return admit(contacts, ids);
}

// Before the switcher opens, the pair has to prove that it swipes right together.
WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::admit(const QList<TwoFingerEdgeContact>& contacts,
                                                                           const QSet<std::int32_t>& ids)
{
    if (contacts.size() > 2) {
        block(WindowSwitcherSwipeBlockReason::tooManyContacts);
        return {};
    }
    // QSet::contains with a set is a superset test: every tracked id must still be down. With a
    // two-finger pair, a frame that shows only one finger therefore blocks here.
    if (!ids.contains(m_activeFingerIDs)) {
        block(WindowSwitcherSwipeBlockReason::contactIdentityChanged);
        return {};
    }
    // A single contact gets this far only if it alone covers the tracked set; that frame is
    // neither judged nor refused.
    if (contacts.size() == 1)
        return {};
    if (ids != m_activeFingerIDs || !m_gestureOriginX) {
        block(WindowSwitcherSwipeBlockReason::contactIdentityChanged);
        return {};
    }

    using EdgeSwipeAdmission::Movement;
    // Both fingers are judged against their admission positions. Any result other than travelled
    // returns without opening the switcher, and stray also blocks.
    const Movement movement = EdgeSwipeAdmission::judgeMovement(
        contacts, m_admissionPositions, EdgeSwipeAdmission::Direction::right, directionChangeThreshold);
    if (movement == Movement::stray)
        block(WindowSwitcherSwipeBlockReason::invalidMovement);
    if (movement != Movement::travelled)
        return {};

    const double meanX = EdgeSwipeAdmission::meanPosition(contacts).x();
    const double offset = meanX - *m_gestureOriginX;
    // Because the comparison is negated, a NaN offset also counts as not reached.
    if (!(offset >= m_triggerOffsetThreshold))
        return {};
    // If the pair is already in a side zone when it triggers, the held edge is set at once, so the
    // owner's timer can start stepping.
    if (meanX >= rightHeldEdgeMinimumX)
        m_heldEdge = WindowSwitcherDirection::forward;
    else if (meanX <= leftHeldEdgeMaximumX)
        m_heldEdge = WindowSwitcherDirection::backward;
    else
        m_heldEdge.reset();
    return activate(offset);
}

// Once open, the pair scrubs through the cards. Extra or changed fingers pause it without ending
// it; resting at an edge hands the stepping to the owner's timer.
WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::track(const QList<TwoFingerEdgeContact>& contacts,
                                                                           const QSet<std::int32_t>& ids)
{
    // Any frame other than exactly the tracked pair pauses scrubbing: it emits no event and drops
    // the held edge.
    if (contacts.size() != 2 || ids != m_activeFingerIDs || !m_gestureOriginX) {
        // The timer may have stepped past where the fingers are: start again from the card
        // reached once the pair is back.
        if (m_heldEdge)
            m_needsMovementRebase = true;
        m_heldEdge.reset();
        return {};
    }

    const double meanX = EdgeSwipeAdmission::meanPosition(contacts).x();
    std::optional<WindowSwitcherDirection> edge;
    if (meanX >= rightHeldEdgeMinimumX)
        edge = WindowSwitcherDirection::forward;
    else if (meanX <= leftHeldEdgeMaximumX)
        edge = WindowSwitcherDirection::backward;

    // The previous frame was at an edge, so the timer may have moved the card away from where the
    // origin places the fingers. While the fingers stay at an edge, nothing is emitted. Once they
    // are back in the middle, the origin is rebased at once.
    if (m_heldEdge) {
        m_heldEdge = edge;
        m_needsMovementRebase = true;
        if (edge)
            return {};
        return rebase(meanX, edge);
    }
    // A pending rebase, left by repeatHeldEdge or by a pause, is applied on the first plain frame
    // instead of computing progress from the stale origin.
    if (m_needsMovementRebase)
        return rebase(meanX, edge);

    m_heldEdge = edge;
    const double offset = meanX - *m_gestureOriginX;
    const WindowSwitcherDirection direction = movementDirection(offset);
    const WindowSwitcherGestureProgress progress = gestureProgress(offset, direction);
    // Frames that map to the same index, fraction and direction emit nothing, so only changes
    // cross to the main thread.
    if (m_lastProgress == progress)
        return {};
    m_lastOffsetStep = progress.sourceIndex;
    m_lastProgress = progress;
    return {WindowSwitcherSwipeEvent::progressChanged(progress)};
}

// Moves the origin so that where the fingers are now is the start of the card reached.
WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::rebase(double meanX,
                                                                            std::optional<WindowSwitcherDirection> edge)
{
    // The card reached is the last reported index, clamped to the window range, or 0 when the
    // window count is not positive.
    const int index = std::min(std::max(m_windowCount - 1, 0), m_lastProgress ? m_lastProgress->sourceIndex : 0);
    const double base = index * m_windowOffset + m_triggerOffsetThreshold;
    // Moving the origin base behind the fingers makes the current mean x map to that card with
    // fraction 0. For example, index 3, window offset 0.1 and trigger 0.05 give a base of 0.35;
    // with the fingers at 0.6, the origin becomes 0.25. The base also restarts the direction
    // extremum.
    m_gestureOriginX = meanX - base;
    m_directionExtremumOffset = base;
    m_needsMovementRebase = false;
    m_heldEdge = edge;
    m_lastOffsetStep = index;

    const WindowSwitcherGestureProgress progress{std::max(index, 0), 0, lastDirection()};
    // No event goes out when the last report already named this card at fraction 0, which is what
    // a timer step leaves.
    if (m_lastProgress && m_lastProgress->sourceIndex == progress.sourceIndex && m_lastProgress->progressToNext == 0)
        return {};
    m_lastProgress = progress;
    return {WindowSwitcherSwipeEvent::progressChanged(progress)};
}

WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::activate(double offset)
{
    m_phase = WindowSwitcherSwipePhase::active;
    m_directionExtremumOffset = offset;
    // The first progress is always forward. For example, trigger 0.05, window offset 0.1 and
    // offset 0.07 give a travel of 0.02, index 0 and fraction 0.2.
    const WindowSwitcherGestureProgress progress = gestureProgress(offset, WindowSwitcherDirection::forward);
    m_lastOffsetStep = progress.sourceIndex;
    m_lastProgress = progress;
    clearCandidate();
    // began comes before the first progress in the same batch, so the applier shows the switcher
    // before moving it.
    return {WindowSwitcherSwipeEvent::began(), WindowSwitcherSwipeEvent::progressChanged(progress)};
}

WindowSwitcherGestureProgress WindowSwitcherSwipeRecognizer::gestureProgress(double offset,
                                                                             WindowSwitcherDirection direction) const
{
    const double travel = std::max(0.0, offset - m_triggerOffsetThreshold);
    const double steps = travel / m_windowOffset;
    // Past any real number of windows the index no longer matters; the store clamps it.
    const int index = std::isfinite(steps) ? int(std::min(steps, double(INT_MAX))) : 0;
    // The fraction is the part of the travel inside the current card, clamped to 0..1; a
    // non-finite result becomes 0.
    double fraction = (travel - index * m_windowOffset) / m_windowOffset;
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return {std::max(index, 0), fraction, direction};
}

WindowSwitcherDirection WindowSwitcherSwipeRecognizer::lastDirection() const
{
    return m_lastProgress ? m_lastProgress->movementDirection : WindowSwitcherDirection::forward;
}

// The direction turns only once the fingers went back `directionChangeThreshold` from the
// furthest point of the current one, so that a trembling finger does not flicker it.
WindowSwitcherDirection WindowSwitcherSwipeRecognizer::movementDirection(double offset)
{
    if (!m_directionExtremumOffset) {
        m_directionExtremumOffset = offset;
        return lastDirection();
    }
    double& extremum = *m_directionExtremumOffset;
    // Going forward, new maxima move the extremum. A drop of directionChangeThreshold or more
    // below the extremum flips to backward and resets the extremum there; smaller drops keep
    // forward. Going backward mirrors this with minima.
    if (lastDirection() == WindowSwitcherDirection::forward) {
        if (offset >= extremum) {
            extremum = offset;
        } else if (offset <= extremum - directionChangeThreshold) {
            extremum = offset;
            return WindowSwitcherDirection::backward;
        }
        return WindowSwitcherDirection::forward;
    }
    if (offset <= extremum) {
        extremum = offset;
    } else if (offset >= extremum + directionChangeThreshold) {
        extremum = offset;
        return WindowSwitcherDirection::forward;
    }
    return WindowSwitcherDirection::backward;
}

std::optional<WindowSwitcherDirection> WindowSwitcherSwipeRecognizer::repeatingEdgeDirection() const
{
    // Gives no direction unless the recognizer is active with a held edge, a reported card and at
    // least one window. It also gives none when the card already sits at the end the edge points
    // to.
    if (m_phase != WindowSwitcherSwipePhase::active || !m_heldEdge || !m_lastProgress || m_windowCount <= 0)
        return std::nullopt;
    const int last = m_lastProgress->sourceIndex;
    if (*m_heldEdge == WindowSwitcherDirection::forward && last < m_windowCount - 1)
        return WindowSwitcherDirection::forward;
    if (*m_heldEdge == WindowSwitcherDirection::backward && std::min(m_windowCount - 1, last) > 0)
        return WindowSwitcherDirection::backward;
    return std::nullopt;
}

WindowSwitcherSwipeRecognizer::Events WindowSwitcherSwipeRecognizer::repeatHeldEdge()
{
    if (m_phase != WindowSwitcherSwipePhase::active || !m_heldEdge || !m_lastProgress || m_windowCount <= 0)
        return {};
    // The next card moves from the current one by step for the held direction, clamped to
    // 0..windowCount-1.
    const int current = std::min(m_windowCount - 1, m_lastProgress->sourceIndex);
    const int next = std::clamp(current + step(*m_heldEdge), 0, m_windowCount - 1);
    const WindowSwitcherGestureProgress progress{next, 0, *m_heldEdge};
    const bool unchanged = m_lastProgress == progress;
    // This is set even when the card did not change, so the next frame away from the edge
    // re-anchors the origin to the card reached.
    m_needsMovementRebase = true;
    m_lastProgress = progress;
    m_lastOffsetStep = next;
    if (unchanged)
        return {};
    return {WindowSwitcherSwipeEvent::progressChanged(progress)};
}

void WindowSwitcherSwipeRecognizer::block(WindowSwitcherSwipeBlockReason reason)
{
    // Only the phase and reason change here. update clears the rest through resetWindowState once
    // the contacts are gone.
    m_phase = WindowSwitcherSwipePhase::blockedUntilLift;
    m_blockReason = reason;
}

void WindowSwitcherSwipeRecognizer::clearCandidate()
{
    m_candidateStartTimestamp.reset();
    m_candidateFingerID.reset();
    m_candidateStartX.reset();
}

void WindowSwitcherSwipeRecognizer::resetWindowState()
{
    // Returns to idle and forgets the gesture, but leaves the contact recognizer untouched; reset
    // clears that recognizer separately.
    m_heldEdge.reset();
    m_needsMovementRebase = false;
    m_phase = WindowSwitcherSwipePhase::idle;
    m_admissionPositions.clear();
    clearCandidate();
    m_gestureOriginX.reset();
    m_activeFingerIDs.clear();
    m_lastOffsetStep = 0;
    m_directionExtremumOffset.reset();
    m_lastProgress.reset();
    m_blockReason.reset();
}

} // namespace quillora
