/*
 * Names each haptic pattern for logs; a value outside the enum yields an empty string.
 */
#include "platform/Haptics.h"

namespace quillora::platform {

QString toString(HapticPattern pattern)
{
    switch (pattern) {
    case HapticPattern::generic:
        return QStringLiteral("generic");
    case HapticPattern::alignment:
        return QStringLiteral("alignment");
    }
    return {};
}

} // namespace quillora::platform
