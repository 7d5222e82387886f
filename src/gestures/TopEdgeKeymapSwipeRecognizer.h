#pragma once

#include "gestures/TopEdgeKeymapSwipeEvent.h"
#include "gestures/TwoFingerEdgeContactRecognizer.h"

#include <QHash>
#include <QList>
#include <QPointF>

#include <cstdint>
#include <optional>

namespace quillora {

/// Turns trackpad contact frames into the Keymap's top-edge swipe: two fingers that land in a thin
/// band along the top edge and swipe down together open the Keymap (on windows for the left half,
/// on applications for the right half); pushing them back up a little while still touching hides
/// it again, once per touch. Whether the pair started in the band is the top-edge contact
/// recognizer's decision; this one judges the movement.
///
/// A value type, changed only on the multitouch queue by its owner.
class TopEdgeKeymapSwipeRecognizer {
public:
    using Events = QList<TopEdgeKeymapSwipeEvent>;

    /// How long after the pair landed it may start moving down.
    static constexpr double admissionTimeout = 0.5;
    /// How far a finger may move up during admission before the swipe is refused.
    static constexpr double upwardTolerance = 0.005;

    /// `topEdgeActivationThreshold` is the band's depth, clamped to 0...1; a negative grace period
    /// or direction threshold counts as 0 (so does one that is not a number).
    TopEdgeKeymapSwipeRecognizer(double topEdgeActivationThreshold, double secondFingerGracePeriod,
                                 double directionChangeThreshold);

    /// Takes one frame's contacts (in frame order) and its timestamp in seconds; returns the
    /// frame's events in order.
    Events update(const QList<TwoFingerEdgeContact>& contacts, double timestamp);

    /// Forgets the touch, the contact recognizer's too; one `ended` when `began` had been sent.
    Events reset();

    /// Forgets the swipe's own state of the touch, not the contact recognizer's.
    void clearDirectionState();

    const TwoFingerEdgeContactRecognizer& contactRecognizer() const { return m_contactRecognizer; }
    /// The distance that counts as a reversal, both below the origin and back up.
    double directionChangeThreshold() const { return m_directionChangeThreshold; }
    /// The pair's mean y when it was admitted.
    std::optional<double> gestureOriginY() const { return m_gestureOriginY; }
    /// The lowest mean y reached so far.
    std::optional<double> directionExtremumY() const { return m_directionExtremumY; }
    bool didDismiss() const { return m_didDismiss; }
    bool didBegin() const { return m_didBegin; }
    const QHash<std::int32_t, QPointF>& admissionPositions() const { return m_admissionPositions; }
    std::optional<double> admissionTimestamp() const { return m_admissionTimestamp; }
    /// The half chosen when the pair was admitted.
    std::optional<TopEdgeKeymapSwipeRegion> pendingRegion() const { return m_pendingRegion; }
    /// The touch failed admission and is ignored until it lifts.
    bool rejected() const { return m_rejected; }

private:
    Events handleContactEvents(const TwoFingerEdgeContactRecognizer::Events& events, double timestamp);
    Events followOpenKeymap(double y);
    Events admit(const QList<TwoFingerEdgeContact>& pair, double y, double timestamp);

    TwoFingerEdgeContactRecognizer m_contactRecognizer;
    double m_directionChangeThreshold;
    std::optional<double> m_gestureOriginY;
    std::optional<double> m_directionExtremumY;
    bool m_didDismiss = false;
    bool m_didBegin = false;
    QHash<std::int32_t, QPointF> m_admissionPositions;
    std::optional<double> m_admissionTimestamp;
    std::optional<TopEdgeKeymapSwipeRegion> m_pendingRegion;
    bool m_rejected = false;
};

} // namespace quillora
