#pragma once

#include <QRectF>

#include <functional>
#include <memory>

namespace quillora {

class GestureCaptureView;
class OverlayWindow;
class SettingsStore;

namespace platform {
class GestureEvents;
}

/// One capture panel: a transparent (alpha 0.01), click-through panel that covers its screen
/// above ordinary windows, takes no keyboard and holds a focused `GestureCaptureView`. It draws
/// nothing; it exists so that the trackpad's touches over that screen reach the view.
class GestureWindowController {
public:
    static constexpr double alpha = 0.01;

    /// Builds the panel over `screenFrame` (global display coordinates) and orders it front.
    GestureWindowController(const QRectF& screenFrame, SettingsStore& settings,
                            const platform::GestureEvents& gestureEvents, std::function<void()> onPinchIn,
                            std::function<void()> onPinchOut);
    ~GestureWindowController();

    GestureWindowController(const GestureWindowController&) = delete;
    GestureWindowController& operator=(const GestureWindowController&) = delete;

    OverlayWindow& window() const { return *m_window; }
    GestureCaptureView& view() const { return *m_view; }

    /// Takes the panel off the screen.
    void close();

private:
    std::unique_ptr<OverlayWindow> m_window;
    GestureCaptureView* m_view = nullptr;
};

} // namespace quillora
