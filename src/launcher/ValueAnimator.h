#pragma once

#include "base/Scheduler.h"

#include <functional>

namespace quillora {

/// Parameters of a damped spring that moves a value to its target.
struct SpringParameters {
    double mass = 1;
    double stiffness = 300;
    double damping = 30;
    /// Speed at the start, in value units per second.
    double initialVelocity = 0;

    bool operator==(const SpringParameters&) const = default;
};

/// The standard ease-in-ease-out timing curve, the cubic Bézier (0.42, 0, 0.58, 1): maps the
/// elapsed fraction of an animation (0...1, clamped) to the fraction of the way travelled.
double easeInEaseOut(double progress);

/// The standard ease-in timing curve, the cubic Bézier (0.42, 0, 1, 1): starts slowly and ends
/// at full speed. Same domain and range as `easeInEaseOut`.
double easeIn(double progress);

/// The standard ease-out timing curve, the cubic Bézier (0, 0, 0.58, 1): starts at full speed
/// and settles gently. Same domain and range as `easeInEaseOut`.
double easeOut(double progress);

/// A timing curve: elapsed fraction (0...1) to fraction of the way travelled.
using TimingCurve = double (*)(double progress);

/// Where a spring released at `from` (moving at `velocity`) is after `seconds`, heading for
/// `to`; the second member is its velocity then.
std::pair<double, double> springState(double from, double to, double velocity, double seconds,
                                      const SpringParameters& spring);

/// Moves one number over time on the scheduler's frames: either eased over a fixed duration or
/// by a spring. Every frame hands the new value to `onValue`; the frames come at the display's
/// rate and read the clock, so a late frame lands where it should be rather than behind.
///
/// A new animation, `jump` or `stop` supersedes the running one: it continues from wherever the
/// value is, and the earlier animation's frames and completion never run. Main thread only.
class ValueAnimator {
public:
    ValueAnimator(Scheduler& scheduler, const Clock& clock, std::function<void(double)> onValue = {});
    ~ValueAnimator();

    ValueAnimator(const ValueAnimator&) = delete;
    ValueAnimator& operator=(const ValueAnimator&) = delete;

    void setOnValue(std::function<void(double)> onValue) { m_onValue = std::move(onValue); }

    /// Frames per second of the display the value is shown on; at most 240, below 1 means 60.
    void setFramesPerSecond(double framesPerSecond);
    double framesPerSecond() const { return m_framesPerSecond; }

    double value() const { return m_value; }
    /// Where the running animation ends; the value itself when none runs.
    double target() const { return m_running ? m_to : m_value; }
    bool isRunning() const { return m_running; }

    /// Sets the value at once, without animation.
    void jump(double value);

    /// Eases from the current value to `to` over `seconds` (none or less: at once, on a later
    /// turn) along `curve`. `completion` runs after the last frame, unless a later call
    /// supersedes this one.
    void animateEased(double to, double seconds, std::function<void()> completion = {},
                      TimingCurve curve = easeInEaseOut);

    /// Springs from the current value (keeping the speed a running spring has) to `to`; ends when
    /// the value rests within a hundredth of a unit of its target.
    void animateSpring(double to, const SpringParameters& spring = {}, std::function<void()> completion = {});

    /// Leaves the value where it is.
    void stop();

private:
    enum class Kind { eased, spring };

    void begin(Kind kind, double to, std::function<void()> completion);
    void frame();
    void finish();
    void setValue(double value);
    double currentVelocity() const;

    Scheduler& m_scheduler;
    const Clock& m_clock;
    std::function<void(double)> m_onValue;
    double m_framesPerSecond = 60;
    double m_value = 0;

    bool m_running = false;
    Kind m_kind = Kind::eased;
    double m_from = 0;
    double m_to = 0;
    double m_start = 0;
    double m_duration = 0;
    TimingCurve m_curve = easeInEaseOut;
    double m_startVelocity = 0;
    SpringParameters m_spring;
    std::function<void()> m_completion;
    ScheduledHandle m_frames;
    ScheduledHandle m_end;
};

} // namespace quillora
