/*
 * Reads the window server's on-screen window list into BrowserWindowLayer values and works out
 * which given windows lie wholly under a single opaque window. currentLayers turns each list entry
 * into a layer through `layer`. fullyCoveredWindowIDs walks those layers front to back. It tests
 * each wanted window against the covers gathered from the windows in front of it, then adds that
 * window as a cover for the ones behind.
 */
#include "tabs/BrowserWindowOcclusion.h"

#include "platform/WindowServer.h"
#include "windows/WindowListValues.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace quillora::BrowserWindowOcclusion {

namespace {

constexpr double minimumCoveringAlpha = 0.99;
constexpr double borderInset = 1;

/// Edges included; an inner rectangle that the inset turned inside out is contained nowhere.
bool contains(const QRectF& outer, const QRectF& inner)
{
    return inner.width() >= 0 && inner.height() >= 0 && outer.left() <= inner.left() && outer.top() <= inner.top()
        && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

std::optional<BrowserWindowLayer> layer(const QVariant& value)
{
    // An entry that is not a dictionary is skipped.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap entry = value.toMap();
    const auto number = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowNumber")));
    const auto owner = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowOwnerPID")));
    const auto frame = WindowListValues::bounds(entry.value(QStringLiteral("kCGWindowBounds")));
    // Without a number, an owner and bounds the entry cannot be placed, so it is dropped.
    if (!number || !owner || !frame)
        return std::nullopt;
    BrowserWindowLayer layer;
    layer.id = static_cast<quint32>(*number);
    layer.processID = static_cast<platform::ProcessID>(*owner);
    layer.frame = *frame;
    const auto level = WindowListValues::integer(entry.value(QStringLiteral("kCGWindowLayer")));
    // Clamped, so that a level beyond int does not wrap round to the ordinary one.
    layer.layer =
        level ? int(std::clamp<qint64>(*level, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) : 0;
    const QVariant alpha = entry.value(QStringLiteral("kCGWindowAlpha"));
    // An alpha that is absent or not a number reads as fully opaque.
    layer.alpha = platform::isNumberValue(alpha) ? alpha.toDouble() : 1.0;
    return layer;
}

} // namespace

QList<BrowserWindowLayer> currentLayers(const platform::WindowServer& windowServer)
{
    const auto info = windowServer.copyWindowInfo(
        platform::WindowServer::ListOptionOnScreenOnly | platform::WindowServer::ListExcludeDesktopElements, 0);
    // A missing list or a value of any other type yields no layers at all.
    if (!info || info->typeId() != QMetaType::QVariantList)
        return {};
    QList<BrowserWindowLayer> layers;
    for (const QVariant& entry : info->toList())
        if (auto l = layer(entry))
            layers.append(*l);
    return layers;
}

QSet<quint32> fullyCoveredWindowIDs(const QSet<quint32>& windowIDs, const QList<BrowserWindowLayer>& layers,
                                    platform::ProcessID ignoredProcessID)
{
    QSet<quint32> covered;
    QList<QRectF> covers;
    for (const BrowserWindowLayer& layer : layers) {
        // The window is tested before it is added as a cover, so it never covers itself; a wanted
        // window can still hide one behind it.
        if (windowIDs.contains(layer.id)) {
            // With the inset, a frame at (0, 0, 100, 100) is tested as (1, 1, 98, 98), so a cover
            // spanning (1, 1) to (99, 99) still hides it.
            const QRectF inner =
                layer.frame.normalized().adjusted(borderInset, borderInset, -borderInset, -borderInset);
            for (const QRectF& cover : covers)
                if (contains(cover, inner)) {
                    covered.insert(layer.id);
                    break;
                }
        }
        // NaN alpha is no opaque window.
        if (layer.layer == 0 && layer.alpha >= minimumCoveringAlpha && layer.processID != ignoredProcessID)
            covers.append(layer.frame.normalized());
    }
    return covered;
}

} // namespace quillora::BrowserWindowOcclusion
