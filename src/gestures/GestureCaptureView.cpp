/*
 * Receives its panel's touches and feeds the fingers still touching to a pinch detector. It calls
 * the pinch-in or pinch-out callback for the action the detector returns. An end or cancel resets
 * the detector, so the next gesture starts fresh.
 */
#include "gestures/GestureCaptureView.h"

#include "platform/GestureEvents.h"

#include <QTouchEvent>

namespace quillora {

GestureCaptureView::GestureCaptureView(SettingsStore& settings, const platform::GestureEvents& gestureEvents,
                                       std::function<void()> onPinchIn, std::function<void()> onPinchOut,
                                       QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_gestureEvents(gestureEvents),
      m_onPinchIn(std::move(onPinchIn)),
      m_onPinchOut(std::move(onPinchOut))
{
    // Without this attribute Qt sends the widget no touch events. Strong focus lets `showEvent`
    // give it focus.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
}

void GestureCaptureView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view is its panel's focus, so that the panel's touches reach it.
    if (window()->focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
}

bool GestureCaptureView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        QList<GesturePinchDetector::Sample> samples;
        for (const platform::GestureEvents::Touch& finger : m_gestureEvents.touchesOf(*touch))
            if (quint32(finger.phase) & platform::GestureEvents::touchingPhases)
                samples.append({finger.identity, finger.normalizedPosition});
        const auto action =
            m_detector.handle(samples, int(samples.size()), double(touch->timestamp()) / 1000.0, m_settings);
        // Either callback may be empty, so each is checked before it is called.
        if (action == GesturePinchDetector::Action::showLauncher && m_onPinchIn)
            m_onPinchIn();
        else if (action == GesturePinchDetector::Action::hideLauncher && m_onPinchOut)
            m_onPinchOut();
        // The touch is accepted so that Qt keeps sending this widget the rest of the sequence.
        event->accept();
        return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        m_detector.reset();
        event->accept();
        return true;
    default:
        // Every other event keeps the widget's usual handling.
        return QWidget::event(event);
    }
}

} // namespace quillora
