#pragma once

#include "base/Scheduler.h"
#include "platform/EventTaps.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace quillora {

class GlobalInputSafety;
class WindowSwitcherCursorController;

/// Keeps a switcher swipe on the trackpad from also moving the pointer and scrolling whatever
/// lies under it. A session event tap sees pointer motion (moves and drags) and scrolling; while
/// suppression runs it swallows the motion and every scroll that is mostly horizontal, and the
/// cursor is detached from the mouse. When the swipe ends the cursor is released at once, but
/// horizontal scrolling stays swallowed for a short momentum tail, so that the trackpad's
/// inertial scrolling does not reach the application either. Clicks, keys and mostly vertical
/// scrolling are never touched (the tap does not ask for clicks and keys).
///
/// Threads: `start` and `stop` on the main thread (`start` also from any other, it then hops
/// there); `beginSuppression` and `endSuppressionAfterMomentum` on the gesture listener's serial
/// queue; the tap callback, the tail and the install retry on the main thread. The state lock
/// guards the generation and the two flags and is taken before the safety gate's lock and before
/// the cursor controller's lock, never after. `onStatusChange` is called with no lock held.
class WindowSwitcherInputSuppressor {
public:
    /// How long horizontal scrolling stays swallowed after a swipe ends.
    static constexpr double momentumTail = 0.35;
    /// Interval of the install retries while the tap cannot be created.
    static constexpr double installRetryInterval = 2.0;
    /// Scroll wheel and the four pointer-motion types: 0x084000E0.
    static constexpr quint64 eventMask = platform::EventTaps::maskBit(platform::EventTaps::scrollWheel)
        | platform::EventTaps::maskBit(platform::EventTaps::mouseMoved)
        | platform::EventTaps::maskBit(platform::EventTaps::leftMouseDragged)
        | platform::EventTaps::maskBit(platform::EventTaps::rightMouseDragged)
        | platform::EventTaps::maskBit(platform::EventTaps::otherMouseDragged);

    /// The name the tap gives when it trips the safety gate.
    static QString safetySource() { return QStringLiteral("WindowSwitcherInputSuppressor"); }

    /// Diagnostic status texts.
    static QString statusReady() { return QStringLiteral("ready"); }
    static QString statusActiveFrozen() { return QStringLiteral("active + frozen"); }
    static QString statusActiveFreezeFailed() { return QStringLiteral("active; freeze failed"); }
    static QString statusMomentum() { return QStringLiteral("momentum"); }
    static QString statusUnavailable() { return QStringLiteral("unavailable"); }

    /// `scheduler` is the main queue: the tail, the retry timer and the hop of `start`.
    WindowSwitcherInputSuppressor(std::unique_ptr<WindowSwitcherCursorController> cursorController,
                                  GlobalInputSafety& safety, platform::EventTaps& eventTaps, Scheduler& scheduler);
    /// Releases the retry timer and the tap; the cursor controller attaches the cursor again.
    ~WindowSwitcherInputSuppressor();

    WindowSwitcherInputSuppressor(const WindowSwitcherInputSuppressor&) = delete;
    WindowSwitcherInputSuppressor& operator=(const WindowSwitcherInputSuppressor&) = delete;

    /// Status reports for diagnostics; set before any other call, or not at all.
    std::function<void(const QString&)> onStatusChange;

    /// Installs the tap (on the main thread; from another thread it is posted there). Nothing
    /// while the gate is closed or a tap exists; when the tap cannot be created, retries every
    /// 2 seconds until it can or `stop` runs.
    void start();
    /// Ends suppression and any tail, releases the cursor, drops the retry timer and removes the
    /// tap. Reports "unavailable". Main thread.
    void stop();

    /// A swipe began: detaches the cursor and swallows pointer motion and horizontal scrolling.
    /// Nothing at all while the gate is closed.
    void beginSuppression();
    /// The swipe ended: releases the cursor and pointer motion at once, horizontal scrolling after
    /// the tail, unless another begin, end or stop came in between. No gate check: ending always
    /// releases the cursor.
    void endSuppressionAfterMomentum();

    bool hasEventTap() const { return m_eventTap != 0; }
    platform::EventTaps::TapRef eventTap() const { return m_eventTap; }
    bool isRetryingInstall() const { return m_retryTimer.isValid(); }
    bool isPointerSuppressionActive() const;
    bool isScrollSuppressionActive() const;
    const WindowSwitcherCursorController& cursorController() const { return *m_cursorController; }

private:
    void installEventTap();
    void scheduleRetry();
    void dropRetryTimer();
    void removeEventTap();
    void report(const QString& status) const;
    platform::EventTaps::Verdict handleEvent(quint32 type, const platform::EventTaps::Event& event);

    static platform::EventTaps::Verdict tapCallback(platform::EventTaps::TapRef tap, quint32 type,
                                                    const platform::EventTaps::Event& event, void* userInfo);

    std::unique_ptr<WindowSwitcherCursorController> m_cursorController;
    GlobalInputSafety& m_safety;
    platform::EventTaps& m_eventTaps;
    Scheduler& m_scheduler;

    mutable std::mutex m_stateLock;
    qint64 m_suppressionGeneration = 0;
    bool m_pointerSuppressionActive = false;
    bool m_scrollSuppressionActive = false;

    // Main thread only.
    platform::EventTaps::TapRef m_eventTap = 0;
    ScheduledHandle m_retryTimer;

    // Work posted to the main queue holds this weakly; it is reset on destruction (main thread).
    std::shared_ptr<WindowSwitcherInputSuppressor*> m_self;
};

} // namespace quillora
