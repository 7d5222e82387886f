/*
 * Turns the window server's window list into `DiscoveredWindow` values. An entry is kept when it
 * is a layer-0 window with an owner, a number and readable bounds, its alpha, if numeric, exceeds
 * the minimum, and it meets the minimum size. `read` fetches the whole list on each call and,
 * given a process, skips other owners before converting an entry. `allWindows` and `windows`
 * differ only in whether they pass a process.
 */
#include "windows/WindowDiscoveryProvider.h"

#include "base/TextServices.h"
#include "platform/WindowServer.h"
#include "windows/WindowListValues.h"

#include <QVariantMap>

namespace quillora {

using platform::isNumberValue;
using WindowListValues::integer;

WindowDiscoveryProvider::WindowDiscoveryProvider(const platform::WindowServer& windowServer)
    : m_windowServer(windowServer)
{ }

std::optional<DiscoveredWindow> WindowDiscoveryProvider::discoveredWindow(const QVariant& value)
{
    // An entry that is not a dictionary is dropped without being read.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = value.toMap();
    DiscoveredWindow window;

    const auto owner = integer(entry.value(QStringLiteral("kCGWindowOwnerPID")));
    if (!owner)
        return std::nullopt;
    window.processID = static_cast<platform::ProcessID>(*owner);

    const auto layer = integer(entry.value(QStringLiteral("kCGWindowLayer")));
    // Only layer 0 is kept; a missing or non-numeric layer drops the entry too.
    if (!layer || *layer != 0)
        return std::nullopt;

    const auto number = integer(entry.value(QStringLiteral("kCGWindowNumber")));
    if (!number)
        return std::nullopt;
    window.id = static_cast<quint32>(*number);

    const auto frame = WindowListValues::bounds(entry.value(QStringLiteral("kCGWindowBounds")));
    if (!frame)
        return std::nullopt;
    window.frame = *frame;

    const QVariant alpha = entry.value(QStringLiteral("kCGWindowAlpha"));
    // A missing or non-numeric alpha keeps the window; a numeric one must exceed the minimum, and
    // a NaN alpha is dropped because the comparison is false.
    if (isNumberValue(alpha) && !(alpha.toDouble() > MinimumAlpha))
        return std::nullopt;

    // Checked on the normalised bounds, so a window of 100×50 is dropped for its height.
    if (window.frame.width() < MinimumWidth || window.frame.height() < MinimumHeight)
        return std::nullopt;

    const QVariant name = entry.value(QStringLiteral("kCGWindowName"));
    // A title that is absent or not a string stays at its default.
    if (name.typeId() == QMetaType::QString)
        window.title = TextServices::trimmed(name.toString());

    const QVariant onscreen = entry.value(QStringLiteral("kCGWindowIsOnscreen"));
    // Anything other than a nonzero number counts as off screen.
    window.isOnscreen = isNumberValue(onscreen) && onscreen.toDouble() != 0;
    return window;
}

QList<DiscoveredWindow> WindowDiscoveryProvider::read(std::optional<platform::ProcessID> pid) const
{
    const std::optional<QVariant> info =
        m_windowServer.copyWindowInfo(platform::WindowServer::ListExcludeDesktopElements, 0);
    // A list that cannot be read or is not an array yields no windows.
    if (!info || info->typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = info->toList();
    QList<DiscoveredWindow> windows;
    for (const QVariant& entry : list) {
        // The owner is the first test of the filter, so another process's entry can be passed
        // over before the rest of it is converted.
        if (pid && entry.typeId() == QMetaType::QVariantMap) {
            // The owner is read with the same `integer` conversion as in `discoveredWindow`, so
            // the prefilter and the full conversion agree on it.
            const auto owner = integer(entry.toMap().value(QStringLiteral("kCGWindowOwnerPID")));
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
