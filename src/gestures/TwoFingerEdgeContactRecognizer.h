#pragma once

#include "gestures/TwoFingerEdgeContact.h"

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillora {

/// The trackpad edge whose band a two-finger swipe must start in.
enum class TwoFingerEdge { top, left };

enum class TwoFingerEdgeContactPhase { idle, awaitingSecondFinger, tracking, blockedUntilLift };

/// Why a touch was refused; it stays refused until every finger of it has lifted.
enum class TwoFingerEdgeContactBlockReason {
    didNotStartAtEdge,
    tooManyContacts,
    firstContactLifted,
    secondFingerTimedOut
};

enum class TwoFingerEdgeContactEvent { began, ended };

/// The case's name, for logs and test messages.
QString toString(TwoFingerEdgeContactPhase phase);
QString toString(TwoFingerEdgeContactBlockReason reason);

/// Decides whether exactly two fingers started in a band along one edge of the trackpad, the
/// second within a grace period of the first. It says when such a pair begins and when all of its
/// fingers have lifted; it does not judge movement, which is its owner's (an edge swipe's) business.
/// Contacts that land near the bottom edge (y ≤ 0.2) are resting palms or thumbs: they are ignored
/// for as long as they stay down.
///
/// A value type, changed only on the multitouch queue by its owner.
class TwoFingerEdgeContactRecognizer {
public:
    using Events = QList<TwoFingerEdgeContactEvent>;

    TwoFingerEdgeContactRecognizer(TwoFingerEdge edge, double topEdgeActivationThreshold, double leftEdgeMaximumX,
                                   double secondFingerGracePeriod);

    /// Takes one frame's contacts (in frame order) and its timestamp in seconds; returns `began`,
    /// `ended` or nothing, and leaves the frame's non-palm contacts in `gestureContacts`.
    Events update(const QList<TwoFingerEdgeContact>& contacts, double timestamp);

    /// Forgets everything, the known and palm contacts too; one `ended` when a pair was tracked.
    Events reset();

    // Owners change these between frames (the switcher swipe takes them from the settings).
    void setTopEdgeActivationThreshold(double depth) { m_topEdgeActivationThreshold = depth; }
    void setLeftEdgeMaximumX(double width) { m_leftEdgeMaximumX = width; }
    void setSecondFingerGracePeriod(double seconds) { m_secondFingerGracePeriod = seconds; }

    TwoFingerEdge edge() const { return m_edge; }
    double topEdgeActivationThreshold() const { return m_topEdgeActivationThreshold; }
    double leftEdgeMaximumX() const { return m_leftEdgeMaximumX; }
    double secondFingerGracePeriod() const { return m_secondFingerGracePeriod; }

    /// Identities present in the previous frame.
    const QSet<std::int32_t>& knownContactIDs() const { return m_knownContactIDs; }
    const QSet<std::int32_t>& palmContactIDs() const { return m_palmContactIDs; }
    /// The last frame's contacts without palms, in frame order.
    const QList<TwoFingerEdgeContact>& gestureContacts() const { return m_gestureContacts; }
    TwoFingerEdgeContactPhase phase() const { return m_phase; }
    /// Set exactly while the phase is `blockedUntilLift`.
    std::optional<TwoFingerEdgeContactBlockReason> blockReason() const { return m_blockReason; }
    std::optional<double> candidateStartTimestamp() const { return m_candidateStartTimestamp; }
    std::optional<std::int32_t> candidateFingerID() const { return m_candidateFingerID; }
    std::optional<QPointF> candidateStartPosition() const { return m_candidateStartPosition; }
    /// The pair being tracked.
    const QSet<std::int32_t>& activeFingerIDs() const { return m_activeFingerIDs; }

private:
    bool isInEdgeZone(const TwoFingerEdgeContact& contact) const;
    Events beginCandidateIfPossible(const QList<TwoFingerEdgeContact>& contacts, double timestamp);
    Events continueCandidate(const QList<TwoFingerEdgeContact>& contacts, double timestamp);
    Events continueTracking(const QList<TwoFingerEdgeContact>& contacts);
    Events beginTracking(const QList<TwoFingerEdgeContact>& contacts);
    void blockUntilLift(TwoFingerEdgeContactBlockReason reason);
    void clearCandidate();
    void resetState();

    QSet<std::int32_t> m_knownContactIDs;
    QSet<std::int32_t> m_palmContactIDs;
    QList<TwoFingerEdgeContact> m_gestureContacts;
    TwoFingerEdge m_edge;
    double m_topEdgeActivationThreshold;
    double m_leftEdgeMaximumX;
    double m_secondFingerGracePeriod;
    TwoFingerEdgeContactPhase m_phase = TwoFingerEdgeContactPhase::idle;
    std::optional<TwoFingerEdgeContactBlockReason> m_blockReason;
    std::optional<double> m_candidateStartTimestamp;
    std::optional<std::int32_t> m_candidateFingerID;
    std::optional<QPointF> m_candidateStartPosition;
    QSet<std::int32_t> m_activeFingerIDs;
};

} // namespace quillora
