/*
 * Applies top-edge swipe events on the main thread. The public entry drops a whole batch while the
 * safety gate is closed; `apply` then handles each event by kind. It checks the settings and the
 * weakly held Keymap and launcher again, since they may have changed after the event was produced.
 */
#include "gestures/TopEdgeKeymapSwipeApplier.h"

#include "gestures/GestureHapticFeedback.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "keymap/KeymapOverlayControl.h"
#include "launcher/OverlayManager.h"

namespace quillora {

TopEdgeKeymapSwipeApplier::TopEdgeKeymapSwipeApplier(SettingsStore& settings, GlobalInputSafety& safety,
                                                     GestureHapticFeedback& haptics, OverlayManager* launcher,
                                                     KeymapOverlayControl* keymap)
    : m_settings(settings),
      m_safety(safety),
      m_haptics(haptics),
      m_launcher(launcher),
      m_keymap(keymap)
{ }

void TopEdgeKeymapSwipeApplier::applyTopEdgeKeymapSwipeEvents(const QList<TopEdgeKeymapSwipeEvent>& events)
{
    // The gate is read once per batch, so every event in a batch is applied or none is.
    if (events.isEmpty() || !m_safety.isEnabled())
        return;
    for (const TopEdgeKeymapSwipeEvent& event : events)
        apply(event);
}

bool TopEdgeKeymapSwipeApplier::swipeEnabled() const
{
    return m_settings.keymapEnabled() && m_settings.enableKeymapSwipe();
}

void TopEdgeKeymapSwipeApplier::apply(const TopEdgeKeymapSwipeEvent& event)
{
    using Kind = TopEdgeKeymapSwipeEvent::Kind;
    switch (event.kind) {
    case Kind::began:
        // A `began` arriving while a hotkey is being recorded is dropped; the step on the trackpad
        // queue also resets in that case, but the setting can change in between.
        if (!swipeEnabled() || m_settings.isRecordingHotkey() || !m_keymap)
            return;
        // The launcher makes way first, announcing its hide as every other close of it does.
        if (m_launcher)
            m_launcher->hide();
        m_keymap->show(std::nullopt, std::nullopt,
                       event.region == TopEdgeKeymapSwipeRegion::leftHalf ? KeymapMode::windows : KeymapMode::apps);
        // Opening and dismissing both play the alignment pattern with the selection cooldown, so a
        // quick open then close is rate-limited by this instance.
        m_haptics.perform(platform::HapticPattern::alignment, m_haptics.selectionPulseCooldown());
        return;
    case Kind::dismissed:
        // Only a visible Keymap is dismissed, so a `dismissed` that follows a close by other means
        // plays no tick.
        if (!swipeEnabled() || !m_keymap || !m_keymap->isVisible())
            return;
        m_keymap->hide();
        m_haptics.perform(platform::HapticPattern::alignment, m_haptics.selectionPulseCooldown());
        return;
    case Kind::ended:
        // The Keymap stays open for the keyboard or the mouse.
        return;
    }
}

} // namespace quillora
