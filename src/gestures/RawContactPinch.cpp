#include "gestures/RawContactPinch.h"

#include "base/WorkQueue.h"
#include "gestures/WorkspaceSwipeMotion.h"
#include "input/SettingsStore.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

constexpr double minimumFullRange = 0.001;
constexpr double minimumDeadzone = 0.002;
constexpr double maximumDeadzone = 0.02;
constexpr double deadzoneShareOfFullRange = 0.12;

} // namespace

RawContactPinch::Session RawContactPinch::Session::start(double spread, double timestamp, double pinchThreshold,
                                                         bool launcherVisible, std::optional<platform::Screen> screen)
{
    Session session;
    // Written so that a threshold that is not a number falls back to the smallest range.
    session.fullRange = pinchThreshold > minimumFullRange ? pinchThreshold : minimumFullRange;
    session.deadzone =
        std::max(minimumDeadzone, std::min(maximumDeadzone, deadzoneShareOfFullRange * session.fullRange));
    session.startRadius = spread;
    session.lastRadius = spread;
    session.startTimestamp = timestamp;
    session.screen = std::move(screen);
    session.initialAlpha = launcherVisible ? 1 : 0;
    session.lastAlpha = session.initialAlpha;
    return session;
}

std::optional<double> RawContactPinch::Session::follow(double spread)
{
    if (!pinchConfirmed) {
        if (std::abs(spread - startRadius) <= deadzone)
            return std::nullopt;
        // The fade counts from here, so that it starts from the launcher as it is.
        pinchConfirmed = true;
        startRadius = spread;
        maxProgress = 0;
    }
    const double change = spread - startRadius;
    double effective = 0;
    if (std::abs(change) > deadzone)
        effective = change > 0 ? change - deadzone : change + deadzone;
    const double span = std::max(minimumFullRange, fullRange - deadzone);
    double alpha = initialAlpha - effective / span;
    alpha = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
    maxProgress = std::max(maxProgress, std::abs(alpha - initialAlpha));
    lastAlpha = alpha;
    lastRadius = spread;
    return alpha;
}

RawContactPinch::RawContactPinch(const SettingsStore& settings, WorkQueue& queue, Launcher& launcher)
    : m_settings(settings),
      m_queue(queue),
      m_launcher(launcher)
{ }

RawContactPinch::~RawContactPinch()
{
    m_sessionFinalize.cancel();
}

double RawContactPinch::boundingRadius(const QList<QPointF>& points)
{
    double largest = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (qsizetype j = i + 1; j < points.size(); ++j) {
            const QPointF between = points.at(i) - points.at(j);
            largest = std::max(largest, std::hypot(between.x(), between.y()));
        }
    }
    return largest / 2;
}

void RawContactPinch::handleTouches(const QList<MTTouch>& touches, int touchCount, double timestamp)
{
    if (!m_settings.isTouchCountAllowed(touchCount)) {
        endTouch();
        return;
    }

    QList<QPointF> positions;
    QList<QPointF> deltas;
    positions.reserve(touches.size());
    for (const MTTouch& touch : touches) {
        const MTPoint& at = touch.normalizedVector.position;
        const QPointF position(at.x, at.y);
        positions.append(position);
        const auto previous = m_lastPositionsByFingerID.constFind(touch.fingerID);
        if (previous != m_lastPositionsByFingerID.cend())
            deltas.append(position - *previous);
    }
    // Fingers that lifted keep their entry until the touch is over.
    for (qsizetype i = 0; i < touches.size(); ++i)
        m_lastPositionsByFingerID.insert(touches.at(i).fingerID, positions.at(i));

    if (m_ignoringWorkspaceSwipe)
        return;
    // Only before the pinch is confirmed: a hand already pinching may drift as a whole.
    if ((!m_session || !m_session->pinchConfirmed) && WorkspaceSwipeMotion::looksLikeWorkspaceSwipe(deltas)) {
        m_ignoringWorkspaceSwipe = true;
        m_session.reset();
        cancelSessionFinalize();
        return;
    }

    const double spread = boundingRadius(positions);
    // A frame with a position that is not a number has no spread worth following.
    if (!std::isfinite(spread))
        return;
    if (!m_session) {
        const std::optional<LauncherState> launcher = m_launcher.readState();
        if (!launcher)
            return;
        m_session =
            Session::start(spread, timestamp, m_settings.pinchThreshold(), launcher->isVisible, launcher->screen);
    }

    const double previousAlpha = m_session->lastAlpha;
    const std::optional<double> alpha = m_session->follow(spread);
    if (!alpha)
        return;
    m_launcher.setInteractiveAlpha(*alpha, m_session->screen);
    // Fingers held still let the launcher settle where it is, though they stay down.
    if (std::abs(*alpha - previousAlpha) >= finalizeAlphaStep)
        scheduleSessionFinalize(*m_session);
}

void RawContactPinch::reset()
{
    cancelSessionFinalize();
    m_session.reset();
    m_lastPositionsByFingerID.clear();
    m_ignoringWorkspaceSwipe = false;
}

void RawContactPinch::endTouch()
{
    m_ignoringWorkspaceSwipe = false;
    m_lastPositionsByFingerID.clear();
    cancelSessionFinalize();
    if (m_session) {
        finishSession(*m_session);
        m_session.reset();
    }
}

void RawContactPinch::scheduleSessionFinalize(const Session& session)
{
    cancelSessionFinalize();
    const ScheduledHandle handle(std::make_shared<ScheduledHandle::Flag>(false));
    m_sessionFinalize = handle;
    // The delay runs on the main scheduler and hops back to the queue; the flag, checked at both
    // ends, keeps a cancelled settle (or one of a pinch since destroyed) from touching anything.
    WorkQueue* queue = &m_queue;
    const double startTimestamp = session.startTimestamp;
    m_queue.scheduler().postAfter(finalizeDelay, [this, handle, queue, startTimestamp] {
        if (handle.isCancelled())
            return;
        queue->async([this, handle, startTimestamp] {
            if (!handle.isCancelled())
                finalizeSession(startTimestamp);
        });
    });
}

void RawContactPinch::finalizeSession(double startTimestamp)
{
    if (!m_session || m_session->startTimestamp != startTimestamp)
        return;
    m_sessionFinalize = {};
    finishSession(*m_session);
    m_session.reset();
}

void RawContactPinch::cancelSessionFinalize()
{
    m_sessionFinalize.cancel();
    m_sessionFinalize = {};
}

void RawContactPinch::finishSession(const Session& session)
{
    // Fingers that rested, or a touch whose spread never left the dead zone, leave the launcher
    // as it was: settling it would show it again (refreshing the catalog and closing the other
    // overlays) or announce a hide for a launcher that never showed.
    if (!session.pinchConfirmed)
        return;
    m_launcher.settle(session.lastAlpha > 0.5, session.screen);
}

} // namespace quillora
