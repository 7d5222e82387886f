#pragma once

#include "gestures/TopEdgeKeymapSwipeEvent.h"

#include <QList>
#include <QPointer>

namespace quillora {

class GestureHapticFeedback;
class GlobalInputSafety;
class KeymapOverlayControl;
class OverlayManager;
class SettingsStore;

/// Carries the top-edge swipe's events, handed over from the trackpad's queue, into the Keymap on
/// the main thread: a swipe down opens it (the launcher makes way first), pushing back up hides
/// it, lifting the fingers leaves it as it is. Each change plays the Keymap's own haptic tick.
/// The Keymap and the launcher are held weakly: once one is gone, events that need it do nothing.
///
/// Main thread only.
class TopEdgeKeymapSwipeApplier {
public:
    /// Everything but the two managers outlives the applier. `haptics` is the Keymap swipe's own
    /// instance, so that its ticks are rate-limited apart from the switcher's.
    TopEdgeKeymapSwipeApplier(SettingsStore& settings, GlobalInputSafety& safety, GestureHapticFeedback& haptics,
                              OverlayManager* launcher, KeymapOverlayControl* keymap);

    TopEdgeKeymapSwipeApplier(const TopEdgeKeymapSwipeApplier&) = delete;
    TopEdgeKeymapSwipeApplier& operator=(const TopEdgeKeymapSwipeApplier&) = delete;

    /// Applies `events` in order; nothing while the safety gate is closed. The settings and the
    /// recorders are checked again here: they may have changed while the events were on their way.
    void applyTopEdgeKeymapSwipeEvents(const QList<TopEdgeKeymapSwipeEvent>& events);

private:
    void apply(const TopEdgeKeymapSwipeEvent& event);
    bool swipeEnabled() const;

    SettingsStore& m_settings;
    GlobalInputSafety& m_safety;
    GestureHapticFeedback& m_haptics;
    QPointer<OverlayManager> m_launcher;
    QPointer<KeymapOverlayControl> m_keymap;
};

} // namespace quillora
