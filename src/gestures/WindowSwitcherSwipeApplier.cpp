/*
 * Forwards window-switcher swipe events to the overlay manager on the main thread and adds haptic
 * feedback. applyWindowSwitcherSwipeEvents checks the safety gate, then apply handles each event
 * by kind: began may show the overlay, progressChanged selects a card and moves the overlay, and
 * ended commits a visible overlay. Every use of the manager is checked first, because the QPointer
 * becomes null once the manager is destroyed.
 */
#include "gestures/WindowSwitcherSwipeApplier.h"

#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "switcher/WindowSwitcherOverlayManager.h"

namespace quillora {

WindowSwitcherSwipeApplier::WindowSwitcherSwipeApplier(SettingsStore& settings, GlobalInputSafety& safety,
                                                       GestureHapticFeedback& haptics,
                                                       WindowSwitcherOverlayManager* manager)
    : m_settings(settings),
      m_safety(safety),
      m_haptics(haptics),
      m_manager(manager)
{ }

void WindowSwitcherSwipeApplier::applyWindowSwitcherSwipeEvents(const QList<WindowSwitcherSwipeEvent>& events)
{
    // An empty batch or a closed safety gate drops the whole batch, so no event in it reaches the
    // switcher.
    if (events.isEmpty() || !m_safety.isEnabled())
        return;
    for (const WindowSwitcherSwipeEvent& event : events)
        apply(event);
}

void WindowSwitcherSwipeApplier::apply(const WindowSwitcherSwipeEvent& event)
{
    using Kind = WindowSwitcherSwipeEvent::Kind;
    switch (event.kind) {
    case Kind::began:
        // Only began checks the setting; the later kinds act on whatever overlay is already
        // visible.
        if (m_settings.enableWindowSwitcherSwipe() && m_manager)
            m_manager->showForGesture();
        return;
    case Kind::progressChanged:
        // A tick sounds only when the overlay is visible and the store's selection call returns
        // true; the cooldown comes from the haptics object itself.
        if (m_manager && m_manager->isVisible() && m_manager->store().selectGestureOffset(event.progress.sourceIndex))
            m_haptics.perform(platform::HapticPattern::alignment, m_haptics.selectionPulseCooldown());
        // Only a swipe's own presentation takes the progress; the keyboard's draws none.
        if (m_manager)
            m_manager->updateGestureProgress(event.progress);
        return;
    case Kind::ended:
        // An ended with no visible overlay, for example because the setting kept began from
        // showing it, commits nothing and plays no haptic.
        if (m_manager && m_manager->isVisible()) {
            m_manager->commit();
            m_haptics.perform(platform::HapticPattern::generic);
        }
        return;
    }
}

} // namespace quillora
