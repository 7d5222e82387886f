/*
 * Defines the process-local notification names, and packs the launcher's key, page and scroll
 * payloads into user-info maps and reads them back. Writers store each value under a fixed key.
 * Readers check each value's exact type with the helpers below, and anything of another type or
 * out of range becomes the field's default. A payload written by toUserInfo reads back with the
 * same types it was stored with.
 */
#include "common/Notifications.h"

#include <limits>

namespace quillora {

namespace Notifications {

// Each use defines a function returning one static name, built on the first call and shared
// afterwards.
#define QUILLORA_NOTIFICATION_NAME(function, text)                                                                     \
    const QString& function()                                                                                          \
    {                                                                                                                  \
        static const QString name = QStringLiteral(text);                                                              \
        return name;                                                                                                   \
    }

QUILLORA_NOTIFICATION_NAME(overlayKeyDown, "Quillora.overlayKeyDown")
QUILLORA_NOTIFICATION_NAME(overlayScrollWheel, "Quillora.overlayScrollWheel")
QUILLORA_NOTIFICATION_NAME(overlayNavigatePage, "Quillora.overlayNavigatePage")
QUILLORA_NOTIFICATION_NAME(overlayWillShow, "Quillora.overlayWillShow")
QUILLORA_NOTIFICATION_NAME(overlayWillHide, "Quillora.overlayWillHide")
QUILLORA_NOTIFICATION_NAME(overlayDidHide, "Quillora.overlayDidHide")
QUILLORA_NOTIFICATION_NAME(openSettingsRequested, "Quillora.openSettingsRequested")
QUILLORA_NOTIFICATION_NAME(globalInputSafetyDidTrip, "Quillora.globalInputSafetyDidTrip")
QUILLORA_NOTIFICATION_NAME(openPermissionSetupRequested, "Quillora.openPermissionSetupRequested")

#undef QUILLORA_NOTIFICATION_NAME

QVariant permissionKindObject(SetupPermissionKind kind)
{
    // Stores the enum type itself, the only type permissionKind accepts.
    return QVariant::fromValue(kind);
}

std::optional<SetupPermissionKind> permissionKind(const QVariant& object)
{
    // Only the kind itself counts: an integer or a text that happens to convert is somebody
    // else's object, and the request is ignored.
    if (object.metaType() != QMetaType::fromType<SetupPermissionKind>())
        return std::nullopt;
    return object.value<SetupPermissionKind>();
}

} // namespace Notifications

namespace {

// Payloads come from other parts of the program, but a poster with a wrong type must never make a
// reader misbehave: every reader answers "absent" for a value it cannot take as it is.

bool isSignedInteger(const QVariant& v)
{
    // Only these five signed integer types count; Bool, Char and text are not numbers here.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isUnsignedInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// An unsigned value above maximum gives none, and a signed value is taken only when it is 0 or
// more and within maximum. With maximum 65535, an Int of -1 and a UInt of 70000 both give none,
// while an Int of 42 gives 42.
std::optional<quint64> readUnsigned(const QVariant& v, quint64 maximum)
{
    if (isUnsignedInteger(v)) {
        const quint64 value = v.toULongLong();
        return value <= maximum ? std::optional<quint64>(value) : std::nullopt;
    }
    if (isSignedInteger(v)) {
        const qint64 value = v.toLongLong();
        if (value < 0 || static_cast<quint64>(value) > maximum)
            return std::nullopt;
        return static_cast<quint64>(value);
    }
    return std::nullopt;
}

// A ULongLong above the largest qint64 gives none rather than wrapping to a negative number.
std::optional<qint64> readSigned(const QVariant& v)
{
    if (isSignedInteger(v))
        return v.toLongLong();
    if (isUnsignedInteger(v)) {
        const quint64 value = v.toULongLong();
        if (value > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    return std::nullopt;
}

// Any integer type reads as its double value; Bool, text and missing values give fallback, so the
// text "1.5" is not read.
double readDouble(const QVariant& v, double fallback)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isSignedInteger(v) || isUnsignedInteger(v))
        return v.toDouble();
    return fallback;
}

// Only a real Bool counts: an Int 1 or the text "true" gives fallback.
bool readBool(const QVariant& v, bool fallback)
{
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

// Anything but a QString, a missing value included, gives an empty text.
QString readText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

QVariantMap OverlayKeyDownPayload::toUserInfo() const
{
    // The key code is left out when absent and is stored as a 16-bit unsigned value, which read
    // takes back.
    QVariantMap info{{QStringLiteral("characters"), characters}};
    if (keyCode)
        info.insert(QStringLiteral("keyCode"), QVariant::fromValue<quint16>(*keyCode));
    return info;
}

OverlayKeyDownPayload OverlayKeyDownPayload::read(const QVariantMap& userInfo)
{
    OverlayKeyDownPayload payload;
    // The ceiling of 65535 keeps the cast below from cutting a larger value; a negative or too
    // large code leaves keyCode empty.
    if (const auto code = readUnsigned(userInfo.value(QStringLiteral("keyCode")), std::numeric_limits<quint16>::max()))
        payload.keyCode = static_cast<quint16>(*code);
    payload.characters = readText(userInfo.value(QStringLiteral("characters")));
    return payload;
}

QVariantMap OverlayNavigatePagePayload::toUserInfo() const
{
    return {{QStringLiteral("delta"), delta}};
}

OverlayNavigatePagePayload OverlayNavigatePagePayload::read(const QVariantMap& userInfo)
{
    // A qint64 written by toUserInfo reads back whole; any non-integer type gives 0, meaning no
    // step.
    return {readSigned(userInfo.value(QStringLiteral("delta"))).value_or(0)};
}

bool OverlayScrollWheelPayload::isEnding() const
{
    // The phase is a bit set: 8 (ended) or 4 | 16 gives true, 4 (changed) alone gives false, and
    // an absent phase gives false.
    return phase && (*phase & (ScrollPhase::ended | ScrollPhase::cancelled)) != 0;
}

QVariantMap OverlayScrollWheelPayload::toUserInfo() const
{
    QVariantMap info{
        {QStringLiteral("dx"), dx},
        {QStringLiteral("dy"), dy},
        {QStringLiteral("momentumPhase"), QVariant::fromValue<quint64>(momentumPhase)},
        {QStringLiteral("isSwipe"), isSwipe},
        {QStringLiteral("precise"), precise},
        {QStringLiteral("timestamp"), timestamp},
    };
    // An absent phase is left out of the map, so read keeps it absent rather than 0.
    if (phase)
        info.insert(QStringLiteral("phase"), QVariant::fromValue<quint64>(*phase));
    return info;
}

OverlayScrollWheelPayload OverlayScrollWheelPayload::read(const QVariantMap& userInfo)
{
    // No ceiling: every unsigned 64-bit value is taken, and only negative or non-integer values
    // are refused.
    constexpr quint64 anyValue = std::numeric_limits<quint64>::max();
    OverlayScrollWheelPayload payload;
    payload.dx = readDouble(userInfo.value(QStringLiteral("dx")), 0);
    payload.dy = readDouble(userInfo.value(QStringLiteral("dy")), 0);
    payload.phase = readUnsigned(userInfo.value(QStringLiteral("phase")), anyValue);
    // Unlike phase, a missing momentum phase falls back to none (0), which reads as no momentum.
    payload.momentumPhase = readUnsigned(userInfo.value(QStringLiteral("momentumPhase")), anyValue).value_or(0);
    payload.isSwipe = readBool(userInfo.value(QStringLiteral("isSwipe")), false);
    payload.precise = readBool(userInfo.value(QStringLiteral("precise")), false);
    payload.timestamp = readDouble(userInfo.value(QStringLiteral("timestamp")), 0);
    return payload;
}

} // namespace quillora
