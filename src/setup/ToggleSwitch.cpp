/*
 * Draws a capsule switch whose knob position m_position, from 0 to 1, drives both knobRect and
 * paintEvent. A press passes through nextCheckState, which notes the knob's current place and
 * starts a repeating scheduler callback; frame() eases the position toward the checked state and
 * ends in jumpToState. A state set from outside reaches checkStateSet with m_pressed false and
 * jumps at once. The track sits after the text and mirrors for right-to-left layout.
 */
#include "setup/ToggleSwitch.h"

#include "launcher/ValueAnimator.h"
#include "setup/SetupStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillora {

namespace {

// Both the scheduler's repeat interval and the time frame() adds per call, so a slide's length is
// counted in frames, not measured.
constexpr double kFrameInterval = 1.0 / 60;
/// The knob's gap to the track's edge.
constexpr qreal kKnobInset = 1.5;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : ToggleSwitch(QString(), parent)
{ }

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ToggleSwitch::~ToggleSwitch()
{
    // The repeating callback captures this, so it is cancelled before the switch goes.
    m_frames.cancel();
}

void ToggleSwitch::setControlSize(ControlSize size)
{
    if (size == m_controlSize)
        return;
    m_controlSize = size;
    updateGeometry();
    update();
}

QSizeF ToggleSwitch::trackSize() const
{
    return m_controlSize == ControlSize::regular ? regularTrack : smallTrack;
}

QSize ToggleSwitch::sizeHint() const
{
    const QSizeF track = trackSize();
    // A pixel of room around the track.
    int width = qCeil(track.width()) + 2;
    int height = qCeil(track.height()) + 2;
    if (!text().isEmpty()) {
        const QFontMetrics metrics(font());
        width += metrics.horizontalAdvance(text()) + textSpacing;
        height = std::max(height, metrics.height());
    }
    // Example: regular with no text gives 40 by 24; a text widens it by its advance plus
    // textSpacing and may raise the height to the font's.
    return {width, height};
}

QRectF ToggleSwitch::trackRect() const
{
    const QSizeF track = trackSize();
    // The track ends the switch: at the right, or at the left when reading right to left.
    const qreal x = layoutDirection() == Qt::RightToLeft ? 1 : width() - track.width() - 1;
    return {QPointF(x, (height() - track.height()) / 2), track};
}

QRectF ToggleSwitch::knobRect() const
{
    const QRectF track = trackRect();
    const qreal side = track.height() - 2 * kKnobInset;
    // Regular 38 by 22 gives a knob side of 19 and 16 of travel, so at position 1 the knob ends
    // 1.5 short of the track's far end.
    const qreal travel = track.width() - track.height();
    const qreal along = layoutDirection() == Qt::RightToLeft ? 1 - m_position : m_position;
    return {QPointF(track.left() + kKnobInset + travel * along, track.top() + kKnobInset), QSizeF(side, side)};
}

void ToggleSwitch::checkStateSet()
{
    // A press reaches here from QAbstractButton::nextCheckState with m_pressed true, so the knob
    // is left in place for the slide.
    QAbstractButton::checkStateSet();
    // Set from outside (a setting read back): the knob goes there at once.
    if (!m_pressed)
        jumpToState();
}

void ToggleSwitch::nextCheckState()
{
    // Read before the toggle, so a press during a slide starts the new slide from the knob's
    // current place.
    const double from = m_position;
    m_pressed = true;
    QAbstractButton::nextCheckState();
    m_pressed = false;
    if (!m_scheduler || !isVisible()) {
        jumpToState();
        return;
    }
    m_frames.cancel();
    m_slideFrom = from;
    m_slideElapsed = 0;
    m_frames = m_scheduler->repeating(kFrameInterval, [this] { frame(); });
}

void ToggleSwitch::jumpToState()
{
    m_frames.cancel();
    m_frames = ScheduledHandle();
    m_position = isChecked() ? 1 : 0;
    update();
}

void ToggleSwitch::frame()
{
    const double target = isChecked() ? 1 : 0;
    m_slideElapsed += kFrameInterval;
    // A slide that began part-way (pressed again while sliding) takes its share of the time.
    const double share = std::max(std::abs(target - m_slideFrom), 0.01) * slideDuration;
    const double progress = std::min(1.0, m_slideElapsed / share);
    m_position = m_slideFrom + (target - m_slideFrom) * easeInEaseOut(progress);
    // The last frame snaps to exactly 0 or 1 and stops the callback.
    if (progress >= 1)
        jumpToState();
    else
        update();
}

QPainterPath ToggleSwitch::focusRingShape() const
{
    const QRectF track = trackRect();
    QPainterPath outline;
    outline.addRoundedRect(track, track.height() / 2, track.height() / 2);
    return outline;
}

bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    // The whole widget counts, so clicking the text toggles too.
    return rect().contains(pos);
}

void ToggleSwitch::changeEvent(QEvent* event)
{
    // A new font changes the text's width in sizeHint.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    if (!isEnabled())
        p.setOpacity(0.5);

    const QRectF track = trackRect();
    if (!text().isEmpty()) {
        p.setPen(colours.color(QPalette::WindowText));
        p.setFont(font());
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const QRectF textRect = rightToLeft
            ? QRectF(track.right() + textSpacing, 0, width() - track.right() - textSpacing, height())
            : QRectF(0, 0, track.left() - textSpacing, height());
        p.drawText(textRect, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft), text());
    }

    const qreal radius = track.height() / 2;
    // The off track is a faint fill of the text colour; the accent comes in with the knob.
    const bool dark = SetupStyle::isDark(colours);
    QColor off = SetupStyle::primary(colours, dark ? 0.18 : 0.10);
    QColor on = SetupStyle::accent(colours);
    QColor fill = on;
    // The accent fades in with the knob over the off fill: transparent at 0, opaque at 1.
    fill.setAlphaF(float(m_position));
    p.setPen(Qt::NoPen);
    p.setBrush(off);
    p.drawRoundedRect(track, radius, radius);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    // The faint edge fades out as the knob nears the on end.
    p.setPen(QPen(SetupStyle::primary(colours, 0.08 * (1 - m_position)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QRectF knob = knobRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(dark && m_position < 0.5 ? QColor(222, 222, 226) : QColor(Qt::white));
    p.drawEllipse(knob);
}

} // namespace quillora
