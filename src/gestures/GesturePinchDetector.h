#pragma once

#include <QHash>
#include <QList>
#include <QPointF>

#include <optional>

namespace quillora {

class SettingsStore;

/// The pinch rule of the event-based fallback, with the detection state of one detector: a
/// change of the fingers' mean distance from their centroid between two deliveries of at least
/// the pinch threshold, once per debounce interval, shows the launcher when the fingers close
/// and hides it when they spread. Mostly horizontal or parallel motion of four or more fingers
/// is a workspace swipe and latches the detector shut until the next reset.
///
/// A plain value; its owner decides the thread (one at a time). It reads the settings through
/// their any-thread reads.
class GesturePinchDetector {
public:
    /// One finger as the rule sees it.
    struct Sample {
        /// Stable while the finger stays on the trackpad.
        quint64 identity = 0;
        /// 0 to 1 per axis across the trackpad.
        QPointF position;
    };

    enum class Action { none, showLauncher, hideLauncher };

    /// Applies the rule to one delivery of `touchCount` touches at `timestamp` (seconds of
    /// uptime). A count the settings do not allow resets the state.
    Action handle(const QList<Sample>& samples, int touchCount, double timestamp, const SettingsStore& settings);

    /// Back to empty: no radius, no positions, latch clear. The time of the last trigger stays,
    /// so that a new gesture still waits out the debounce.
    void reset();

    std::optional<double> lastRadius() const { return m_lastRadius; }
    double lastTriggerTime() const { return m_lastTriggerTime; }
    const QHash<quint64, QPointF>& lastPositionsByIdentity() const { return m_lastPositionsByIdentity; }
    bool isIgnoringWorkspaceSwipe() const { return m_ignoringWorkspaceSwipe; }

private:
    bool isWorkspaceSwipe(const QList<Sample>& samples) const;
    void recordPositions(const QList<Sample>& samples);

    std::optional<double> m_lastRadius;
    double m_lastTriggerTime = 0;
    QHash<quint64, QPointF> m_lastPositionsByIdentity;
    bool m_ignoringWorkspaceSwipe = false;
};

} // namespace quillora
