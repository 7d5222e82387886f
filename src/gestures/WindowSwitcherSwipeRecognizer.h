#pragma once

#include "gestures/TwoFingerEdgeContactRecognizer.h"
#include "gestures/WindowSwitcherSwipeEvent.h"
#include "switcher/WindowSwitcherDirection.h"
#include "switcher/WindowSwitcherGestureProgress.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillora {

enum class WindowSwitcherSwipePhase { idle, awaitingSecondFinger, awaitingTrigger, active, blockedUntilLift };

/// Why a swipe was refused; it stays refused until every finger of it has lifted.
enum class WindowSwitcherSwipeBlockReason {
    didNotStartAtLeftEdge,
    tooManyContacts,
    firstContactLifted,
    secondFingerTimedOut,
    contactIdentityChanged,
    recentTyping,
    invalidMovement
};

/// The readable status text of the case, e.g. "Waiting for trigger offset".
QString rawValue(WindowSwitcherSwipePhase phase);
/// The readable status text of the case, e.g. "Contacts did not swipe right together".
QString rawValue(WindowSwitcherSwipeBlockReason reason);

/// Turns trackpad contact frames into the window switcher's swipe: two fingers that land at the
/// left edge and slide right together open the switcher, every `windowOffset` of further travel
/// moves to the next card, sliding back moves to earlier ones, and lifting the fingers commits.
/// While the pair rests at the far right or far left the owner's timer keeps stepping through
/// `repeatHeldEdge`. Whether the pair started at the edge is the left-edge contact recognizer's
/// decision; this one judges the movement.
///
/// A value type, changed only on the multitouch queue by its owner, which refreshes the
/// parameters from the settings before each frame and pushes the switcher's window count.
class WindowSwitcherSwipeRecognizer {
public:
    using Events = QList<WindowSwitcherSwipeEvent>;

    /// Hysteresis of direction changes, and the leftward drift tolerated while the pair proves it
    /// swipes right.
    static constexpr double directionChangeThreshold = 0.005;
    /// A pair whose mean x is at least `rightHeldEdgeMinimumX` rests at the right edge, one at most
    /// `leftHeldEdgeMaximumX` at the left edge.
    static constexpr double rightHeldEdgeMinimumX = 0.9;
    static constexpr double leftHeldEdgeMaximumX = 0.1;

    WindowSwitcherSwipeRecognizer(double leftEdgeMaximumX = 0.135, double secondFingerGracePeriod = 0.5,
                                  double triggerOffsetThreshold = 0, double windowOffset = 0.12);

    /// Takes one frame's contacts (in frame order), its timestamp in seconds and whether a key went
    /// down very recently; returns the frame's events in order.
    Events update(const QList<TwoFingerEdgeContact>& contacts, double timestamp, bool isTyping);

    /// Forgets the touch, the contact recognizer's too; one `ended` when the swipe was active.
    Events reset();

    /// The way the held-edge timer should step, or none when it should not run.
    std::optional<WindowSwitcherDirection> repeatingEdgeDirection() const;

    /// One step of the held edge: at most one `progressChanged`, to the next card in the held
    /// direction. The next ordinary tracking frame re-anchors at the card reached.
    Events repeatHeldEdge();

    // The band width and grace period are the contact recognizer's too.
    void setLeftEdgeMaximumX(double width);
    void setSecondFingerGracePeriod(double seconds);
    void setTriggerOffsetThreshold(double offset) { m_triggerOffsetThreshold = offset; }
    /// The owner keeps it at 0.001 or more, so that progress stays finite.
    void setWindowOffset(double offset) { m_windowOffset = offset; }
    void setWindowCount(int count) { m_windowCount = count; }

    const TwoFingerEdgeContactRecognizer& contactRecognizer() const { return m_contactRecognizer; }
    double leftEdgeMaximumX() const { return m_leftEdgeMaximumX; }
    double secondFingerGracePeriod() const { return m_secondFingerGracePeriod; }
    double triggerOffsetThreshold() const { return m_triggerOffsetThreshold; }
    double windowOffset() const { return m_windowOffset; }
    /// `forward` while the pair rests at the right edge, `backward` at the left edge.
    std::optional<WindowSwitcherDirection> heldEdge() const { return m_heldEdge; }
    int windowCount() const { return m_windowCount; }
    bool needsMovementRebase() const { return m_needsMovementRebase; }
    WindowSwitcherSwipePhase phase() const { return m_phase; }
    /// Set while the phase is `blockedUntilLift`.
    std::optional<WindowSwitcherSwipeBlockReason> blockReason() const { return m_blockReason; }
    // Bookkeeping for status displays; no decision reads them.
    std::optional<double> candidateStartTimestamp() const { return m_candidateStartTimestamp; }
    std::optional<std::int32_t> candidateFingerID() const { return m_candidateFingerID; }
    std::optional<double> candidateStartX() const { return m_candidateStartX; }
    /// The mean x that counts as offset 0.
    std::optional<double> gestureOriginX() const { return m_gestureOriginX; }
    const QSet<std::int32_t>& activeFingerIDs() const { return m_activeFingerIDs; }
    int lastOffsetStep() const { return m_lastOffsetStep; }
    std::optional<double> directionExtremumOffset() const { return m_directionExtremumOffset; }
    std::optional<WindowSwitcherGestureProgress> lastProgress() const { return m_lastProgress; }
    const QHash<std::int32_t, QPointF>& admissionPositions() const { return m_admissionPositions; }

private:
    Events beginWindowGesture(const QList<TwoFingerEdgeContact>& contacts, double timestamp);
    Events continueActiveGesture(const QList<TwoFingerEdgeContact>& contacts);
    Events admit(const QList<TwoFingerEdgeContact>& contacts, const QSet<std::int32_t>& ids);
    Events track(const QList<TwoFingerEdgeContact>& contacts, const QSet<std::int32_t>& ids);
    Events rebase(double meanX, std::optional<WindowSwitcherDirection> edge);
    Events activate(double offset);
    WindowSwitcherGestureProgress gestureProgress(double offset, WindowSwitcherDirection direction) const;
    WindowSwitcherDirection movementDirection(double offset);
    WindowSwitcherDirection lastDirection() const;
    Events endedIfActive();
    void block(WindowSwitcherSwipeBlockReason reason);
    void clearCandidate();
    void resetWindowState();

    TwoFingerEdgeContactRecognizer m_contactRecognizer;
    double m_leftEdgeMaximumX;
    double m_secondFingerGracePeriod;
    double m_triggerOffsetThreshold;
    double m_windowOffset;
    std::optional<WindowSwitcherDirection> m_heldEdge;
    int m_windowCount = 0;
    bool m_needsMovementRebase = false;
    WindowSwitcherSwipePhase m_phase = WindowSwitcherSwipePhase::idle;
    std::optional<WindowSwitcherSwipeBlockReason> m_blockReason;
    std::optional<double> m_candidateStartTimestamp;
    std::optional<std::int32_t> m_candidateFingerID;
    std::optional<double> m_candidateStartX;
    std::optional<double> m_gestureOriginX;
    QSet<std::int32_t> m_activeFingerIDs;
    int m_lastOffsetStep = 0;
    std::optional<double> m_directionExtremumOffset;
    std::optional<WindowSwitcherGestureProgress> m_lastProgress;
    QHash<std::int32_t, QPointF> m_admissionPositions;
};

} // namespace quillora
