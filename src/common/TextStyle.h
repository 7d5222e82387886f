#pragma once

#include <QFont>

#include <optional>

namespace quillora {

/// The system's named text styles: one table of point sizes (the widgets' logical pixels) and
/// usual weights for every view that names a style rather than a size.
enum class TextStyle { headline, body, callout, subheadline, footnote, caption, caption2 };

/// The style's size in points.
double textStylePointSize(TextStyle style);
/// The system font in the style, in its usual weight unless `weight` is given.
QFont textStyleFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);

} // namespace quillora
