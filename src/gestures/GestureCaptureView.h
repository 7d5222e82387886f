#pragma once

#include "gestures/GesturePinchDetector.h"

#include <QWidget>

#include <functional>

namespace quillora {

class SettingsStore;

namespace platform {
class GestureEvents;
}

/// Fills a capture panel and reads the trackpad's touches delivered to it: on touches that
/// begin or move it applies the pinch rule at once, on the main thread, and calls `onPinchIn` or
/// `onPinchOut`; touches that end or are cancelled reset it. Fingers resting still count. Where
/// the fingers are on the pad comes from the window system's gesture events (`gestureEvents`),
/// never from where the touches land on the screen.
///
/// It does not consult the input safety gate: the panels exist only while global input runs on
/// the fallback, and the user's own pinch on them is always meant for the launcher.
class GestureCaptureView : public QWidget {
    Q_OBJECT
public:
    GestureCaptureView(SettingsStore& settings, const platform::GestureEvents& gestureEvents,
                       std::function<void()> onPinchIn, std::function<void()> onPinchOut, QWidget* parent = nullptr);

    /// The detection state, for inspection.
    const GesturePinchDetector& detector() const { return m_detector; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SettingsStore& m_settings;
    const platform::GestureEvents& m_gestureEvents;
    std::function<void()> m_onPinchIn;
    std::function<void()> m_onPinchOut;
    GesturePinchDetector m_detector;
};

} // namespace quillora
