/*
 * Decides when FreedMemory::returnToSystem runs for the panels. panelVisibilityChanged cancels any
 * wait and, after a closing that followed a showing, posts returnFreedMemory after the delay.
 * memoryFreedLater returns memory at once unless a wait or another visible panel defers it.
 * m_shownSinceReturn records whether anything was shown since the last return.
 */
#include "shell/PanelMemoryReturn.h"

#include "base/FreedMemory.h"

#include <QWidget>

#include <algorithm>

namespace quillora {

PanelMemoryReturn::PanelMemoryReturn(Scheduler& scheduler, std::function<QList<const QWidget*>()> panels, double delay)
    : m_scheduler(scheduler),
      m_panels(std::move(panels)),
      m_delay(delay)
{ }

PanelMemoryReturn::~PanelMemoryReturn()
{
    // The posted task captures this, so it must not run after destruction.
    m_pending.cancel();
}

void PanelMemoryReturn::panelVisibilityChanged(bool visible)
{
    m_pending.cancel();
    // Clearing the handle after cancelling makes isPending false at once.
    m_pending = {};
    if (visible) {
        m_shownSinceReturn = true;
        return;
    }
    // A closing with no showing since the last return has nothing to give back and schedules
    // nothing.
    if (m_shownSinceReturn)
        scheduleReturn();
}

bool PanelMemoryReturn::memoryFreedLater(const QWidget* owner)
{
    if (isPending())
        return false;
    if (isAnyPanelVisible(owner)) {
        m_shownSinceReturn = true;
        return false;
    }
    // A panel that still shows keeps its closing's return: what it frees then is still to come.
    if (!(owner && owner->isVisible()))
        m_shownSinceReturn = false;
    FreedMemory::returnToSystem();
    return true;
}

void PanelMemoryReturn::scheduleReturn()
{
    // The destructor cancels the wait, so the task never outlives this object.
    m_pending = m_scheduler.postAfter(m_delay, [this] { returnFreedMemory(); });
}

bool PanelMemoryReturn::isAnyPanelVisible(const QWidget* except) const
{
    // A missing callback counts as no panels.
    const QList<const QWidget*> panels = m_panels ? m_panels() : QList<const QWidget*>();
    return std::any_of(panels.cbegin(), panels.cend(),
                       [except](const QWidget* panel) { return panel && panel != except && panel->isVisible(); });
}

bool PanelMemoryReturn::returnFreedMemory()
{
    // The handle is cleared first, so from this point isPending is false and memoryFreedLater can
    // act again.
    m_pending = {};
    if (isAnyPanelVisible())
        return false;
    m_shownSinceReturn = false;
    FreedMemory::returnToSystem();
    return true;
}

} // namespace quillora
