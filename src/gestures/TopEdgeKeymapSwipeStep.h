#pragma once

#include "gestures/MTTouch.h"
#include "gestures/TopEdgeKeymapSwipeRecognizer.h"

#include <QList>

namespace quillora {

class SettingsStore;

/// The trackpad queue's half of the Keymap's top-edge swipe: feeds each frame to the recognizer
/// while the Keymap and its swipe are switched on and no shortcut is being recorded, and resets
/// it otherwise, so that a swipe never opens the Keymap behind a recorder. The events it returns
/// go to `TopEdgeKeymapSwipeApplier` on the main thread.
///
/// Owned by the multitouch listener and used only on its queue; the settings are read through
/// their any-thread reads.
class TopEdgeKeymapSwipeStep {
public:
    /// The band along the top edge, the second finger's grace period and the distance that counts
    /// as the fingers turning back.
    static constexpr double topEdgeActivationThreshold = 0.015;
    static constexpr double secondFingerGracePeriod = 0.5;
    static constexpr double directionChangeThreshold = 0.015;

    /// `settings` outlives the step.
    explicit TopEdgeKeymapSwipeStep(const SettingsStore& settings);

    /// One frame: every record of it in frame order, whatever its state, and the frame's
    /// timestamp in seconds. Returns the events to apply, in order (often none).
    TopEdgeKeymapSwipeRecognizer::Events handle(const QList<MTTouch>& touches, double timestamp);

    /// Forgets the touch: one `ended` when the Keymap had been opened by it.
    TopEdgeKeymapSwipeRecognizer::Events reset() { return m_recognizer.reset(); }

    const TopEdgeKeymapSwipeRecognizer& recognizer() const { return m_recognizer; }

private:
    const SettingsStore& m_settings;
    TopEdgeKeymapSwipeRecognizer m_recognizer;
};

} // namespace quillora
