/*
 * Stateless helpers over the platform value types: finding the screen under a point, telling
 * whether a QVariant holds a numeric type, and turning activation policies, activation options and
 * open configurations into short text for logs.
 */
#include "platform/Types.h"

#include <QStringList>

namespace quillora::platform {

std::optional<Screen> screenContaining(const QList<Screen>& screens, const QPointF& point)
{
    for (const Screen& screen : screens) {
        const QRectF& f = screen.frame;
        // Half-open test: for frames (0,0,1440×900) and (1440,0,1920×1080), x = 1440 fails the
        // first (1440 < 1440 is false) and matches the second; overlapping frames go to the
        // earlier screen in the list.
        if (point.x() >= f.left() && point.x() < f.right() && point.y() >= f.top() && point.y() < f.bottom())
            return screen;
    }
    return std::nullopt;
}

bool isNumberValue(const QVariant& value)
{
    // Only the stored type counts, so a QString holding "42" falls to default and answers false.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString toString(ActivationPolicy policy)
{
    switch (policy) {
    case ActivationPolicy::Regular:
        return QStringLiteral("regular");
    case ActivationPolicy::Accessory:
        return QStringLiteral("accessory");
    case ActivationPolicy::Prohibited:
        return QStringLiteral("prohibited");
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer; it
    // answers an empty string.
    return {};
}

QString toString(ActivationOptions options)
{
    QStringList parts;
    if (options.testFlag(ActivationOption::AllWindows))
        parts << QStringLiteral("all-windows");
    if (options.testFlag(ActivationOption::IgnoringOtherApps))
        parts << QStringLiteral("ignoring-other-apps");
    // Names follow a fixed order and other bits are ignored: both known bits give
    // "all-windows,ignoring-other-apps".
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(u',');
}

QString toString(const OpenConfiguration& configuration)
{
    QStringList parts;
    if (configuration.activates)
        parts << QStringLiteral("activates");
    if (configuration.addsToRecentItems)
        parts << QStringLiteral("adds-to-recents");
    if (configuration.createsNewApplicationInstance)
        parts << QStringLiteral("new-instance");
    if (configuration.allowsRunningApplicationSubstitution)
        parts << QStringLiteral("substitution");
    if (configuration.promptsUserIfNeeded)
        parts << QStringLiteral("prompts");
    // A default-constructed configuration gives "activates,adds-to-recents,substitution,prompts".
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(u',');
}

} // namespace quillora::platform
