#pragma once

#include "base/Scheduler.h"

namespace quillora {

class LaunchpadPageState;
struct OverlayScrollWheelPayload;

/// How the launcher's page follows the keyboard, the trackpad and the mouse wheel:
/// - an arrow key steps one page, without wrapping around;
/// - a horizontal trackpad swipe moves the page strip with the fingers (a fifth of their
///   travel, resisting past the first and last page) and, when it ends, turns one page if its
///   average speed reached 1200 points per second, else springs back; momentum events right
///   after a swipe are ignored;
/// - a horizontal wheel turns one page whenever its deltas add up to 120, then rests 0.35 s.
/// Nothing scrolls while an icon is being dragged to a new place. Every page change springs.
///
/// The page itself lives in the shared page state; this object keeps the swipe and wheel state
/// and is fed the page count and grid width by the launcher's root view. Main thread only.
class LaunchpadPaging {
public:
    static constexpr double followFactor = 0.2;
    static constexpr double flickSpeed = 1200;
    static constexpr double shortestSwipe = 0.001;
    static constexpr double finishDelay = 0.08;
    static constexpr double momentumLockout = 0.35;
    static constexpr double wheelThreshold = 120;
    static constexpr double wheelLock = 0.35;

    LaunchpadPaging(LaunchpadPageState& state, Scheduler& scheduler);
    ~LaunchpadPaging();

    LaunchpadPaging(const LaunchpadPaging&) = delete;
    LaunchpadPaging& operator=(const LaunchpadPaging&) = delete;

    int pageCount() const { return m_pageCount; }
    void setPageCount(int pageCount) { m_pageCount = pageCount; }
    double gridWidth() const { return m_gridWidth; }
    /// The width the grid is offered; never below 1.
    void setGridWidth(double width);

    /// Goes to `target`, kept among the pages, with the page spring; nothing when it is the page
    /// shown already.
    void setPageIndex(int target);

    /// An arrow key: -1 back, +1 forward.
    void navigate(qint64 delta);

    /// One scroll-wheel or swipe event over the launcher.
    void scroll(const OverlayScrollWheelPayload& payload);

    // The swipe and wheel state, for tests and diagnostics.
    bool isSwipeActive() const { return m_preciseSwipeActive; }
    double swipeAccumulation() const { return m_preciseSwipeAccumX; }
    double ignoreMomentumUntil() const { return m_ignoreMomentumUntil; }
    double wheelAccumulation() const { return m_scrollAccumX; }
    bool isWheelLocked() const { return m_discreteSwipeLocked; }
    bool hasPendingSwipeFinish() const
    {
        return m_preciseSwipeFinishTask.isValid() && !m_preciseSwipeFinishTask.isCancelled();
    }

private:
    void trackpad(const OverlayScrollWheelPayload& payload);
    void wheel(double dx);
    void schedulePreciseSwipeFinish();
    void finishPreciseSwipe(double timestamp);
    void cancelFinish();

    LaunchpadPageState& m_state;
    Scheduler& m_scheduler;
    int m_pageCount = 1;
    double m_gridWidth = 1;
    double m_scrollAccumX = 0;
    double m_preciseSwipeAccumX = 0;
    bool m_preciseSwipeActive = false;
    int m_preciseSwipeStartIndex = 0;
    double m_preciseSwipeStartTime = 0;
    double m_preciseSwipeLastTimestamp = 0;
    ScheduledHandle m_preciseSwipeFinishTask;
    double m_ignoreMomentumUntil = 0;
    bool m_discreteSwipeLocked = false;
    ScheduledHandle m_unlock;
};

} // namespace quillora
