#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>

namespace quillora {

/// How far an icon's artwork reaches from the centre, and the scale that brings art overflowing
/// the usual icon outline back inside it (the Keymap's key icons draw with it). Pure functions.
namespace AppIconContentScale {

struct OpaqueBounds {
    /// The smallest rectangle holding every opaque pixel (alpha above 32), in pixels from the
    /// image's top-left corner.
    QRectF bounds;
    /// The pixel size of the measured bitmap.
    QSize imageSize;

    bool operator==(const OpaqueBounds&) const = default;
};

/// Reach of the usual icon outline from the centre, as a fraction of the icon's size (95/256).
constexpr double StandardReach = 0.37109375;

/// Nothing for an empty image or one without an opaque pixel.
std::optional<OpaqueBounds> opaqueBounds(const QImage& image);

/// 1 for art within StandardReach (plus two pixels of tolerance) of the centre, else the scale
/// that brings its farthest edge to StandardReach (always below 1). 1 for degenerate sizes.
double renderScale(const QRectF& opaqueBounds, const QSizeF& imageSize);

/// `renderScale` of the image's opaque bounds; 1 when it has none.
double renderScale(const QImage& image);

} // namespace AppIconContentScale

} // namespace quillora
