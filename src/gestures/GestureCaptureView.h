#pragma once

#include "gestures/GesturePinchDetector.h"

#include <QWidget>

#include <functional>

namespace quillora {

class SettingsStore;

/// Fills a capture panel and reads the trackpad's touches delivered to it: on touches that
/// begin or move it applies the pinch rule at once, on the main thread, and calls `onPinchIn` or
/// `onPinchOut`; touches that end or are cancelled reset it. Fingers resting still count.
///
/// It does not consult the input safety gate: the panels exist only while global input runs on
/// the fallback, and the user's own pinch on them is always meant for the launcher.
class GestureCaptureView : public QWidget {
    Q_OBJECT
public:
    GestureCaptureView(SettingsStore& settings, std::function<void()> onPinchIn, std::function<void()> onPinchOut,
                       QWidget* parent = nullptr);

    /// The detection state, for inspection.
    const GesturePinchDetector& detector() const { return m_detector; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SettingsStore& m_settings;
    std::function<void()> m_onPinchIn;
    std::function<void()> m_onPinchOut;
    GesturePinchDetector m_detector;
};

} // namespace quillora
