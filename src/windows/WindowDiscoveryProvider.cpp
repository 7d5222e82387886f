#include "windows/WindowDiscoveryProvider.h"

#include "base/TextServices.h"
#include "platform/WindowServer.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quillora {

namespace {

using platform::isNumberValue;

bool isFloatingPoint(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The integer value of a number, cut towards zero. A value that is not finite has none: the
// list is outside input and such a value must not reach an integer conversion.
std::optional<qint64> integerValue(const QVariant& value)
{
    if (!isNumberValue(value))
        return std::nullopt;
    if (isFloatingPoint(value)) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        constexpr double limit = 9.2e18;
        return qint64(std::clamp(std::trunc(d), -limit, limit));
    }
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
        return qint64(value.toULongLong());
    return value.toLongLong();
}

std::optional<double> finiteValue(const QVariant& value)
{
    if (!isNumberValue(value))
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

// The rectangle of a bounds dictionary ("X", "Y", "Width", "Height"), or none.
std::optional<QRectF> rectangle(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap bounds = value.toMap();
    const auto x = finiteValue(bounds.value(QStringLiteral("X")));
    const auto y = finiteValue(bounds.value(QStringLiteral("Y")));
    const auto width = finiteValue(bounds.value(QStringLiteral("Width")));
    const auto height = finiteValue(bounds.value(QStringLiteral("Height")));
    if (!x || !y || !width || !height)
        return std::nullopt;
    // A rectangle's width and height are read standardised, so a negative size describes the
    // same area as its mirror.
    return QRectF(*x, *y, *width, *height).normalized();
}

} // namespace

WindowDiscoveryProvider::WindowDiscoveryProvider(const platform::WindowServer& windowServer)
    : m_windowServer(windowServer)
{ }

std::optional<DiscoveredWindow> WindowDiscoveryProvider::discoveredWindow(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = value.toMap();
    DiscoveredWindow window;

    const auto owner = integerValue(entry.value(QStringLiteral("kCGWindowOwnerPID")));
    if (!owner)
        return std::nullopt;
    window.processID = static_cast<platform::ProcessID>(*owner);

    const auto layer = integerValue(entry.value(QStringLiteral("kCGWindowLayer")));
    if (!layer || *layer != 0)
        return std::nullopt;

    const auto number = integerValue(entry.value(QStringLiteral("kCGWindowNumber")));
    if (!number)
        return std::nullopt;
    window.id = static_cast<quint32>(*number);

    const auto frame = rectangle(entry.value(QStringLiteral("kCGWindowBounds")));
    if (!frame)
        return std::nullopt;
    window.frame = *frame;

    const QVariant alpha = entry.value(QStringLiteral("kCGWindowAlpha"));
    if (isNumberValue(alpha) && !(alpha.toDouble() > MinimumAlpha))
        return std::nullopt;

    if (window.frame.width() < MinimumWidth || window.frame.height() < MinimumHeight)
        return std::nullopt;

    const QVariant name = entry.value(QStringLiteral("kCGWindowName"));
    if (name.typeId() == QMetaType::QString)
        window.title = TextServices::trimmed(name.toString());

    const QVariant onscreen = entry.value(QStringLiteral("kCGWindowIsOnscreen"));
    window.isOnscreen = isNumberValue(onscreen) && onscreen.toDouble() != 0;
    return window;
}

QList<DiscoveredWindow> WindowDiscoveryProvider::read(std::optional<platform::ProcessID> pid) const
{
    const std::optional<QVariant> info =
        m_windowServer.copyWindowInfo(platform::WindowServer::ListExcludeDesktopElements, 0);
    if (!info || info->typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = info->toList();
    QList<DiscoveredWindow> windows;
    for (const QVariant& entry : list) {
        // The owner is the first test of the filter, so another process's entry can be passed
        // over before the rest of it is converted.
        if (pid && entry.typeId() == QMetaType::QVariantMap) {
            const auto owner = integerValue(entry.toMap().value(QStringLiteral("kCGWindowOwnerPID")));
            if (!owner || static_cast<platform::ProcessID>(*owner) != *pid)
                continue;
        }
        if (auto window = discoveredWindow(entry))
            windows.append(*window);
    }
    return windows;
}

QList<DiscoveredWindow> WindowDiscoveryProvider::allWindows() const
{
    return read(std::nullopt);
}

QList<DiscoveredWindow> WindowDiscoveryProvider::windows(platform::ProcessID pid) const
{
    return read(pid);
}

} // namespace quillora
