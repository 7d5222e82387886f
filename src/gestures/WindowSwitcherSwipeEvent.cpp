/*
 * Renders a swipe event as text for logs and tests: began and ended by name, and progressChanged
 * with its source index, its progress toward the next card at up to four significant digits, and
 * its direction.
 */
#include "gestures/WindowSwitcherSwipeEvent.h"

namespace quillora {

QString WindowSwitcherSwipeEvent::toString() const
{
    switch (kind) {
    case Kind::began:
        return QStringLiteral("began");
    case Kind::ended:
        return QStringLiteral("ended");
    case Kind::progressChanged:
        return QStringLiteral("progress(%1, %2, %3)")
            .arg(progress.sourceIndex)
            .arg(progress.progressToNext, 0, 'g', 4)
            .arg(progress.movementDirection == WindowSwitcherDirection::forward ? QStringLiteral("forward")
                                                                                : QStringLiteral("backward"));
    }
    return {};
}

} // namespace quillora
