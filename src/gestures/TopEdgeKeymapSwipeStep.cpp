/*
 * Gates the recognizer on the settings for each frame. While the Keymap or its swipe is off, or a
 * hotkey is being recorded, each frame resets it: that gives `ended` once if a swipe had begun,
 * then nothing. Otherwise the frame becomes contacts and is fed through.
 */
#include "gestures/TopEdgeKeymapSwipeStep.h"

#include "gestures/TwoFingerEdgeContact.h"
#include "input/SettingsStore.h"

namespace quillora {

TopEdgeKeymapSwipeStep::TopEdgeKeymapSwipeStep(const SettingsStore& settings)
    : m_settings(settings),
      m_recognizer(topEdgeActivationThreshold, secondFingerGracePeriod, directionChangeThreshold)
{ }

TopEdgeKeymapSwipeRecognizer::Events TopEdgeKeymapSwipeStep::handle(const QList<MTTouch>& touches, double timestamp)
{
    if (!m_settings.keymapEnabled() || !m_settings.enableKeymapSwipe() || m_settings.isRecordingHotkey())
        return m_recognizer.reset();
    return m_recognizer.update(TwoFingerEdgeContact::fromTouches(touches), timestamp);
}

} // namespace quillora
