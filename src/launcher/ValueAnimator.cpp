/*
 * Moves one double toward a target, either along an eased timing curve or as a damped spring, and
 * reports each change through onValue. begin schedules two tasks. One is a one-shot end at
 * m_duration that sets the exact target and runs the completion. The other, for positive durations
 * only, is a repeating frame that computes intermediate values from clock time. A spring's
 * duration is found in advance by stepping the closed-form motion until it is at rest. stop
 * cancels both tasks and drops the completion, so a new animation or a jump abandons the previous
 * one without calling its completion.
 */
#include "launcher/ValueAnimator.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

// A spring counts as at rest once it is this close to its target and this slow.
constexpr double restDistance = 0.05;
constexpr double restSpeed = 0.5;
// Longest a spring may take; a spring that would ring longer than this is cut off here.
constexpr double longestSpring = 10.0;

// One coordinate of a cubic Bézier from 0 to 1, with control values p1 and p2, in Bernstein form.
double cubicBezier(double t, double p1, double p2)
{
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// The derivative of cubicBezier with respect to t, used by Newton's method.
double cubicBezierSlope(double t, double p1, double p2)
{
    const double u = 1 - t;
    return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}

// y of the timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) where its x is `progress`.
double cubicBezierTiming(double progress, double x1, double y1, double x2, double y2)
{
    // The negated comparison also sends NaN to 0.
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 1;
    // Solve x(t) = progress by Newton's method, falling back to bisection where the slope is flat.
    double t = progress;
    // At most 8 Newton steps; t is clamped so it stays on the curve.
    for (int i = 0; i < 8; ++i) {
        const double error = cubicBezier(t, x1, x2) - progress;
        if (std::abs(error) < 1e-7)
            return cubicBezier(t, y1, y2);
        const double slope = cubicBezierSlope(t, x1, x2);
        if (std::abs(slope) < 1e-6)
            break;
        t = std::clamp(t - error / slope, 0.0, 1.0);
    }
    // Bisection restarts over [0, 1]. 40 halvings narrow the interval to about 1e-12, which relies
    // on x(t) rising monotonically.
    double lo = 0, hi = 1;
    t = progress;
    for (int i = 0; i < 40; ++i) {
        const double x = cubicBezier(t, x1, x2);
        if (std::abs(x - progress) < 1e-7)
            break;
        (x < progress ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return cubicBezier(t, y1, y2);
}

} // namespace

// Symmetric control points. Example: progress 0.5 solves to t = 0.5 and gives exactly 0.5.
double easeInEaseOut(double progress)
{
    return cubicBezierTiming(progress, 0.42, 0, 0.58, 1);
}

double easeIn(double progress)
{
    return cubicBezierTiming(progress, 0.42, 0, 1, 1);
}

double easeOut(double progress)
{
    return cubicBezierTiming(progress, 0, 0, 0.58, 1);
}

// Closed-form solution of m x'' + c x' + k x = 0 for the offset from `to`, split into
// under-damped, critically damped and over-damped cases by the damping ratio zeta. Example: mass
// 1, stiffness 100 and damping 20 give omega 10 and zeta 1, the critical branch. Returns the
// position and the velocity.
std::pair<double, double> springState(double from, double to, double velocity, double seconds,
                                      const SpringParameters& spring)
{
    // A non-positive mass or stiffness becomes 1 and negative damping becomes 0, which keeps omega
    // and zeta finite.
    const double mass = spring.mass > 0 ? spring.mass : 1;
    const double stiffness = spring.stiffness > 0 ? spring.stiffness : 1;
    const double damping = std::max(spring.damping, 0.0);
    const double omega = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double d0 = from - to;
    const double t = std::max(seconds, 0.0);

    double d = 0, v = 0;
    if (zeta < 1) {
        const double decay = zeta * omega;
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double b = (velocity + decay * d0) / omegaD;
        const double e = std::exp(-decay * t);
        const double c = std::cos(omegaD * t), s = std::sin(omegaD * t);
        d = e * (d0 * c + b * s);
        v = -decay * d + e * (-d0 * omegaD * s + b * omegaD * c);
    } else if (zeta == 1) {
        const double b = velocity + omega * d0;
        const double e = std::exp(-omega * t);
        d = (d0 + b * t) * e;
        v = b * e - omega * d;
    } else {
        const double root = std::sqrt(zeta * zeta - 1);
        const double r1 = -omega * (zeta - root);
        const double r2 = -omega * (zeta + root);
        const double c2 = (velocity - r1 * d0) / (r2 - r1);
        const double c1 = d0 - c2;
        d = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        v = r1 * c1 * std::exp(r1 * t) + r2 * c2 * std::exp(r2 * t);
    }
    return {to + d, v};
}

ValueAnimator::ValueAnimator(Scheduler& scheduler, const Clock& clock, std::function<void(double)> onValue)
    : m_scheduler(scheduler),
      m_clock(clock),
      m_onValue(std::move(onValue))
{ }

ValueAnimator::~ValueAnimator()
{
    m_frames.cancel();
    m_end.cancel();
}

void ValueAnimator::setFramesPerSecond(double framesPerSecond)
{
    // Example: 0.5 gives 60 and 300 gives 240.
    m_framesPerSecond = framesPerSecond >= 1 ? std::min(framesPerSecond, 240.0) : 60.0;
}

void ValueAnimator::setValue(double value)
{
    // A jump to the current value calls no onValue.
    if (m_value == value)
        return;
    m_value = value;
    if (m_onValue)
        m_onValue(value);
}

void ValueAnimator::stop()
{
    m_frames.cancel();
    m_end.cancel();
    m_frames = {};
    m_end = {};
    m_running = false;
    // Dropping the completion here means a stopped or superseded animation never reports
    // finishing.
    m_completion = nullptr;
}

void ValueAnimator::jump(double value)
{
    stop();
    setValue(value);
}

double ValueAnimator::currentVelocity() const
{
    // Eased animations and idle animators report 0.
    if (!m_running || m_kind != Kind::spring)
        return 0;
    return springState(m_from, m_to, m_startVelocity, m_clock.uptime() - m_start, m_spring).second;
}

void ValueAnimator::animateEased(double to, double seconds, std::function<void()> completion, TimingCurve curve)
{
    // Invalid or non-positive durations become 0, and a null curve becomes easeInEaseOut.
    m_duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    m_curve = curve ? curve : easeInEaseOut;
    begin(Kind::eased, to, std::move(completion));
}

void ValueAnimator::animateSpring(double to, const SpringParameters& spring, std::function<void()> completion)
{
    // Retargeting a running spring keeps its present velocity, so the motion does not jolt.
    // Otherwise the parameters' initial velocity is used.
    const double velocity = m_running && m_kind == Kind::spring ? currentVelocity() : spring.initialVelocity;
    m_spring = spring;
    m_startVelocity = velocity;
    // The spring's length is known in advance, so the end is scheduled like an eased one and a
    // test can finish it by moving the clock.
    const double step = 1.0 / 240;
    double t = 0;
    for (; t < longestSpring; t += step) {
        const auto [x, v] = springState(m_value, to, velocity, t, spring);
        if (std::abs(x - to) < restDistance && std::abs(v) < restSpeed)
            break;
    }
    m_duration = t;
    begin(Kind::spring, to, std::move(completion));
}

void ValueAnimator::begin(Kind kind, double to, std::function<void()> completion)
{
    // stop leaves m_duration, m_curve and m_spring untouched.
    stop(); // the duration and spring set by the caller are kept
    m_kind = kind;
    m_from = m_value;
    m_to = to;
    m_start = m_clock.uptime();
    m_running = true;
    m_completion = std::move(completion);
    // The end is posted even for zero duration; with no frames the value then jumps straight to
    // `to` when it runs.
    m_end = m_scheduler.postAfter(m_duration, [this] { finish(); });
    if (m_duration > 0)
        m_frames = m_scheduler.repeating(1.0 / m_framesPerSecond, [this] { frame(); });
}

void ValueAnimator::frame()
{
    if (!m_running)
        return;
    const double elapsed = m_clock.uptime() - m_start;
    if (elapsed >= m_duration)
        return; // the scheduled end sets the final value
    if (m_kind == Kind::eased)
        setValue(m_from + (m_to - m_from) * m_curve(elapsed / m_duration));
    else
        setValue(springState(m_from, m_to, m_startVelocity, elapsed, m_spring).first);
}

void ValueAnimator::finish()
{
    // The completion is taken before stop clears it. A completion that starts another animation
    // finds the animator already stopped and at its target.
    auto completion = std::move(m_completion);
    stop();
    setValue(m_to);
    if (completion)
        completion();
}

} // namespace quillora
