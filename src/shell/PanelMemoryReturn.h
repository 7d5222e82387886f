#pragma once

#include "base/Scheduler.h"

#include <QList>

#include <functional>

class QWidget;

namespace quillora {

/// Gives the memory the program's panels let go of back to the system once every panel has been
/// closed for a while. Each showing captures windows, decodes pictures and paints, and the C
/// library keeps what was freed for reuse: a menu-bar program that sits idle most of the day
/// would otherwise stay at the high-water mark of its busiest moment.
///
/// Nothing happens while a panel shows or before `delay` seconds have passed since the last one
/// closed, so that the work (a few milliseconds on a large heap) never falls on a panel's frame
/// and quick successive showings do not each pay for it. What a panel's content lets go of late
/// (`memoryFreedLater`) is the one exception: it goes back when it is freed, unless another panel
/// shows. What the panels keep for their next
/// showing (their windows and the pixels of their last frame, caches, panels built ahead) is
/// left as it is.
///
/// Main thread only.
class PanelMemoryReturn {
public:
    /// `panels` gives the panel windows that exist now (a panel built on first use appears later).
    PanelMemoryReturn(Scheduler& scheduler, std::function<QList<const QWidget*>()> panels, double delay = DefaultDelay);
    ~PanelMemoryReturn();

    PanelMemoryReturn(const PanelMemoryReturn&) = delete;
    PanelMemoryReturn& operator=(const PanelMemoryReturn&) = delete;

    /// A panel showed or closed: a showing puts the return off, a closing starts the wait.
    void panelVisibilityChanged(bool visible);
    /// What the content of `owner` (one of the panels, or none) let go of only a while after it
    /// went (a tour clip's pipeline runs down a moment after its page has gone, or after the
    /// tour closed) goes back to the system at once, `owner` showing or not. Unless a return
    /// waits already, which takes it along, so that a closing gives memory back once; or another
    /// panel shows, whose closing then brings it. Whether it went back now.
    bool memoryFreedLater(const QWidget* owner);

    /// Whether a return waits for its time.
    bool isPending() const { return m_pending.isValid() && !m_pending.isCancelled(); }

    /// Seconds after the last panel closed.
    static constexpr double DefaultDelay = 2;

    /// Runs the return: what `panelVisibilityChanged` schedules. Nothing while a panel shows
    /// (its closing schedules it again). Whether it ran.
    bool returnFreedMemory();

private:
    /// Whether a panel other than `except` is on the screen.
    bool isAnyPanelVisible(const QWidget* except = nullptr) const;
    void scheduleReturn();

    Scheduler& m_scheduler;
    std::function<QList<const QWidget*>()> m_panels;
    double m_delay;
    ScheduledHandle m_pending;
    /// Whether a panel showed since the last return: only then is there anything to give back.
    bool m_shownSinceReturn = false;
};

} // namespace quillora
