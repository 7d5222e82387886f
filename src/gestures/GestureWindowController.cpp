#include "gestures/GestureWindowController.h"

#include "gestures/GestureCaptureView.h"
#include "launcher/OverlayWindow.h"

namespace quillora {

GestureWindowController::GestureWindowController(const QRectF& screenFrame, SettingsStore& settings,
                                                 const platform::GestureEvents& gestureEvents,
                                                 std::function<void()> onPinchIn, std::function<void()> onPinchOut)
    : m_window(std::make_unique<OverlayWindow>(screenFrame))
{
    // Ordering the panel front must not take the keyboard from the application in front.
    m_window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    m_window->setAlpha(alpha);
    m_view = new GestureCaptureView(settings, gestureEvents, std::move(onPinchIn), std::move(onPinchOut));
    m_window->setContentView(m_view);
    m_window->orderFrontRegardless();
    // Set once the panel has its native window, so that the window system lets clicks through.
    m_window->setIgnoresMouseEvents(true);
    m_view->setFocus(Qt::OtherFocusReason);
}

GestureWindowController::~GestureWindowController() = default;

void GestureWindowController::close()
{
    m_window->orderOut();
}

} // namespace quillora
