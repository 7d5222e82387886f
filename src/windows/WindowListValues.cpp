/*
 * Converts loosely typed window-list values into checked integers, finite doubles and rectangles,
 * returning none for a wrong type or a number that is not finite.
 */
#include "windows/WindowListValues.h"

#include "platform/Types.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quillora::WindowListValues {

namespace {

bool isFloatingPoint(const QVariant& value)
{
    // Floating types take the truncating path; every other number type converts as an integer.
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

} // namespace

std::optional<qint64> integer(const QVariant& value)
{
    if (!platform::isNumberValue(value))
        return std::nullopt;
    if (isFloatingPoint(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // Clamped just inside the qint64 range before the cast, so 1e30 becomes 9.2e18.
        constexpr double limit = 9.2e18;
        return qint64(std::clamp(std::trunc(d), -limit, limit));
    }
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return qint64(value.toULongLong());
    return value.toLongLong();
}

std::optional<double> finiteNumber(const QVariant& value)
{
    if (!platform::isNumberValue(value))
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QRectF> bounds(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const auto x = finiteNumber(map.value(QStringLiteral("X")));
    const auto y = finiteNumber(map.value(QStringLiteral("Y")));
    const auto width = finiteNumber(map.value(QStringLiteral("Width")));
    const auto height = finiteNumber(map.value(QStringLiteral("Height")));
    if (!x || !y || !width || !height)
        return std::nullopt;
    // Normalised, so X 100 with width -50 becomes X 50 with width 50.
    return QRectF(*x, *y, *width, *height).normalized();
}

} // namespace quillora::WindowListValues
