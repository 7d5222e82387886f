#pragma once

#include "base/Scheduler.h"
#include "platform/AccessibilityElement.h"

#include <QRectF>

#include <optional>

namespace quillora {

namespace platform {
class Accessibility;
class Workspace;
} // namespace platform

/// Moves or resizes another application's window to a new frame through Accessibility, in a short
/// eased animation: a step every 1/60 s for 0.16 s of uptime, each writing the frame of the
/// moment. Only one animation runs; a new one replaces it. Main thread only.
class WindowFrameAnimator {
public:
    static constexpr double duration = 0.16;
    static constexpr double interval = 1.0 / 60.0;

    WindowFrameAnimator(platform::Accessibility& accessibility, platform::Workspace& workspace, Scheduler& scheduler,
                        const Clock& clock);
    /// Stops the animation: its timer must not outlive the animator.
    ~WindowFrameAnimator();

    WindowFrameAnimator(const WindowFrameAnimator&) = delete;
    WindowFrameAnimator& operator=(const WindowFrameAnimator&) = delete;

    /// Animates `window` from `from` to `to`. Nothing changes when the same window is already
    /// heading to an equal target; otherwise the running animation stops where it is. With reduced
    /// motion, or when `from` equals `to`, the target is written once at once. The first step
    /// comes one interval later; the last one writes the target itself. A step whose writes are
    /// refused ends the animation there.
    void animate(const platform::AccessibilityElement& window, const QRectF& from, const QRectF& to, bool resizing);
    /// Stops the animation, leaving the window where the last step put it.
    void cancel();

    /// The window being animated; none while idle.
    const std::optional<platform::AccessibilityElement>& window() const { return m_window; }
    /// The frame the running animation ends at; present exactly while one runs.
    const std::optional<QRectF>& target() const { return m_target; }

private:
    void step(double start, const QRectF& from, const QRectF& to, bool resizing);
    /// Writes `frame` to `window`: when resizing the size, the position and the size again (a
    /// window may refuse a size that does not fit where it stands), true when any write was
    /// taken; when moving only the position.
    static bool apply(platform::Accessibility& accessibility, const QRectF& frame,
                      const platform::AccessibilityElement& window, bool resizing);

    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    ScheduledHandle m_timer;
    std::optional<platform::AccessibilityElement> m_window;
    std::optional<QRectF> m_target;
};

} // namespace quillora
