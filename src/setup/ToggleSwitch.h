#pragma once

#include "base/Scheduler.h"
#include "setup/FocusRingShape.h"

#include <QAbstractButton>

namespace quillora {

/// A switch: a capsule track with a round knob that sits at the trailing end, on the accent
/// colour, while on. Pressing it slides the knob over a short time on the scheduler's frames
/// (with no scheduler, or when the state is set rather than pressed, the knob moves at once).
/// In every other way it is a check box: a click anywhere on it (its text included) or Space
/// toggles it, and assistive technology reads it as a check box named by its text (or its
/// accessible name). Its text, when it has one, stands before the track; the focus ring hugs the
/// track. Main thread.
class ToggleSwitch : public QAbstractButton, public FocusRingShape {
    Q_OBJECT
public:
    enum class ControlSize { regular, small };

    static constexpr QSizeF regularTrack{38, 22};
    static constexpr QSizeF smallTrack{30, 18};
    /// Between the text and the track.
    static constexpr int textSpacing = 8;
    /// Seconds the knob takes to slide across.
    static constexpr double slideDuration = 0.12;

    explicit ToggleSwitch(QWidget* parent = nullptr);
    ToggleSwitch(const QString& text, QWidget* parent);
    ~ToggleSwitch() override;

    /// The scheduler whose frames slide the knob; none: it moves at once.
    void setScheduler(Scheduler* scheduler) { m_scheduler = scheduler; }
    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return m_controlSize; }

    /// Where the knob is: 0 at the off end, 1 at the on end, between while it slides.
    double knobPosition() const { return m_position; }
    bool isSliding() const { return m_frames.isValid(); }
    /// The track and the knob, in the switch's own coordinates.
    QRectF trackRect() const;
    QRectF knobRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QPainterPath focusRingShape() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override;

private:
    QSizeF trackSize() const;
    void jumpToState();
    void frame();

    Scheduler* m_scheduler = nullptr;
    ControlSize m_controlSize = ControlSize::regular;
    double m_position = 0;
    /// Pressed: the state changes by a press, and the knob slides rather than jumps.
    bool m_pressed = false;
    double m_slideFrom = 0;
    double m_slideElapsed = 0;
    ScheduledHandle m_frames;
};

} // namespace quillora
