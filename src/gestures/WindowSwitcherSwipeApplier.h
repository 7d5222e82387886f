#pragma once

#include "gestures/GestureHapticFeedback.h"
#include "gestures/WindowSwitcherSwipeEvent.h"

#include <QList>
#include <QPointer>

namespace quillora {

class GlobalInputSafety;
class SettingsStore;
class WindowSwitcherOverlayManager;

/// Carries the window-switcher swipe's events, handed over from the trackpad's queue, into the
/// switcher on the main thread, with the switcher's own haptic ticks. The manager is held weakly:
/// once it is gone, events that need it do nothing.
///
/// Main thread only.
class WindowSwitcherSwipeApplier {
public:
    /// Everything but the manager outlives the applier.
    WindowSwitcherSwipeApplier(SettingsStore& settings, GlobalInputSafety& safety, GestureHapticFeedback& haptics,
                               WindowSwitcherOverlayManager* manager);

    WindowSwitcherSwipeApplier(const WindowSwitcherSwipeApplier&) = delete;
    WindowSwitcherSwipeApplier& operator=(const WindowSwitcherSwipeApplier&) = delete;

    /// Applies `events` in order; nothing while the safety gate is closed. A swipe opens the
    /// switcher only while the setting allows it, but moves and commits one already shown (the
    /// keyboard's too), so that a swipe begun before the setting changed still ends.
    void applyWindowSwitcherSwipeEvents(const QList<WindowSwitcherSwipeEvent>& events);

private:
    void apply(const WindowSwitcherSwipeEvent& event);

    SettingsStore& m_settings;
    GlobalInputSafety& m_safety;
    GestureHapticFeedback& m_haptics;
    QPointer<WindowSwitcherOverlayManager> m_manager;
};

} // namespace quillora
