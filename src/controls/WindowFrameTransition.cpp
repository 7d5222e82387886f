#include "controls/WindowFrameTransition.h"

#include <algorithm>
#include <cmath>

namespace quillora::WindowFrameTransition {

QRectF frame(const QRectF& from, const QRectF& to, double progress)
{
    // Not-a-number counts as the start.
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The end is the target itself, not a sum that rounds next to it.
    if (p >= 1.0)
        return to;
    const double remaining = 1.0 - p;
    const double eased = 1.0 - remaining * remaining * remaining;
    const auto along = [eased](double a, double b) { return a + (b - a) * eased; };
    return QRectF(along(from.x(), to.x()), along(from.y(), to.y()), along(from.width(), to.width()),
                  along(from.height(), to.height()));
}

} // namespace quillora::WindowFrameTransition
