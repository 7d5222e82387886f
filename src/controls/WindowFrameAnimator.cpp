#include "controls/WindowFrameAnimator.h"

#include "controls/WindowFrameTransition.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QPointF>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace quillora {

using platform::AccessibilityError;

namespace {

// Exact, not fuzzy: targets computed the same way from the same frame are equal to the bit.
bool sameFrame(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool isFinite(const QRectF& frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height());
}

} // namespace

WindowFrameAnimator::WindowFrameAnimator(platform::Accessibility& accessibility, platform::Workspace& workspace,
                                         Scheduler& scheduler, const Clock& clock)
    : m_accessibility(accessibility),
      m_workspace(workspace),
      m_scheduler(scheduler),
      m_clock(clock)
{ }

WindowFrameAnimator::~WindowFrameAnimator()
{
    cancel();
}

void WindowFrameAnimator::animate(const platform::AccessibilityElement& window, const QRectF& from, const QRectF& to,
                                  bool resizing)
{
    if (m_window && m_target && *m_window == window && sameFrame(*m_target, to))
        return;
    cancel();
    if (m_workspace.accessibilityDisplayShouldReduceMotion() || sameFrame(from, to)) {
        apply(m_accessibility, to, window, resizing);
        return;
    }
    m_window = window;
    m_target = to;
    const double start = m_clock.uptime();
    // The timer is cancelled with the animator, so the step never runs on a gone one.
    m_timer = m_scheduler.repeating(interval, [this, start, from, to, resizing] { step(start, from, to, resizing); });
}

void WindowFrameAnimator::step(double start, const QRectF& from, const QRectF& to, bool resizing)
{
    if (!m_window)
        return;
    const double progress = std::min((m_clock.uptime() - start) / duration, 1.0);
    const bool applied = apply(m_accessibility, WindowFrameTransition::frame(from, to, progress), *m_window, resizing);
    if (!applied || progress >= 1.0)
        cancel();
}

void WindowFrameAnimator::cancel()
{
    m_timer.cancel();
    m_timer = {};
    m_window.reset();
    m_target.reset();
}

bool WindowFrameAnimator::apply(platform::Accessibility& accessibility, const QRectF& frame,
                                const platform::AccessibilityElement& window, bool resizing)
{
    // No value can stand for a frame that is not a number.
    if (!isFinite(frame))
        return false;
    const QVariant position = QVariant::fromValue(frame.topLeft());
    const QVariant size = QVariant::fromValue(frame.size());
    const auto set = [&](const char* attribute, const QVariant& value) {
        return accessibility.setAttributeValue(window, QLatin1String(attribute), value) == AccessibilityError::Success;
    };
    if (!resizing)
        return set("AXPosition", position);
    // All three are written whatever each answers: a window of fixed size still moves.
    const bool sized = set("AXSize", size);
    const bool placed = set("AXPosition", position);
    const bool sizedAgain = set("AXSize", size);
    return sized || placed || sizedAgain;
}

} // namespace quillora
