#pragma once

#include "launcher/ValueAnimator.h"

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace quillora {

class Clock;
class Scheduler;

/// The text cursor of the tab switcher's search bar: a bar 2 by 17 points in the accent colour
/// that fades out over half a second and back in over the next, for as long as it runs. A painted
/// item: the search bar owns it and paints it where its text ends. Main thread only.
class BlinkingCaret {
public:
    static constexpr double Width = 2;
    static constexpr double Height = 17;
    /// One fade, out or in; a whole blink takes twice as long.
    static constexpr double FadeDuration = 0.5;

    BlinkingCaret(Scheduler& scheduler, const Clock& clock);

    BlinkingCaret(const BlinkingCaret&) = delete;
    BlinkingCaret& operator=(const BlinkingCaret&) = delete;

    /// Starts blinking from fully visible; nothing when it blinks already.
    void start();
    /// Stops and shows the caret fully again (the next start begins from there).
    void stop();
    bool isBlinking() const { return m_blinking; }

    /// 1 fully shown, 0 gone.
    double opacity() const { return m_opacity.value(); }

    /// Called on every frame of a fade; the owner repaints the caret's rectangle.
    std::function<void()> onNeedsDisplay;

    /// Fills `rect` (normally `Width` by `Height`) with `accent` at the current opacity.
    void paint(QPainter& painter, const QRectF& rect, const QColor& accent) const;

private:
    void fade();

    ValueAnimator m_opacity;
    bool m_blinking = false;
};

} // namespace quillora
