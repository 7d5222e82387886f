/*
 * Drives one opacity value between 1 and 0 on the scheduler and repaints through `onNeedsDisplay`
 * on each change. `start` begins a chain of fades that `stop` ends.
 */
#include "tabs/BlinkingCaret.h"

#include <QPainter>

namespace quillora {

BlinkingCaret::BlinkingCaret(Scheduler& scheduler, const Clock& clock)
    : m_opacity(scheduler, clock)
{
    m_opacity.jump(1);
    // Each animated value, and each `jump`, asks the owner to repaint.
    m_opacity.setOnValue([this](double) {
        if (onNeedsDisplay)
            onNeedsDisplay();
    });
}

void BlinkingCaret::start()
{
    if (m_blinking)
        return;
    m_blinking = true;
    // Jump back to full so a restart never resumes halfway through a fade.
    m_opacity.jump(1);
    fade();
}

void BlinkingCaret::stop()
{
    m_blinking = false;
    // The pending completion then sees `m_blinking` false and starts no further fade.
    m_opacity.jump(1);
}

void BlinkingCaret::fade()
{
    // Each fade starts the next from its completion, so the caret keeps blinking until stopped.
    m_opacity.animateEased(
        m_opacity.value() > 0.5 ? 0 : 1, FadeDuration,
        [this] {
            if (m_blinking)
                fade();
        },
        easeInEaseOut);
}

void BlinkingCaret::paint(QPainter& painter, const QRectF& rect, const QColor& accent) const
{
    QColor color = accent;
    // Scales the accent's own alpha, so an accent at 0.8 shows at 0.4 at half opacity.
    color.setAlphaF(float(color.alphaF() * opacity()));
    painter.fillRect(rect, color);
}

} // namespace quillora
